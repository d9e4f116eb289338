// tavrel-standalone as a child process, with this test acting as its host. The extraction directory
// is a fresh temp directory without a `chromium` entry, so the runtime paints with its synthetic
// engine, whose frames the test predicts pixel for pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "StandaloneProgramFixture.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using namespace e2e;
using testing::StandaloneHost;
using testing::TempDir;

TEST_F(StandaloneProgramTest, FrameTravelsThroughTheBufferFile) {
  const std::string file = create("7", 64 * 48 * 4, "about:blank");
  // Nothing runs CEF's loop yet, so the browser cannot exist.
  EXPECT_EQ(ok("browser_ready_7"), "false");
  ok("cefdomsgloopwork");
  ASSERT_TRUE(waitUntilReady("7"));
  for (int i = 0; i < 20 && frameCount("7") == 0; ++i) {
    ok("cefdomsgloopwork");
    std::this_thread::sleep_for(10ms);
  }
  EngineState state = freshBlankPage();
  EXPECT_TRUE(latestFrameIs("7", 64, 48, state.frame()));
  ASSERT_TRUE(waitForRequest("browser_getViewRect_7|"));
  ASSERT_TRUE(waitForRequest("browser_getScreenInfo_7|"));
  ASSERT_TRUE(waitForRequest("browser_getRootScreenRect_7|"));
  ASSERT_TRUE(waitForRequest("browser_onPaint_7|64,48"));
  EXPECT_EQ(TempDir::readFile(file).size(), 64u * 48u * 4u);
}

TEST_F(StandaloneProgramTest, InputAndNavigationChangeTheFollowingFrames) {
  create("7", 64 * 48 * 4, "about:blank");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("7"));
  EngineState state = freshBlankPage();
  ASSERT_TRUE(latestFrameIs("7", 64, 48, state.frame()));

  struct Step {
    const char* command;
    const char* payload;
    std::function<void(EngineState&)> effect;
  };
  const Step steps[] = {
      {"browser_evt-mousemove_7", "10,20,f",
       [](EngineState& s) { s.mouseX = 10, s.mouseY = 20, s.mouseInside = true; }},
      {"browser_evt-mousemove_7", "10.9,20,t", [](EngineState& s) { s.mouseInside = false; }},
      {"browser_evt-mousewheel_7", "30,31,0,-120",
       [](EngineState& s) { s.mouseX = 30, s.mouseY = 31, s.scrollY = -120, s.cursor = 3; }},
      {"browser_evt-mouseclick_7", "5,6,f,1",
       [](EngineState& s) {
         s.mouseX = 5, s.mouseY = 6, s.mouseInside = true, s.presses = 1, s.buttons = 1;
         s.lastClickCount = 1, s.lastModifiers = 16, s.cursor = 0;
       }},
      {"browser_evt-mouseclick_7", "5,6,t,2",
       [](EngineState& s) { s.buttons = 0, s.lastClickCount = 2; }},
      {"browser_reload_7", "t", [](EngineState& s) { s.reloadsIgnoringCache = 1; }},
      {"browser_reload_7", "true", [](EngineState& s) { s.reloads = 1; }},
      {"browser_evt-focus_7", "t", [](EngineState& s) { s.focused = true; }},
      {"browser_evt-key_7", "0,2,72,35,f,72,104",
       [](EngineState& s) { s.key({0, 2, 72, 35, 0, 72, 104}); }},
      {"browser_evt-key_7", "3,2,72,35,f,72,104",
       [](EngineState& s) { s.key({3, 2, 72, 35, 0, 72, 104}), s.text = u"H"; }},
      {"browser_evt-key_7", "3,0,228,0,t,228,228",
       [](EngineState& s) { s.key({3, 0, 228, 0, 1, 228, 228}), s.text = u"H\u00E4"; }},
      {"browser_evt-key_7", "1,8192,8,14,f,0,0,extra",
       [](EngineState& s) { s.key({1, 8192, 8, 14, 0, 0, 0}), s.text = u"H"; }},
      {"browser_evt-key_7", "0,0,13,28,f,13,13",
       [](EngineState& s) { s.key({0, 0, 13, 28, 0, 13, 13}), s.submits = 1; }},
      {"browser_evt-key_7", "2,0,13,28,f,0,0",
       [](EngineState& s) { s.key({2, 0, 13, 28, 0, 0, 0}); }},
      {"browser_evt-focus_7", "true", [](EngineState& s) { s.focused = false; }},
      {"browser_evt-key_7", "3,0,65535,-1,f,65535,0",
       [](EngineState& s) { s.key({3, 0, 65535, -1, 0, 65535, 0}); }},
      {"browser_load-url_7", "http://a.test/x|y",
       [](EngineState& s) {
         s.url = "http://a.test/x|y", s.text.clear(), s.historyIndex = 1, s.historyLength = 2;
       }},
      {"browser_load-url_7", "",
       [](EngineState& s) {
         s.url = "", s.loadResult = -300, s.historyIndex = 2, s.historyLength = 3;
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.payload);
    EXPECT_EQ(ok(step.command, step.payload), "");
    step.effect(state);
    EXPECT_TRUE(latestFrameIs("7", 64, 48, state.frame()));
  }

  // A resize asks for the view rectangle again: an empty one is widened to 1x1.
  {
    std::lock_guard<std::mutex> lock(mutex);
    viewRects["7"] = "0,0,0,0";
  }
  ok("browser_evt-resized_7");
  state.viewWidth = state.viewHeight = 1;
  EXPECT_TRUE(latestFrameIs("7", 1, 1, state.frame()));
  EXPECT_NE(debugLog().find(":WARNING:RenderHandler.cpp"), std::string::npos);
  EXPECT_NE(debugLog().find("zero-sized view rect, enlarging to avoid crash of renderer"),
            std::string::npos);

  ok("cefquitmsgloop");
  program->sendRaw(":9|exit|\n");
  EXPECT_EQ(program->waitForExit(20s), std::optional<int>(0));
}

