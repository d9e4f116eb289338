// The end-to-end tests' host of tavrel-standalone: starts the program as a child process, answers
// its questions and records its frames, and predicts the synthetic engine's frames (EngineState).
#ifndef TAVREL_NATIVE_STANDALONE_TEST_STANDALONEPROGRAMFIXTURE_H_
#define TAVREL_NATIVE_STANDALONE_TEST_STANDALONEPROGRAMFIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "StandaloneHost.h"
#include "TempDir.h"

namespace tavrel {
namespace e2e {

using namespace std::chrono_literals;
using testing::StandaloneHost;
using testing::TempDir;

constexpr char kUnknown[] = "no handler registered for command";

inline uint32_t fnv1a32(const std::string& text) {
  uint32_t hash = 0x811C9DC5u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x01000193u;
  }
  return hash;
}

// What the synthetic engine shows at device scale 1: background from the URL, the cursor marker
// while the mouse is inside, and the data row of engine state in row 0.
struct EngineState {
  std::string url;
  int viewWidth = 1;
  int viewHeight = 1;
  int64_t presses = 0;
  uint32_t buttons = 0;
  int mouseX = 0;
  int mouseY = 0;
  int64_t scrollX = 0;
  int64_t scrollY = 0;
  int64_t reloads = 0;
  int64_t reloadsIgnoringCache = 0;
  int loadResult = 200;
  int screenPointX = 0;
  int screenPointY = 0;
  int rootX = 0;
  int rootY = 0;
  bool mouseInside = false;
  int lastClickCount = 0;
  uint32_t lastModifiers = 0;
  int64_t keyEvents = 0;
  // The last key event: type, modifiers, windows code, native code, system flag, characters.
  int64_t lastKey[7] = {0, 0, 0, 0, 0, 0, 0};
  bool focused = false;
  std::u16string text;
  int64_t submits = 0;
  int64_t scripts = 0;
  int64_t stopLoads = 0;
  int64_t historyIndex = 0;  // the initial load is the first entry
  int64_t historyLength = 1;
  int cursor = 0;  // CT_POINTER

  void key(std::initializer_list<int64_t> fields) {
    ++keyEvents;
    std::copy(fields.begin(), fields.end(), lastKey);
  }

  uint32_t textHash() const {
    std::string bytes;
    for (char16_t unit : text) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    return fnv1a32(bytes);
  }

  std::vector<uint8_t> frame() const {
    const int w = viewWidth, h = viewHeight;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF000000u | (fnv1a32(url) & 0x7F7F7Fu));
    if (mouseInside) {
      const uint32_t colour =
          buttons == 0 ? 0xFFFFFFFFu : (0xFF000000u | ((buttons & 1) ? 0xFF0000u : 0));
      for (int y = std::max(0, mouseY - 2); y <= std::min(h - 1, mouseY + 2); ++y)
        for (int x = std::max(0, mouseX - 2); x <= std::min(w - 1, mouseX + 2); ++x)
          px[static_cast<size_t>(y) * w + x] = colour;
    }
    const int64_t slots[] = {presses,
                             buttons,
                             mouseX,
                             mouseY,
                             scrollX,
                             scrollY,
                             reloads,
                             reloadsIgnoringCache,
                             viewWidth,
                             viewHeight,
                             100,
                             loadResult,
                             screenPointX,
                             screenPointY,
                             rootX,
                             rootY,
                             mouseInside ? 1 : 0,
                             lastClickCount,
                             lastModifiers,
                             keyEvents,
                             lastKey[0],
                             lastKey[1],
                             lastKey[2],
                             lastKey[3],
                             lastKey[4],
                             lastKey[5],
                             lastKey[6],
                             focused ? 1 : 0,
                             static_cast<int64_t>(text.size()),
                             textHash(),
                             submits,
                             scripts,
                             stopLoads,
                             historyIndex,
                             historyLength,
                             cursor,
                             // Page scripts: dialogs, leave-page refusals, popups, messages.
                             0, 0, 0, 0, 0, 0, 0, 0};
    constexpr int kSlots = sizeof(slots) / sizeof(slots[0]);
    for (int i = 0; i < kSlots && i < w; ++i)
      px[i] = 0xFF000000u | (static_cast<uint32_t>(slots[i]) & 0xFFFFFFu);
    std::vector<uint8_t> bytes(px.size() * 4);
    std::memcpy(bytes.data(), px.data(), bytes.size());
    return bytes;
  }
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> file;  // the whole buffer file when the paint was announced
};

// Starts the program on a fresh extraction directory and plays its host: answers the screen
// questions from per-browser settings and records every announced frame from the buffer file.
// What the engine shows right after loading about:blank in the 64x48 view at (30, 40) that the
// test host's geometry answers describe.
inline EngineState freshBlankPage() {
  EngineState state;
  state.url = "about:blank";
  state.viewWidth = 64;
  state.viewHeight = 48;
  state.rootX = 30;
  state.rootY = 40;
  return state;
}

class StandaloneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.str().empty());
    startProgram(dir.str());
  }

  void startProgram(const std::string& extractionDir) {
    program = std::make_unique<StandaloneHost>(testing::standaloneProgram(),
                                               std::vector<std::string>{extractionDir});
    program->setRequestHandler([this](const std::string& command, const std::string& payload) {
      return answer(command, payload);
    });
  }

  void TearDown() override {
    if (!program)
      return;
    // Whatever happened, the program's standard output held protocol lines only, ended by "\n"
    // alone on every platform.
    for (const std::string& line : program->outputLines()) {
      EXPECT_TRUE(!line.empty() && (line[0] == ':' || line[0] == '>')) << "stray output: " << line;
      EXPECT_EQ(line.find('\r'), std::string::npos) << "carriage return in: " << line;
    }
    // Stops the program if it still runs and joins the reader thread that runs the request
    // handler, before the members the handler uses go.
    program.reset();
  }

  StandaloneHost::Reply answer(const std::string& command, const std::string& payload) {
    const size_t underscore = command.rfind('_');
    const std::string kind = command.substr(0, underscore + 1);
    const std::string id = command.substr(underscore + 1);
    std::unique_lock<std::mutex> lock(mutex);
    requests.push_back(command + "|" + payload);
    StandaloneHost::Reply reply;
    if (kind == "browser_getViewRect_") {
      const std::string body = viewRects.count(id) ? viewRects[id] : "0,0,64,48";
      reply.error = body[0] == '!';
      reply.body = reply.error ? body.substr(1) : body;
    } else if (kind == "browser_getRootScreenRect_") {
      reply.body = "30,40,640,480";
    } else if (kind == "browser_getScreenPoint_") {
      reply.body = "null";
    } else if (kind == "browser_getScreenInfo_") {
      reply.body = "null";
    } else if (kind == "browser_onPaint_") {
      reply.send = !holdPaints;
      const std::vector<std::string> size = splitAt(payload, ',');
      Frame frame;
      frame.width = std::stoi(size.at(0));
      frame.height = std::stoi(size.at(1));
      frame.file = TempDir::readFile(bufferFiles[id]);
      frames[id].push_back(std::move(frame));
      changed.notify_all();
    }
    return reply;
  }

  static std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, separator);)
      out.push_back(piece);
    return out;
  }

  // Sends a request that must succeed; returns its body.
  std::string ok(const std::string& command, const std::string& payload = "") {
    const auto response = program->request(command, payload);
    EXPECT_TRUE(response.has_value()) << command << " unanswered";
    if (!response)
      return "(unanswered)";
    EXPECT_FALSE(response->error) << command << ": " << response->body;
    return response->body;
  }
  // Sends a request that must fail; returns its error text.
  std::string failure(const std::string& command, const std::string& payload = "") {
    const auto response = program->request(command, payload);
    EXPECT_TRUE(response.has_value()) << command << " unanswered";
    if (!response)
      return "(unanswered)";
    EXPECT_TRUE(response->error) << command << " succeeded with " << response->body;
    return response->body;
  }

  // Creates browser `id` on a new buffer file of `size` bytes, and records its frames.
  std::string create(const std::string& id, uint32_t size, const std::string& url) {
    const std::string file = dir.writeFile("frames-" + std::to_string(++buffersMade), {});
    {
      std::lock_guard<std::mutex> lock(mutex);
      bufferFiles[id] = file;
    }
    EXPECT_EQ(ok("browsercreate", id + "|" + file + "|" + std::to_string(size) + "|" + url + "|x"),
              "");
    return file;
  }

  bool waitUntilReady(const std::string& id) {
    for (int i = 0; i < 1000; ++i) {
      if (ok("browser_ready_" + id) == "true")
        return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Waits until the latest frame of `id` is `expected`, a whole frame at the start of the file.
  ::testing::AssertionResult latestFrameIs(const std::string& id,
                                           int width,
                                           int height,
                                           const std::vector<uint8_t>& expected) {
    std::unique_lock<std::mutex> lock(mutex);
    auto matches = [&] {
      if (frames[id].empty())
        return false;
      const Frame& f = frames[id].back();
      return f.width == width && f.height == height && f.file.size() >= expected.size() &&
             std::equal(expected.begin(), expected.end(), f.file.begin());
    };
    if (changed.wait_for(lock, 10s, matches))
      return ::testing::AssertionSuccess();
    if (frames[id].empty())
      return ::testing::AssertionFailure() << "no frame for browser " << id;
    const Frame& f = frames[id].back();
    size_t firstDiff = 0;
    while (firstDiff < expected.size() && firstDiff < f.file.size() &&
           f.file[firstDiff] == expected[firstDiff])
      ++firstDiff;
    return ::testing::AssertionFailure()
           << "latest frame " << f.width << "x" << f.height << " (file " << f.file.size()
           << " bytes) differs from the expected " << width << "x" << height << " at byte "
           << firstDiff;
  }

  size_t frameCount(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    return frames[id].size();
  }

  bool waitForRequest(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] {
      for (const std::string& r : requests)
        if (r.rfind(prefix, 0) == 0)
          return true;
      return false;
    });
  }

  std::string debugLog(const std::string& extractionDir = "") {
    std::ifstream in(tavrel::test::utf8Path((extractionDir.empty() ? dir.str() : extractionDir) +
                                             "/debug.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir dir;
  std::unique_ptr<StandaloneHost> program;

  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::string> viewRects;
  std::map<std::string, std::string> bufferFiles;
  std::map<std::string, std::vector<Frame>> frames;
  std::vector<std::string> requests;
  bool holdPaints = false;
  int buffersMade = 0;
};

}  // namespace e2e
}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_TEST_STANDALONEPROGRAMFIXTURE_H_
