// Figures for tavrel-standalone, each beside the physical limit measured in the same run:
//   request round trips per second (host -> program -> host) vs a bare pipe ping-pong between two
//   processes; frame delivery at 1920x1080 (one input command, the paint, the copy into the shared
//   buffer and the paint announcement per frame) vs a bare memcpy of one frame plus one bare round
//   trip. The delivery itself is also timed from the start of the paint callback (its "OnPaint"
//   line in debug.log) to the host's answer, so the engine's rendering is left out. The cost of a
//   frame whose change is a small square (the synthetic engine's cursor marker at scale 16, 65x65
//   frame pixels, pressed and released in place, plus the data row it updates) delivered as its
//   changed rectangles ("dirty") against the same frames delivered whole. Ends with one
//   "ratio <name> <value> (goal <op> <number>)" line per verdict. Prints figures and always exits
//   0.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameWriter.h"
#include "StandaloneHost.h"
#include "TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using tavrel::testing::StandaloneHost;
using tavrel::testing::TempDir;

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr size_t kFrameBytes = size_t{kFrameWidth} * kFrameHeight * 4;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until the data read ends in a newline (one read per line between two processes in lock
// step); false at the end of input.
bool readLine(int fd, std::string& line) {
  line.clear();
  char buffer[256];
  do {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0)
      return false;
    line.append(buffer, static_cast<size_t>(n));
  } while (line.back() != '\n');
  return true;
}

// Round trips per second of one protocol-sized line between this process and an echoing child.
double barePipeRoundTrips(int count) {
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
    return 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    char buffer[256];
    for (;;) {
      const ssize_t n = ::read(toChild[0], buffer, sizeof(buffer));
      if (n <= 0 || !writeAll(fromChild[1], buffer, static_cast<size_t>(n)))
        _exit(0);
    }
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  const std::string request = ":h1|browser_ready_1|\n";
  std::string line;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (!writeAll(toChild[1], request.data(), request.size()) || !readLine(fromChild[0], line))
      break;
  }
  const double rate = count / secondsSince(start);
  ::close(toChild[1]);
  ::close(fromChild[0]);
  ::waitpid(pid, nullptr, 0);
  return rate;
}

// Mean microseconds of one bare memcpy of a 1920x1080 BGRA frame between two buffers.
double bareFrameCopyMicros() {
  std::vector<uint8_t> from(kFrameBytes, 0x5A), to(kFrameBytes);
  std::memcpy(to.data(), from.data(), kFrameBytes);
  constexpr int kCopies = 100;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kCopies; ++i) {
    from[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::memcpy(to.data(), from.data(), kFrameBytes);
  }
  const double micros = secondsSince(start) * 1e6 / kCopies;
  volatile uint8_t sink = to[7];
  (void)sink;
  return micros;
}

// The program's own part of a frame's delivery, without the announcement to the host: its frame
// writer putting a 1920x1088 frame into a mapped buffer file, whole and as the benchmark's changed
// rectangles (the 65x65 square and the data row). Tenth percentiles in microseconds.
struct WriterFigures {
  double wholeMicros = 0;
  double changedMicros = 0;
};