TEST_F(StandaloneProgramTest, ViewRectFailuresTakeTheFallback) {
  // Browser 1 gets an error response, browser 2 a "null" body; both paint 1x1.
  {
    std::lock_guard<std::mutex> lock(mutex);
    viewRects["1"] = "!no view";
    viewRects["2"] = "null";
  }
  create("1", 64, "about:blank");
  create("2", 64, "about:blank");
  ok("cefstartmsgloop");
  EngineState state;
  state.url = "about:blank";
  const std::vector<uint8_t> expected = state.frame();
  EXPECT_TRUE(latestFrameIs("1", 1, 1, expected));
  EXPECT_TRUE(latestFrameIs("2", 1, 1, expected));
  const std::string log = debugLog();
  EXPECT_NE(log.find("failed to retrieve view rect: no view"), std::string::npos);
  EXPECT_NE(log.find("failed to retrieve view rect: view rect: expected 4 fields, got 1"),
            std::string::npos);
}

TEST_F(StandaloneProgramTest, SmallBufferGetsTheFirstBytesOfTheFrame) {
  const std::string file = create("3", 100, "about:blank");
  ok("cefstartmsgloop");
  EngineState state = freshBlankPage();
  std::vector<uint8_t> expected = state.frame();
  expected.resize(100);
  EXPECT_TRUE(latestFrameIs("3", 64, 48, expected));
  EXPECT_EQ(TempDir::readFile(file).size(), 100u);
}

