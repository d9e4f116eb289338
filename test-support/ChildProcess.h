// A child process whose standard input, output and error are pipes of the test: one implementation
// per platform (ChildProcess_posix.cpp, ChildProcess_win.cpp).
#ifndef TAVREL_TEST_CHILDPROCESS_H_
#define TAVREL_TEST_CHILDPROCESS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {
namespace test {

// Thread safety: write and closeInput must not run at the same time (the caller serialises them);
// readOutput and readError may each run on a thread of their own meanwhile. The destructor runs
// when no call is in progress.
class ChildProcess {
 public:
  // Starts `program` with `args` (argv[1...]), all UTF-8. Throws std::runtime_error when it cannot.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  // Kills the child if it still runs, waits for it and closes the pipes.
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes all of `data` to the child's standard input; false when the pipe is closed or broken.
  bool write(const char* data, size_t size);
  // Closes the child's standard input (idempotent).
  void closeInput();

  // Blocking reads of the child's standard output and error: the byte count, 0 at the end.
  size_t readOutput(char* buffer, size_t size);
  size_t readError(char* buffer, size_t size);

  // The exit code once the child has ended (POSIX: 128 + signal when killed), or nullopt when it
  // still runs after `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // Ends the child at once.
  void kill();

 private:
  struct Handles;
  std::unique_ptr<Handles> handles;
  std::optional<int> exitCode;
};

}  // namespace test
}  // namespace tavrel

#endif  // TAVREL_TEST_CHILDPROCESS_H_