WriterFigures measureFrameWriter(int frames) {
  constexpr int kWidth = 1920, kHeight = 1088;
  TempDir dir;
  const std::string file = dir.writeFile("writer-frames", {});
  tavrel::FrameWriter writer("1", file, uint32_t{kWidth} * kHeight * 4);
  std::vector<uint8_t> frame(size_t{kWidth} * kHeight * 4, 0x40);
  const std::vector<CefRect> square = {CefRect(928, 512, 65, 65), CefRect(0, 0, 2, 1)};
  auto tenthPercentile = [&](bool changedOnly) {
    std::vector<double> micros;
    std::string rects;
    for (int i = 0; i < frames + 10; ++i) {
      frame[size_t{512} * kWidth * 4 + 928 * 4] = static_cast<uint8_t>(i);
      const Clock::time_point start = Clock::now();
      writer.write(frame.data(), kWidth, kHeight, true, square, changedOnly, rects);
      if (i >= 10)
        micros.push_back(secondsSince(start) * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 10];
  };
  WriterFigures figures;
  figures.wholeMicros = tenthPercentile(false);
  figures.changedMicros = tenthPercentile(true);
  return figures;
}

void printWriterFigures(const WriterFigures& writer, double changedDeliveryMicros) {
  std::printf("  the program's frame writer alone (10th percentile, no announcement): whole %.0f us, "
              "changed rectangles %.1f us (%.3f of whole); the rest of a changed-rectangles "
              "delivery, about %.0f us, is telling the host\n",
              writer.wholeMicros, writer.changedMicros,
              writer.wholeMicros > 0 ? writer.changedMicros / writer.wholeMicros : 0.0,
              changedDeliveryMicros - writer.changedMicros);
}

// Microseconds since local midnight, the clock of debug.log's time stamps.
int64_t localMicrosOfDay(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local;
  localtime_r(&seconds, &local);
  const int64_t micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() %
      1000000;
  return (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 1000000 + micros;
}

// The starts of the paint callbacks, in order: the time stamps of the render handler's "OnPaint"
// lines ("[MMDD/HHMMSS.uuuuuu:VERBOSE1:RenderHandler.cpp(n)] OnPaint"), in microseconds of the day.
std::vector<int64_t> paintStarts(const std::string& logFile) {
  std::vector<int64_t> starts;
  std::ifstream in(logFile);
  for (std::string line; std::getline(in, line);) {
    if (line.find(":RenderHandler.cpp(") == std::string::npos || line.size() < 20 ||
        line.compare(line.size() - 9, 9, "] OnPaint") != 0)
      continue;
    // "[MMDD/" is 6 characters; then HHMMSS.uuuuuu.
    const int64_t hh = std::stoll(line.substr(6, 2));
    const int64_t mm = std::stoll(line.substr(8, 2));
    const int64_t ss = std::stoll(line.substr(10, 2));
    const int64_t us = std::stoll(line.substr(13, 6));
    starts.push_back((hh * 3600 + mm * 60 + ss) * 1000000 + us);
  }
  return starts;
}

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct ProgramFigures {
  double roundTripsPerSecond = 0;
  double framesPerSecond = 0;
  double microsPerFrame = 0;
  int frames = 0;
  // Median from the start of the paint callback to the host's answer.
  double deliveryMicros = 0;
  // The tenth percentile of the same: what a delivery costs when nothing else takes the cores.
  double quickDeliveryMicros = 0;
  // The payload of the last paint announcement.
  std::string lastPaint;
};

// How the frames of a run change: a mouse move per frame across a 1920x1080 view, or a press and
// release in place on a 120x68 view at scale 16 (a 1920x1088 frame of which a 65x65 square and
// the data row change), delivered whole or, with `dirty`, as the changed rectangles.
struct Scenario {
  bool square = false;
  bool dirty = false;
};

// `bufferDir` holds the buffer file (empty: the extraction directory under the temp directory).
ProgramFigures measureProgram(int roundTrips,
                              int frameCount,
                              const std::string& bufferDir,
                              Scenario scenario = Scenario()) {
  ProgramFigures figures;
  TempDir dir;
  const std::string bufferFile =
      bufferDir.empty() ? dir.writeFile("frames-1", {}) : bufferDir + "/tavrel-bench-frames-1";
  if (!bufferDir.empty() && !std::ofstream(bufferFile, std::ios::trunc))
    return figures;
  StandaloneHost program(tavrel::testing::distDir() + "/tavrel-standalone", {dir.str()});

  std::mutex mutex;
  std::condition_variable painted;
  int paints = 0;
  // When the host answered each paint (the answer is written right after the handler returns).
  std::vector<int64_t> answers;
  program.setRequestHandler([&](const std::string& command, const std::string& payload) {
    StandaloneHost::Reply reply;
    if (command == "browser_getViewRect_1") {
      reply.body = scenario.square ? "0,0,120,68"
                                   : "0,0," + std::to_string(kFrameWidth) + "," +
                                         std::to_string(kFrameHeight);
    } else if (command == "browser_getScreenInfo_1" && scenario.square) {
      reply.body = "16,32,8,f,0,0,1920,1080,0,0,1920,1080";
    } else if (command != "browser_onPaint_1") {
      reply.body = "null";
    } else {
      std::lock_guard<std::mutex> lock(mutex);
      ++paints;
      figures.lastPaint = payload;
      answers.push_back(localMicrosOfDay(std::chrono::system_clock::now()));
      painted.notify_all();
    }
    return reply;
  });

  auto ask = [&program](const std::string& command, const std::string& payload) {
    const auto response = program.request(command, payload);
    return response && !response->error ? response->body : std::string("(failed)");
  };

  ask("browsercreate", "1|" + bufferFile + "|" + std::to_string(1920 * 1088 * 4) + "|about:blank");
  if (scenario.dirty)
    ask("browser_subscribe_1", "dirty");
  for (int i = 0; i < 1000; ++i)
    ask("browser_ready_1", "");
  Clock::time_point start = Clock::now();
  for (int i = 0; i < roundTrips; ++i)
    ask("browser_ready_1", "");
  figures.roundTripsPerSecond = roundTrips / secondsSince(start);

  ask("cefstartmsgloop", "");
  for (int i = 0; i < 2000 && ask("browser_ready_1", "") != "true"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));

  auto waitForPaints = [&](int target) {
    std::unique_lock<std::mutex> lock(mutex);
    return painted.wait_for(lock, std::chrono::seconds(10), [&] { return paints >= target; });
  };
  if (!waitForPaints(1))
    return figures;
  // Each frame: one mouse move, and the wait until its frame has been announced.
  auto driveFrames = [&](int count) {
    int done = 0;
    for (int i = 0; i < count; ++i) {
      int target;
      {
        std::lock_guard<std::mutex> lock(mutex);
        target = paints + 1;
      }
      if (scenario.square)
        ask("browser_evt-mouseclick_1", std::string("60,34,") + (i % 2 ? "t" : "f") + ",1");
      else
        ask("browser_evt-mousemove_1", std::to_string(i % kFrameWidth) + ",500,f");
      if (!waitForPaints(target))
        break;
      ++done;
    }
    return done;
  };
  driveFrames(10);
  start = Clock::now();
  figures.frames = driveFrames(frameCount);
  const double elapsed = secondsSince(start);
  if (figures.frames > 0) {
    figures.framesPerSecond = figures.frames / elapsed;
    figures.microsPerFrame = elapsed * 1e6 / figures.frames;
  }

  ask("cefquitmsgloop", "");
  program.sendRaw(":9|exit|\n");
  program.waitForExit(std::chrono::seconds(20));
  if (!bufferDir.empty())
    std::remove(bufferFile.c_str());

  // Paint callbacks and answers pair up in order: one UI thread, one paint at a time.
  const std::vector<int64_t> starts = paintStarts(dir.file("debug.log"));
  std::lock_guard<std::mutex> lock(mutex);
  if (starts.size() == answers.size() && figures.frames > 0) {
    std::vector<double> deliveries;
    for (size_t i = answers.size() - static_cast<size_t>(figures.frames); i < answers.size(); ++i) {
      const int64_t dayMicros = int64_t{86400} * 1000000;
      deliveries.push_back(static_cast<double>((answers[i] - starts[i] + dayMicros) % dayMicros));
    }
    figures.deliveryMicros = median(deliveries);
    std::sort(deliveries.begin(), deliveries.end());
    figures.quickDeliveryMicros = deliveries[deliveries.size() / 10];
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kRoundTrips = 20000;
  constexpr int kFrames = 200;
  try {
    // "standalone_bench dirty": the changed-rectangles figures alone.
    if (argc > 1 && std::string(argv[1]) == "dirty") {
      Scenario square;
      square.square = true;
      const ProgramFigures whole = measureProgram(100, kFrames, "", square);
      square.dirty = true;
      const ProgramFigures changed = measureProgram(100, kFrames, "", square);
      std::printf("  1920x1088 frames whose change is a 65x65 square, delivery median (10th "
                  "percentile): whole %.0f us (%.0f), as changed rectangles %.0f us (%.0f); last "
                  "announced: %s\n",
                  whole.deliveryMicros, whole.quickDeliveryMicros, changed.deliveryMicros,
                  changed.quickDeliveryMicros, changed.lastPaint.c_str());
      printWriterFigures(measureFrameWriter(kFrames), changed.quickDeliveryMicros);
      std::printf("ratio dirty_frame_cost %.3f (goal <= 0.05)\n",
                  whole.quickDeliveryMicros > 0
                      ? changed.quickDeliveryMicros / whole.quickDeliveryMicros
                      : 0.0);
      return 0;
    }
    const double bareRate = barePipeRoundTrips(kRoundTrips);
    const double bareRoundTripMicros = 1e6 / bareRate;
    const double copyMicros = bareFrameCopyMicros();
    const ProgramFigures program = measureProgram(kRoundTrips, kFrames, "");
    // A buffer file in memory (tmpfs) spares the kernel the write-back of a disk file's pages.
    const bool haveShm = ::access("/dev/shm", W_OK) == 0;
    const ProgramFigures inMemory =
        haveShm ? measureProgram(kRoundTrips / 10, kFrames, "/dev/shm") : ProgramFigures();
    Scenario square;
    square.square = true;
    const ProgramFigures squareWhole = measureProgram(kRoundTrips / 10, kFrames, "", square);
    square.dirty = true;
    const ProgramFigures squareChanged = measureProgram(kRoundTrips / 10, kFrames, "", square);

    std::printf("tavrel-standalone benchmark (%d round trips, %d frames)\n", kRoundTrips, kFrames);
    std::printf(
        "  request round trips:   program %9.0f /s (%6.1f us)   bare pipe %9.0f /s (%6.1f us)\n",
        program.roundTripsPerSecond,
        program.roundTripsPerSecond > 0 ? 1e6 / program.roundTripsPerSecond : 0.0, bareRate,
        bareRoundTripMicros);
    std::printf(
        "  frames %dx%d, buffer file in the temp dir: %6.1f fps (%6.0f us/frame, %d frames)\n",
        kFrameWidth, kFrameHeight, program.framesPerSecond, program.microsPerFrame, program.frames);
    if (haveShm) {
      std::printf(
          "  frames %dx%d, buffer file in /dev/shm:     %6.1f fps (%6.0f us/frame, %d frames)\n",
          kFrameWidth, kFrameHeight, inMemory.framesPerSecond, inMemory.microsPerFrame,
          inMemory.frames);
    }
    const double frameLimitMicros = copyMicros + bareRoundTripMicros;
    std::printf("  limit: memcpy %.0f us + bare round trip %.1f us = %.0f us/frame (%.1f fps)\n",
                copyMicros, bareRoundTripMicros, frameLimitMicros, 1e6 / frameLimitMicros);
    std::printf("  frame delivery, paint callback start to the host's answer (median): %.0f us",
                program.deliveryMicros);
    if (haveShm)
      std::printf(", with the buffer in /dev/shm %.0f us", inMemory.deliveryMicros);
    std::printf("\n");

    std::printf("  1920x1088 frames whose change is a 65x65 square, delivery median (10th percentile): "
                "whole %.0f us (%.0f), as changed rectangles %.0f us (%.0f); last announced: %s\n",
                squareWhole.deliveryMicros, squareWhole.quickDeliveryMicros,
                squareChanged.deliveryMicros, squareChanged.quickDeliveryMicros,
                squareChanged.lastPaint.c_str());
    printWriterFigures(measureFrameWriter(kFrames), squareChanged.quickDeliveryMicros);

    // Verdicts; bench/README.md gives the reasons for the goals.
    const double programRoundTripMicros =
        program.roundTripsPerSecond > 0 ? 1e6 / program.roundTripsPerSecond : 0.0;
    std::printf("ratio standalone_request_round_trip %.2f (goal <= 2)\n",
                programRoundTripMicros / bareRoundTripMicros);
    std::printf("ratio standalone_frame_delivery %.2f (goal <= 1.25)\n",
                program.deliveryMicros / frameLimitMicros);
    if (haveShm) {
      std::printf("ratio standalone_frame_delivery_shm %.2f (goal <= 1.25)\n",
                  inMemory.deliveryMicros / frameLimitMicros);
    }
    // Tenth percentiles: a change this small costs mostly the round trip, whose median on a
    // loaded machine is the scheduler's wait, not the program's work.
    std::printf("ratio dirty_frame_cost %.3f (goal <= 0.05)\n",
                squareWhole.quickDeliveryMicros > 0
                    ? squareChanged.quickDeliveryMicros / squareWhole.quickDeliveryMicros
                    : 0.0);
  } catch (const std::exception& e) {
    std::printf("tavrel-standalone benchmark could not run: %s\n", e.what());
  }
  return 0;
}