TEST_F(StandaloneProgramTest, MalformedCommandsAreRefusedAndCallNothing) {
  const std::string file = dir.writeFile("frames-5", {});
  {
    std::lock_guard<std::mutex> lock(mutex);
    bufferFiles["5"] = file;
  }
  // Creation failures register nothing.
  const std::pair<std::string, std::string> createFailures[] = {
      // 2 is ENOENT on POSIX and ERROR_FILE_NOT_FOUND on Windows.
      {"5|" + dir.file("missing") + "|100|about:blank",
       "Failed to open buffer file: " + std::system_category().message(2)},
      {"5|" + file + "|100", "browsercreate: expected 4 fields, got 3"},
      {"5|" + file + "|lots|about:blank", "invalid stoul argument"},
      // Numbers outside their type are answered like an unknown command, as hosts expect.
      {"5|" + file + "|4294967296|about:blank", kUnknown},
      {"5|" + file + "|-18446744073709551615|about:blank", kUnknown},
  };
  for (const auto& c : createFailures) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(failure("browsercreate", c.first).rfind(c.second, 0), 0u);
    EXPECT_EQ(failure("browser_ready_5"), kUnknown);
  }

  create("5", 64 * 48 * 4, "about:blank");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("5"));
  const std::pair<const char*, const char*> inputFailures[] = {
      {"browser_evt-mousemove_5|a,2,f", "invalid stoi argument"},
      {"browser_evt-mousemove_5|99999999999,2,f", kUnknown},
      {"browser_evt-mouseclick_5|5,6,t,2147483648", kUnknown},
      {"browser_evt-mousemove_5|10,20,", "mouse move: expected 3 fields, got 2"},
      {"browser_evt-mousewheel_5|1,2,3", "mouse wheel: expected 4 fields, got 3"},
      {"browser_evt-mouseclick_5|5,6,t", "mouse click: expected 4 fields, got 3"},
      {"browser_evt-mouseclick_5|5,6,f,x", "invalid stoi argument"},
      {"browser_evt-key_5|3,0,65,0,f,65", "key event: expected 7 fields, got 6"},
      {"browser_evt-key_5|4,0,65,0,f,65,65", "key event: type must be 0-3, got 4"},
      {"browser_evt-key_5|3,0,65,0,f,65536,65",
       "key event: character must be a UTF-16 code unit (0-65535), got 65536"},
      {"browser_evt-key_5|3,shift,65,0,f,65,65", "invalid stoul argument"},
      {"browser_evt-key_5|3,0,99999999999,0,f,65,65", kUnknown},
  };
  for (const auto& c : inputFailures) {
    SCOPED_TRACE(c.first);
    const std::string line = c.first;
    const size_t bar = line.find('|');
    EXPECT_EQ(failure(line.substr(0, bar), line.substr(bar + 1)), c.second);
  }
  // An out-of-range number also writes the unknown-command line, naming the command.
  EXPECT_TRUE(program->waitForError(
      "received unknown command (no handler registered): browser_evt-mouseclick_5", 5s));
  EXPECT_TRUE(
      program->waitForError("received unknown command (no handler registered): browsercreate", 5s));
  // Only the good move and key event reached the engine.
  EXPECT_EQ(ok("browser_evt-mousemove_5", "7,8,f"), "");
  EXPECT_EQ(ok("browser_evt-key_5", "3,0,65,0,f,65,65"), "");
  EngineState state = freshBlankPage();
  state.mouseX = 7;
  state.mouseY = 8;
  state.mouseInside = true;
  state.key({3, 0, 65, 0, 0, 65, 65});
  EXPECT_TRUE(latestFrameIs("5", 64, 48, state.frame()));
}

