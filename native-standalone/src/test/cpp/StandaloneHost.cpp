/*
 * Runs the program as a child process and speaks its line protocol over its pipes. The constructor
 * starts two reader threads: one splits standard output into lines, the other collects standard
 * error. Output lines starting with ">" (or ">!" for errors) complete the host's requests waiting
 * in `pending` under `mutex`. Lines starting with ":" are the program's own requests, answered
 * through the request handler on the output thread. Every write, those answers included, goes
 * through writeAll under writeMutex, and endAndJoin must finish before the object's members go
 * away.
 */
#include "StandaloneHost.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace tavrel {
namespace testing {

std::string distDir() {
  return TAVREL_DIST_DIR;
}

std::string standaloneProgram() {
  return distDir() + "/tavrel-standalone" + TAVREL_EXECUTABLE_SUFFIX;
}

StandaloneHost::StandaloneHost(const std::string& program, const std::vector<std::string>& args)
    : child(program, args) {
  // Everything sent to the program can be kept, one file per program run: the protocol fuzzer's
  // seeds are made from the end-to-end tests this way (fuzz/make-seeds.sh).
  if (const char* recordDir = std::getenv("TAVREL_RECORD_HOST_INPUT")) {
    // Shared by every host in the process; with the object's address it gives each run its own
    // record file.
    static std::atomic<int> runs{0};
    record.open(std::string(recordDir) + "/host-input-" + std::to_string(runs++) + "-" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(this)),
                std::ios::binary | std::ios::trunc);
  }
  // The threads start last, after `record` is open, because readOutput may already write answers
  // through writeAll.
  outputReader = std::thread([this] { readOutput(); });
  errorReader = std::thread([this] { readErrors(); });
}

StandaloneHost::~StandaloneHost() {
  endAndJoin();
}

void StandaloneHost::endAndJoin() {
  // A zero timeout only polls; a program still running is killed and then reaped for up to ten
  // seconds.
  if (!waitForExit(std::chrono::milliseconds(0))) {
    child.kill();
    waitForExit(std::chrono::seconds(10));
  }
  closeInput();
  if (outputReader.joinable())
    outputReader.join();
  if (errorReader.joinable())
    errorReader.join();
}

std::optional<int> StandaloneHost::exitAndJoin(std::chrono::milliseconds timeout) {
  // Host request ids all start with "h", so an answer to this fixed id matches no pending entry
  // and is dropped.
  sendRaw(":999|exit|\n");
  const std::optional<int> code = waitForExit(timeout);
  endAndJoin();
  return code;
}

void StandaloneHost::setRequestHandler(RequestHandler handler) {
  std::lock_guard<std::mutex> lock(mutex);
  requestHandler = std::move(handler);
}

void StandaloneHost::writeAll(const std::string& text) {
  std::lock_guard<std::mutex> lock(writeMutex);
  if (record.is_open())
    record.write(text.data(), static_cast<std::streamsize>(text.size()));
  child.write(text.data(), text.size());
}

void StandaloneHost::sendRaw(const std::string& text) {
  writeAll(text);
}

void StandaloneHost::closeInput() {
  std::lock_guard<std::mutex> lock(writeMutex);
  child.closeInput();
}

std::optional<StandaloneHost::Response> StandaloneHost::request(const std::string& command,
                                                                const std::string& payload,
                                                                std::chrono::milliseconds timeout) {
  std::string id;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The empty entry exists before the line is written, so an answer that arrives before the wait
    // below is stored rather than ignored.
    id = "h" + std::to_string(nextId++);
    pending[id];
  }
  writeAll(":" + id + "|" + command + "|" + payload + "\n");
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait_for(lock, timeout, [&] { return pending[id].has_value() || outputEnded; });
  // Still nullopt when the wait ended by timeout or by the end of the output.
  std::optional<Response> answer = pending[id];
  pending.erase(id);
  return answer;
}

void StandaloneHost::readOutput() {
  std::string buffer;
  char chunk[65536];
  for (size_t n; (n = child.readOutput(chunk, sizeof(chunk))) > 0;) {
    buffer.append(chunk, n);
    size_t start = 0;
    // With buffer "a\nb", the line "a" is taken and start becomes 2; the partial "b" waits for the
    // next chunk.
    for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string line = buffer.substr(start, nl - start);
      RequestHandler handler;
      {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
        handler = requestHandler;
      }
      // ">!h3|msg" gives error true, id "h3" and body "msg"; a line without a bar is skipped.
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
  // Text left without a final newline is kept as a last line; outputEnded then wakes every waiting
  // request.
  if (!buffer.empty())
    lines.push_back(buffer);
  outputEnded = true;
  changed.notify_all();
}

void StandaloneHost::readErrors() {
  char chunk[4096];
  for (size_t n; (n = child.readError(chunk, sizeof(chunk))) > 0;) {
    std::lock_guard<std::mutex> lock(mutex);
    errors.append(chunk, n);
    // Wakes waitForError, which checks the whole text gathered so far.
    changed.notify_all();
  }
}

std::optional<int> StandaloneHost::waitForExit(std::chrono::milliseconds timeout) {
  return child.waitForExit(timeout);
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
