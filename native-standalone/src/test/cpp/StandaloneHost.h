// A host for tavrel-standalone in tests and benchmarks: starts the program as a child process with
// pipes, speaks the line protocol and answers the program's requests.
#ifndef TAVREL_NATIVE_STANDALONE_TEST_STANDALONEHOST_H_
#define TAVREL_NATIVE_STANDALONE_TEST_STANDALONEHOST_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace tavrel {
namespace testing {

// Thread safety: safe. The child's output is read on a thread of the host's own, which answers the
// program's requests through the request handler and completes the host's requests.
class StandaloneHost {
 public:
  struct Reply {
    bool error = false;  // an error response carrying `body` as its message
    bool send = true;    // false: never answer
    std::string body;
  };
  // Answers one request of the program; runs on the host's reader thread, so it may not wait for
  // the program. `command` is the whole command name ("browser_onPaint_7").
  using RequestHandler =
      std::function<Reply(const std::string& command, const std::string& payload)>;

  struct Response {
    bool error = false;
    std::string body;
  };

  // Starts `program` with `args` (argv[1...]), UTF-8. Throws std::runtime_error when it cannot.
  StandaloneHost(const std::string& program, const std::vector<std::string>& args);
  // Kills the child if it still runs and reaps it.
  ~StandaloneHost();

  StandaloneHost(const StandaloneHost&) = delete;
  StandaloneHost& operator=(const StandaloneHost&) = delete;

  // Replaces the handler for the program's requests (default: empty success body for everything).
  void setRequestHandler(RequestHandler handler);

  // Sends ":" id "|" command "|" payload and waits for its answer; nullopt when none came within
  // `timeout` or the program's output ended.
  std::optional<Response> request(const std::string& command,
                                  const std::string& payload,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Writes `text` to the program's standard input as it is.
  void sendRaw(const std::string& text);
  // Closes the program's standard input.
  void closeInput();

  // Waits for the program to exit; its exit code (128 + signal when killed), or nullopt on timeout.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // Sends "exit" and waits up to `timeout` for the program to end (then kills it), and joins the
  // threads that read its output: the request handler runs on one of them, so nothing it uses is
  // touched afterwards. The exit code within `timeout`, else nullopt.
  std::optional<int> exitAndJoin(std::chrono::milliseconds timeout);

  // Every line the program wrote to standard output so far, and its standard error text.
  std::vector<std::string> outputLines();
  std::string errorText();
  // Waits until the standard error text contains `text`.
  bool waitForError(const std::string& text, std::chrono::milliseconds timeout);

 private:
  void readOutput();
  void readErrors();
  void writeAll(const std::string& text);

  test::ChildProcess child;
  // Serialises writes and the closing of the child's input.
  std::mutex writeMutex;
  // A copy of everything written to the program, when TAVREL_RECORD_HOST_INPUT names a directory.
  // Guarded by `writeMutex`.
  std::ofstream record;

  std::mutex mutex;
  std::condition_variable changed;
  RequestHandler requestHandler;
  uint64_t nextId = 0;
  std::map<std::string, std::optional<Response>> pending;
  std::vector<std::string> lines;
  std::string errors;
  bool outputEnded = false;

  // Kills the program unless it has ended, then joins the reader threads. Idempotent.
  void endAndJoin();

  std::thread outputReader;
  std::thread errorReader;
};

// Directory of the built programs, and the path of tavrel-standalone in it.
std::string distDir();
std::string standaloneProgram();

}  // namespace testing
}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_TEST_STANDALONEHOST_H_