TEST_F(StandaloneProgramTest, AnOpenIdIsRefusedUntilItsBrowserIsClosed) {
  const std::string first = create("7", 64 * 48 * 4, "about:blank");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("7"));
  EngineState state = freshBlankPage();
  ASSERT_TRUE(latestFrameIs("7", 64, 48, state.frame()));

  // A second browser under the open id could never be reached or closed: nothing is created, and
  // the commands still lead to the first browser.
  const std::string other = dir.writeFile("frames-other", {});
  EXPECT_EQ(failure("browsercreate", "7|" + other + "|12288|http://second.test/"),
            "browser id already in use: 7");
  EXPECT_TRUE(TempDir::readFile(other).empty()) << "the refused create mapped its buffer";
  ok("browser_evt-mousemove_7", "3,4,f");
  state.mouseX = 3;
  state.mouseY = 4;
  state.mouseInside = true;
  EXPECT_TRUE(latestFrameIs("7", 64, 48, state.frame()));

  EXPECT_EQ(ok("browserclose", "7"), "");
  EXPECT_EQ(failure("browser_ready_7"), kUnknown);
  EXPECT_EQ(failure("browser_evt-mousemove_7", "1,1,f"), kUnknown);
  EXPECT_EQ(failure("browser_evt-key_7", "3,0,65,0,f,65,65"), kUnknown);
  EXPECT_EQ(failure("browser_evt-focus_7", "t"), kUnknown);
  EXPECT_EQ(failure("browserclose", "7"), kUnknown);

  // Closed, the id is free again.
  create("7", 64 * 48 * 4, "http://second.test/");
  ASSERT_TRUE(waitUntilReady("7"));
  EngineState second = freshBlankPage();
  second.url = "http://second.test/";
  EXPECT_TRUE(latestFrameIs("7", 64, 48, second.frame()));
  ok("cefquitmsgloop");
}

// Each input line is read whole and split on its own: a malformed line never reaches into the
// next one, and a CR before the LF is no part of the last field.
TEST_F(StandaloneProgramTest, EveryLineStandsAlone) {
  create("7", 64 * 48 * 4, "about:blank");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("7"));
  EngineState state = freshBlankPage();
  ASSERT_TRUE(latestFrameIs("7", 64, 48, state.frame()));

  // A response without "|" used to swallow the host's next request.
  program->sendRaw(">5\n");
  EXPECT_EQ(ok("browser_ready_7"), "true");
  // A request without "|" is answered alone; its id used to run on into the next line and come
  // back with a newline in it, which a host reads as a request from the program.
  program->sendRaw(":ab\n");
  EXPECT_EQ(ok("browser_ready_7"), "true");
  // A flag sent with CR LF.
  EXPECT_EQ(ok("browser_reload_7", "t\r"), "");
  state.reloadsIgnoringCache = 1;
  EXPECT_TRUE(latestFrameIs("7", 64, 48, state.frame()));

  // A line over 1 MiB is refused without being kept; the next one is served.
  EXPECT_EQ(failure("browser_load-url_7", "http://a.test/" + std::string(2 << 20, 'x')),
            "line longer than 1048576 bytes refused");
  EXPECT_EQ(ok("browser_ready_7"), "true");

  bool answeredAb = false;
  for (const std::string& line : program->outputLines()) {
    // The program's own requests carry decimal ids.
    if (line[0] == ':') {
      const std::string id = line.substr(1, line.find('|') - 1);
      EXPECT_TRUE(!id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
          << "a line the host reads as a request from the program: " << line;
    }
    answeredAb = answeredAb || line == ">!ab|malformed line: no \"|\" after the id";
  }
  EXPECT_TRUE(answeredAb);
  EXPECT_TRUE(program->waitForError("received malformed line (no \"|\" after the id): >5", 10s));
  ok("cefquitmsgloop");
}

