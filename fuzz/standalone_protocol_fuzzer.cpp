// libFuzzer target: the bytes are what a host writes to tavrel-standalone's standard input. Each
// input is one whole run of the program (runStandaloneProgram): the channel's reader, the
// message-loop and browser commands, and CEF with the stand-in's synthetic engine on this thread,
// which is CEF's UI thread as the program's main thread is. A hang is a libFuzzer timeout, a crash
// or a sanitizer report a finding.
//
// The run works in a private directory: the extraction directory (debug.log, no chromium entry)
// and the buffer files frames-1 ... frames-8 and frames-other, recreated empty for every input;
// the seeds name them relative to it. Files are capped at 16 MiB (RLIMIT_FSIZE), so sizes from
// the input cannot fill the disk.
//
// The channel refuses input lines over its limit (1 MiB, as in the program). Fuzzing inputs are
// far shorter, so TAVREL_FUZZ_MAX_LINE_BYTES can lower the limit for a run: the refusal path of
// over-long lines is then reached by inputs of a few kilobytes. Inputs over the real limit are run
// from files (fuzz/CMakeLists.txt writes them), since -max_len keeps mutations short.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

#include "MainTaskQueue.h"
#include "MessageChannel.h"
#include "StandaloneProgram.h"
#include "include/cef_task.h"

namespace {

std::string workDir;
size_t maxLineBytes = tavrel::MessageChannel::kMaxLineBytes;

// Marks that CEF's UI thread got round to it: a running message loop has done what was posted
// before it.
class MarkerTask : public CefTask {
 public:
  explicit MarkerTask(std::shared_ptr<std::atomic<bool>> ran) : ran(std::move(ran)) {}
  void Execute() override { *ran = true; }

 private:
  std::shared_ptr<std::atomic<bool>> ran;
  IMPLEMENT_REFCOUNTING(MarkerTask);
};

// The program's standard output: discarded, but its request lines are counted, so the input can
// tell that the main thread waits for an answer.
class CountingOutput : public std::streambuf {
 public:
  uint64_t requestLines() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (std::streamsize i = 0; i < n; ++i) {
      if (atLineStart && s[i] == ':')
        ++requests;
      atLineStart = s[i] == '\n';
    }
    return n;
  }

 private:
  std::mutex mutex;
  uint64_t requests = 0;
  bool atLineStart = true;
};

// The fuzz bytes, handed to the reader one line at a time. Before each line it waits a little (at
// most 2 ms) for the program to digest the previous one: its main thread idle, waiting for an
// answer, or inside a message loop that has run a task posted after the line. So answers in the
// input meet their requests as a live host's do. Reader thread only.
class PacedInput : public std::streambuf {
 public:
  PacedInput(const uint8_t* data, size_t size, tavrel::MainTaskQueue& tasks, CountingOutput& out)
      : data(reinterpret_cast<const char*>(data)), size(size), tasks(tasks), out(out) {}

 protected:
  int_type underflow() override {
    if (offset >= size)
      return traits_type::eof();
    if (offset > 0)
      pace();
    const void* newline = std::memchr(data + offset, '\n', size - offset);
    const size_t end =
        newline ? static_cast<size_t>(static_cast<const char*>(newline) - data) + 1 : size;
    char* begin = const_cast<char*>(data + offset);
    setg(begin, begin, const_cast<char*>(data + end));
    offset = end;
    return traits_type::to_int_type(*begin);
  }

 private:
  void pace() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    const uint64_t requestsBefore = seenRequests;
    std::shared_ptr<std::atomic<bool>> markerRan;
    while (std::chrono::steady_clock::now() < deadline) {
      seenRequests = out.requestLines();
      if (seenRequests != requestsBefore || tasks.waitUntilIdle(std::chrono::milliseconds(0)) ||
          (markerRan && *markerRan))
        return;
      if (!markerRan) {
        markerRan = std::make_shared<std::atomic<bool>>(false);
        CefPostTask(TID_UI, new MarkerTask(markerRan));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  const char* data;
  const size_t size;
  size_t offset = 0;
  uint64_t seenRequests = 0;
  tavrel::MainTaskQueue& tasks;
  CountingOutput& out;
};

class NullOutput : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void resetWorkDir() {
  std::ofstream(workDir + "/debug.log", std::ios::trunc);
  for (const char* name : {"frames-1", "frames-2", "frames-3", "frames-4", "frames-5", "frames-6",
                           "frames-7", "frames-8", "frames-other"}) {
    std::ofstream(workDir + "/" + name, std::ios::trunc);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/tavrel-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    std::abort();
  }
  workDir = pattern;
  if (const char* limit = std::getenv("TAVREL_FUZZ_MAX_LINE_BYTES")) {
    maxLineBytes = std::strtoull(limit, nullptr, 10);
    if (maxLineBytes == 0) {
      std::fprintf(stderr, "TAVREL_FUZZ_MAX_LINE_BYTES must be a positive number\n");
      std::abort();
    }
    std::fprintf(stderr, "input lines over %zu bytes are refused\n", maxLineBytes);
  }
  if (::chdir(workDir.c_str()) != 0) {
    std::perror("chdir");
    std::abort();
  }
  // Sizes from the input extend and reserve files: keep them small. Going past the limit is a
  // failed call (EFBIG) once SIGXFSZ is ignored, which is done at the first input: libFuzzer
  // installs its own handler after this.
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = 16 << 20;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::atexit([] {
    const std::string command = "rm -rf '" + workDir + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "could not remove %s\n", workDir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool signalsSet = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    // A host that goes away closes the program's output: as in the program, not fatal.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)signalsSet;
  resetWorkDir();
  tavrel::MainTaskQueue mainTasks;
  CountingOutput output;
  NullOutput diagnostics;
  PacedInput input(data, size, mainTasks, output);
  std::istream in(&input);
  std::ostream out(&output);
  std::ostream err(&diagnostics);
  tavrel::MessageChannel channel(in, out, err, maxLineBytes);
  tavrel::runStandaloneProgram(workDir, channel, mainTasks);
  return 0;
}
