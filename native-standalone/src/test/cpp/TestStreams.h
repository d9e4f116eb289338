// A blocking in-memory pipe for driving the channel from another thread in tests.
#ifndef TAVREL_NATIVE_STANDALONE_TEST_TESTSTREAMS_H_
#define TAVREL_NATIVE_STANDALONE_TEST_TESTSTREAMS_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <istream>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace tavrel {
namespace testing {

// One direction of a pipe: `out` writes (any thread), `in` reads and blocks until data arrives or
// the pipe is closed (then end of input). Thread safety: safe for one reader and any writers.
class LinePipe {
 public:
  LinePipe() : readBuf(*this), writeBuf(*this), in(&readBuf), out(&writeBuf) {}

  void close() {
    std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    condition.notify_all();
  }

  // Waits for one whole line (without its newline); false when none came within `timeout`.
  bool readLine(std::string& line, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    auto hasLine = [this] {
      for (char c : data)
        if (c == '\n')
          return true;
      return false;
    };
    if (!condition.wait_for(lock, timeout, hasLine))
      return false;
    line.clear();
    while (data.front() != '\n') {
      line.push_back(data.front());
      data.pop_front();
    }
    data.pop_front();
    return true;
  }

 private:
  class ReadBuf : public std::streambuf {
   public:
    explicit ReadBuf(LinePipe& pipe) : pipe(pipe) {}

   protected:
    int_type underflow() override {
      std::unique_lock<std::mutex> lock(pipe.mutex);
      pipe.condition.wait(lock, [this] { return pipe.closed || !pipe.data.empty(); });
      if (pipe.data.empty())
        return traits_type::eof();
      current = pipe.data.front();
      pipe.data.pop_front();
      setg(&current, &current, &current + 1);
      return traits_type::to_int_type(current);
    }

   private:
    LinePipe& pipe;
    char current = 0;
  };

  class WriteBuf : public std::streambuf {
   public:
    explicit WriteBuf(LinePipe& pipe) : pipe(pipe) {}

   protected:
    int_type overflow(int_type c) override {
      if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
      const char ch = traits_type::to_char_type(c);
      xsputn(&ch, 1);
      return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      std::lock_guard<std::mutex> lock(pipe.mutex);
      pipe.data.insert(pipe.data.end(), s, s + n);
      pipe.condition.notify_all();
      return n;
    }

   private:
    LinePipe& pipe;
  };

  std::mutex mutex;
  std::condition_variable condition;
  std::deque<char> data;
  bool closed = false;
  ReadBuf readBuf;
  WriteBuf writeBuf;

 public:
  std::istream in;
  std::ostream out;
};

}  // namespace testing
}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_TEST_TESTSTREAMS_H_