// A host that shortens its buffer file costs that browser its frames, not the program its life.
TEST_F(StandaloneProgramTest, ShortenedBufferFileDropsOnlyThatBrowsersFrames) {
  const std::string shortened = create("1", 64 * 48 * 4, "about:blank");
  create("2", 64 * 48 * 4, "about:blank");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("1"));
  ASSERT_TRUE(waitUntilReady("2"));
  EngineState state = freshBlankPage();
  ASSERT_TRUE(latestFrameIs("1", 64, 48, state.frame()));
  ASSERT_TRUE(latestFrameIs("2", 64, 48, state.frame()));
  const size_t framesBefore = frameCount("1");

  std::error_code resizeError;
  std::filesystem::resize_file(shortened, 0, resizeError);
  if (resizeError) {
    // Windows refuses to shorten a file while it is mapped, so there the fault cannot happen.
    ok("cefquitmsgloop");
    GTEST_SKIP() << "the system keeps a mapped file's length: " << resizeError.message();
  }
  ok("browser_evt-mousemove_1", "3,4,f");
  ok("browser_evt-mousemove_2", "3,4,f");
  state.mouseX = 3;
  state.mouseY = 4;
  state.mouseInside = true;
  EXPECT_TRUE(latestFrameIs("2", 64, 48, state.frame()));
  EXPECT_EQ(ok("browser_ready_1"), "true");
  EXPECT_EQ(frameCount("1"), framesBefore);
  EXPECT_NE(debugLog().find("frame dropped: the buffer file of browser 1 holds 0 bytes, the "
                            "frame needs 12288"),
            std::string::npos);
  ok("cefquitmsgloop");
  program->sendRaw(":9|exit|\n");
  EXPECT_EQ(program->waitForExit(20s), std::optional<int>(0));
}

TEST_F(StandaloneProgramTest, ExitsWithZeroWhenTheHostIsDone) {
  struct Ending {
    const char* name;
    std::function<void()> end;
  };
  const Ending endings[] = {
      {"exit request", [this] { program->sendRaw(":9|exit|\n"); }},
      {"end of input", [this] { program->closeInput(); }},
      {"quit then exit",
       [this] {
         ok("cefstartmsgloop");
         ok("cefquitmsgloop");
         program->sendRaw(":9|exit|\n");
       }},
      {"end of input while the loop runs",
       [this] {
         ok("cefstartmsgloop");
         program->closeInput();
       }},
  };
  // Two loops queued and a burst of lines before the end: the stop must not let the second loop
  // start once the first is quit. The race was lost in most runs, so a few runs show it.
  std::string burst = ":1|cefstartmsgloop|\n:2|cefstartmsgloop|\n";
  for (int i = 0; i < 200; ++i)
    burst += ":b" + std::to_string(i) + "|cefdomsgloopwork|\n";
  std::vector<Ending> allEndings(std::begin(endings), std::end(endings));
  for (int run = 0; run < 3; ++run) {
    allEndings.push_back({"two loops, a burst, then exit",
                          [this, burst] { program->sendRaw(burst + ":9|exit|\n"); }});
    allEndings.push_back({"two loops, a burst, then end of input", [this, burst] {
                            program->sendRaw(burst);
                            program->closeInput();
                          }});
  }
  bool first = true;
  for (const Ending& ending : allEndings) {
    SCOPED_TRACE(ending.name);
    if (!first) {
      TearDown();
      program.reset();
      SetUp();
    }
    first = false;
    ending.end();
    EXPECT_EQ(program->waitForExit(20s), std::optional<int>(0));
  }
}

TEST_F(StandaloneProgramTest, ExitsPromptlyWhileAPaintWaitsForTheHost) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    holdPaints = true;
  }
  create("7", 64 * 48 * 4, "about:blank");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitForRequest("browser_onPaint_7|"));
  program->closeInput();
  EXPECT_EQ(program->waitForExit(20s), std::optional<int>(0));
}

TEST_F(StandaloneProgramTest, FailedInitialisationStillAnswersAndExits) {
  // No log file can be opened there, so CEF refuses to start; creation must not wait forever.
  program.reset();
  startProgram(dir.file("missing/dir"));
  create("1", 64, "about:blank");
  ok("cefdomsgloopwork");
  EXPECT_EQ(ok("browser_ready_1"), "false");
  program->sendRaw(":9|exit|\n");
  EXPECT_EQ(program->waitForExit(20s), std::optional<int>(0));
}

