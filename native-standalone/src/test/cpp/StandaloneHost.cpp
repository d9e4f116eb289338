#include "StandaloneHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tavrel {
namespace testing {

std::string distDir() {
  return TAVREL_DIST_DIR;
}

StandaloneHost::StandaloneHost(const std::string& program, const std::vector<std::string>& args) {
  // Ignore SIGPIPE so that writing to a program that has exited fails instead of killing us.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  toChild = in[1];
  fromChild = out[0];
  errFromChild = err[0];
  if (rc != 0) {
    ::close(toChild);
    ::close(fromChild);
    ::close(errFromChild);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  // Everything sent to the program can be kept, one file per program run: the protocol fuzzer's
  // seeds are made from the end-to-end tests this way (fuzz/make-seeds.sh).
  if (const char* recordDir = std::getenv("TAVREL_RECORD_HOST_INPUT")) {
    static std::atomic<int> runs{0};
    const std::string name = std::string(recordDir) + "/host-input-" + std::to_string(::getpid()) +
                             "-" + std::to_string(runs++);
    record = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  outputReader = std::thread([this] { readOutput(); });
  errorReader = std::thread([this] { readErrors(); });
}

StandaloneHost::~StandaloneHost() {
  if (!waitForExit(std::chrono::milliseconds(0))) {
    ::kill(child, SIGKILL);
    waitForExit(std::chrono::seconds(10));
  }
  closeInput();
  outputReader.join();
  errorReader.join();
  ::close(fromChild);
  ::close(errFromChild);
  if (record >= 0)
    ::close(record);
}

void StandaloneHost::setRequestHandler(RequestHandler handler) {
  std::lock_guard<std::mutex> lock(mutex);
  requestHandler = std::move(handler);
}

void StandaloneHost::writeAll(const std::string& text) {
  std::lock_guard<std::mutex> lock(writeMutex);
  if (toChild < 0)
    return;
  if (record >= 0 && ::write(record, text.data(), text.size()) < 0) {
    ::close(record);
    record = -1;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(toChild, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

void StandaloneHost::sendRaw(const std::string& text) {
  writeAll(text);
}

void StandaloneHost::closeInput() {
  std::lock_guard<std::mutex> lock(writeMutex);
  if (toChild >= 0) {
    ::close(toChild);
    toChild = -1;
  }
}

std::optional<StandaloneHost::Response> StandaloneHost::request(const std::string& command,
                                                                const std::string& payload,
                                                                std::chrono::milliseconds timeout) {
  std::string id;
  {
    std::lock_guard<std::mutex> lock(mutex);
    id = "h" + std::to_string(nextId++);
    pending[id];
  }
  writeAll(":" + id + "|" + command + "|" + payload + "\n");
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait_for(lock, timeout, [&] { return pending[id].has_value() || outputEnded; });
  std::optional<Response> answer = pending[id];
  pending.erase(id);
  return answer;
}

void StandaloneHost::readOutput() {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fromChild, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    buffer.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string line = buffer.substr(start, nl - start);
      RequestHandler handler;
      {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
        handler = requestHandler;
      }
      if (line.size() >= 1 && line[0] == '>') {
        const bool error = line.size() > 1 && line[1] == '!';
        const size_t idStart = error ? 2 : 1;
        const size_t bar = line.find('|', idStart);
        if (bar == std::string::npos)
          continue;
        std::lock_guard<std::mutex> lock(mutex);
        auto it = pending.find(line.substr(idStart, bar - idStart));
        if (it != pending.end())
          it->second = Response{error, line.substr(bar + 1)};
        changed.notify_all();
      } else if (line.size() >= 1 && line[0] == ':') {
        const size_t bar = line.find('|');
        const size_t bar2 = line.find('|', bar + 1);
        if (bar == std::string::npos || bar2 == std::string::npos)
          continue;
        const std::string id = line.substr(1, bar - 1);
        Reply reply;
        if (handler)
          reply = handler(line.substr(bar + 1, bar2 - bar - 1), line.substr(bar2 + 1));
        if (reply.send)
          writeAll((reply.error ? ">!" : ">") + id + "|" + reply.body + "\n");
      }
    }
    buffer.erase(0, start);
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (!buffer.empty())
    lines.push_back(buffer);
  outputEnded = true;
  changed.notify_all();
}

void StandaloneHost::readErrors() {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(errFromChild, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    std::lock_guard<std::mutex> lock(mutex);
    errors.append(chunk, static_cast<size_t>(n));
    changed.notify_all();
  }
}

std::optional<int> StandaloneHost::waitForExit(std::chrono::milliseconds timeout) {
  if (exitCode)
    return exitCode;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(child, &status, WNOHANG);
    if (r == child) {
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode;
    }
    if (r < 0 || std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::string> StandaloneHost::outputLines() {
  std::lock_guard<std::mutex> lock(mutex);
  return lines;
}

std::string StandaloneHost::errorText() {
  std::lock_guard<std::mutex> lock(mutex);
  return errors;
}

bool StandaloneHost::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, timeout, [&] { return errors.find(text) != std::string::npos; });
}

}  // namespace testing
}  // namespace tavrel
