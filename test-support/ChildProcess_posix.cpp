/*
 * Starts a child with posix_spawn, with its standard input, output and error redirected to three
 * pipes, and keeps the parent's ends in Handles. write loops until every byte is sent. The reads
 * return 0 at end of input and on errors alike. waitForExit polls waitpid with WNOHANG every 5 ms
 * and caches the exit code, so later calls return it at once and kill does not signal a pid that
 * has already been reaped. The destructor kills and reaps a child that is still running, then
 * closes all three pipes.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

// Passed to posix_spawn, so the child inherits the test's own environment.
extern char** environ;

namespace tavrel {
namespace test {

// -1 marks a descriptor that is not open; closeInput sets input back to -1.
struct ChildProcess::Handles {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int error = -1;
};

namespace {

// Retries reads that a signal interrupts; end of file and every other error both give 0.
size_t readSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR)
      continue;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : handles(new Handles()) {
  // Writing to a child that has exited must fail, not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps these ends out of any other child this process starts; the dup2 actions give
  // the child descriptors 0, 1 and 2 without that flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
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
  // posix_spawn does not search PATH, so `program` must be a path; rc is an error number, not
  // errno.
  const int rc =
      ::posix_spawn(&handles->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's ends are already closed here, so reads see end of file once the child closes its
  // copies.
  handles->input = in[1];
  handles->output = out[0];
  handles->error = err[0];
  if (rc != 0) {
    ::close(handles->input);
    ::close(handles->output);
    ::close(handles->error);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  // A zero timeout makes one non-blocking check.
  if (!waitForExit(std::chrono::milliseconds(0))) {
    kill();
    waitForExit(std::chrono::seconds(10));
  }
  closeInput();
  ::close(handles->output);
  ::close(handles->error);
}

bool ChildProcess::write(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (handles->input < 0)
      return false;
    // With SIGPIPE ignored, writing to a child that closed its input fails with EPIPE and returns
    // false.
    const ssize_t n = ::write(handles->input, data + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::closeInput() {
  if (handles->input >= 0) {
    ::close(handles->input);
    handles->input = -1;
  }
}

size_t ChildProcess::readOutput(char* buffer, size_t size) {
  return readSome(handles->output, buffer, size);
}

size_t ChildProcess::readError(char* buffer, size_t size) {
  return readSome(handles->error, buffer, size);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (exitCode)
    return exitCode;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(handles->pid, &status, WNOHANG);
    if (r == handles->pid) {
      // exit(3) gives 3, while a SIGKILL (9) gives 128 + 9 = 137.
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode;
    }
    // r < 0 (for example ECHILD) ends the wait at once without an exit code.
    if (r < 0 || std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill() {
  // Skipped once the child has been reaped, because its pid may by then belong to another process.
  if (!exitCode)
    ::kill(handles->pid, SIGKILL);
}

}  // namespace test
}  // namespace tavrel