TEST_F(StandaloneProgramTest, DiagnosticsGoToStandardErrorOnly) {
  program->sendRaw("x stray text\n");
  EXPECT_TRUE(program->waitForError("received unexpected start character on input: x", 10s));
  program->sendRaw(">12345|nobody asked\n");
  EXPECT_TRUE(program->waitForError("received response with unknown ID: 12345", 10s));
  EXPECT_EQ(failure("nosuchcommand"), kUnknown);
  EXPECT_TRUE(program->waitForError(
      "received unknown command (no handler registered): nosuchcommand", 10s));
  // Empty payload, empty body; the program's stdout stays protocol-only (checked at tear-down).
  EXPECT_EQ(ok("cefdomsgloopwork"), "");
  program->closeInput();
  EXPECT_EQ(program->waitForExit(20s), std::optional<int>(0));
}

// Non-ASCII paths, as a user named Zoë or Пётр has under the temp directory: the
// extraction directory arrives as an argument, the buffer file in the protocol, both as UTF-8.
TEST_F(StandaloneProgramTest, NonAsciiExtractionDirectoryAndBufferFileWork) {
  const std::string extraction = dir.file("\xd0\x9f\xd1\x91\xd1\x82\xd1\x80");  // Пётр
  const std::string buffers = dir.file("Zo\xc3\xab");
  ASSERT_TRUE(std::filesystem::create_directory(tavrel::test::utf8Path(extraction)));
  ASSERT_TRUE(std::filesystem::create_directory(tavrel::test::utf8Path(buffers)));
  program.reset();
  startProgram(extraction);

  const std::string file = buffers + "/frames";
  dir.writeFile("Zo\xc3\xab/frames", {});
  {
    std::lock_guard<std::mutex> lock(mutex);
    bufferFiles["7"] = file;
  }
  EXPECT_EQ(ok("browsercreate", "7|" + file + "|" + std::to_string(64 * 48 * 4) + "|about:blank"),
            "");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("7"));
  EXPECT_TRUE(latestFrameIs("7", 64, 48, freshBlankPage().frame()));
  EXPECT_NE(debugLog(extraction).find("] CEF initialized\n"), std::string::npos);
  ok("cefquitmsgloop");
  program->sendRaw(":9|exit|\n");
  EXPECT_EQ(program->waitForExit(20s), std::optional<int>(0));
}

// Standard input and output carry bytes as they are: a 0x1A byte does not end the input (as a
// Windows console stream in text mode would), and no line gains a "\r" (checked at tear-down).
TEST_F(StandaloneProgramTest, ControlBytesInPayloadsPassUnchanged) {
  create("7", 64 * 48 * 4, "about:blank");
  ok("cefstartmsgloop");
  ASSERT_TRUE(waitUntilReady("7"));
  const std::string url = "http://a.test/\x1a\x7f\xc3\xab";
  EXPECT_EQ(ok("browser_load-url_7", url), "");
  EngineState state = freshBlankPage();
  state.url = url;
  state.historyIndex = 1;
  state.historyLength = 2;
  EXPECT_TRUE(latestFrameIs("7", 64, 48, state.frame()));
  EXPECT_EQ(ok("browser_ready_7"), "true");
  ok("cefquitmsgloop");
}

TEST(StandaloneUsageTest, WrongArgumentCountPrintsUsageAndExitsOne) {
  const std::string path = testing::standaloneProgram();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    SCOPED_TRACE(args.size());
    StandaloneHost program(path, args);
    EXPECT_EQ(program.waitForExit(20s), std::optional<int>(1));
    // Wait for the error pipe to drain.
    EXPECT_TRUE(program.waitForError("\n", 5s));
    // Standard error is a text stream: Windows ends its lines with "\r\n".
    std::string text = program.errorText();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(text, "usage: " + path + " cefExtractionDir\n");
    EXPECT_TRUE(program.outputLines().empty());
  }
}

}  // namespace
}  // namespace tavrel
