// The chromium engine's desktop clipboard without Chromium: the text it keeps (UTF-8, capped),
// the clipboard reporter's messages, the in-memory clipboard, and X's selections shared with
// another X client (xclip) on a private Xvfb.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "XServer.h"
#include "chromium/ClipboardReporter.h"
#include "chromium/DesktopClipboard.h"
#include "chromium/XcbClipboard.h"

namespace {

using cefstandin::ClipboardReport;
using cefstandin::ClipboardSelection;
using cefstandin::kMaxClipboardBytes;

// Each case pairs raw bytes with what clipboardText must keep. Valid text and an embedded NUL pass
// unchanged; the NUL survives because the string is built with an explicit length of 3. Rejected
// input gets one replacement per rejected byte: three for the encoded surrogate, two for the
// overlong form and one for the cut sequence.
TEST(DesktopClipboardTest, TextIsValidUtf8CutAtACharacter) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},            // a byte that is never UTF-8
      {"\xC3", "\xEF\xBF\xBD"},                      // a sequence cut short
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // an overlong '/'
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.out, cefstandin::clipboardText(c.in)) << c.in;

  // At the cap a character that would cross it is left out whole.
  std::string big(kMaxClipboardBytes - 1, 'x');
  big += "\xE2\x82\xAC";
  const std::string cut = cefstandin::clipboardText(big);
  // The size is cap - 1: the whole 3-byte character is dropped, not a 1-byte prefix of it.
  EXPECT_EQ(kMaxClipboardBytes - 1, cut.size());
  // With plain ASCII there is no character to split, so cap + 9 bytes are cut to exactly the cap.
  EXPECT_EQ(kMaxClipboardBytes, cefstandin::clipboardText(std::string(kMaxClipboardBytes + 9, 'y')).size());
}

TEST(DesktopClipboardTest, Latin1RoundTripsAndMarksWhatItLacks) {
  EXPECT_EQ("caf\xC3\xA9 \xC3\xBF", cefstandin::latin1ToUtf8("caf\xE9 \xFF"));
  EXPECT_EQ("caf\xE9 \xFF", cefstandin::utf8ToLatin1("caf\xC3\xA9 \xC3\xBF"));
  // Each character outside Latin-1 becomes a single '?', whether its UTF-8 form is 3 or 4 bytes.
  EXPECT_EQ("?x?", cefstandin::utf8ToLatin1("\xE2\x82\xACx\xF0\x9F\x98\x80"));
}

// "cut" counts as kCopy, and "primary" gives kSelect on the PRIMARY selection. A lone surrogate
// escape in the JSON text is replaced. A paste with id 0 and no selection, an unknown kind,
// non-JSON and a non-object are all rejected. Rejected input leaves the default fields: kNone,
// kClipboard, empty text and id 0.
TEST(DesktopClipboardTest, ReporterMessagesAreReadStrictly) {
  const struct {
    const char* payload;
    ClipboardReport::Kind kind;
    ClipboardSelection selection;
    std::string text;
    int pasteId;
  } cases[] = {
      {R"({"kind":"copy","text":"a\u00e9"})", ClipboardReport::Kind::kCopy,
       ClipboardSelection::kClipboard, "a\xC3\xA9", 0},
      {R"({"kind":"cut","text":""})", ClipboardReport::Kind::kCopy, ClipboardSelection::kClipboard,
       "", 0},
      {R"({"kind":"primary","text":"sel"})", ClipboardReport::Kind::kSelect,
       ClipboardSelection::kPrimary, "sel", 0},
      {R"({"kind":"copy","text":"x\ud800y"})", ClipboardReport::Kind::kCopy,
       ClipboardSelection::kClipboard, "x\xEF\xBF\xBDy", 0},
      {R"({"kind":"paste","id":7,"selection":"clipboard"})", ClipboardReport::Kind::kPaste,
       ClipboardSelection::kClipboard, "", 7},
      {R"({"kind":"paste","id":3,"selection":"primary"})", ClipboardReport::Kind::kPaste,
       ClipboardSelection::kPrimary, "", 3},
      {R"({"kind":"paste","id":0})", ClipboardReport::Kind::kNone, ClipboardSelection::kClipboard,
       "", 0},
      {R"({"kind":"steal"})", ClipboardReport::Kind::kNone, ClipboardSelection::kClipboard, "", 0},
      {"not json", ClipboardReport::Kind::kNone, ClipboardSelection::kClipboard, "", 0},
      {"[1]", ClipboardReport::Kind::kNone, ClipboardSelection::kClipboard, "", 0},
  };
  for (const auto& c : cases) {
    const ClipboardReport report = cefstandin::parseClipboardReport(c.payload);
    EXPECT_EQ(c.kind, report.kind) << c.payload;
    EXPECT_EQ(c.selection, report.selection) << c.payload;
    EXPECT_EQ(c.text, report.text) << c.payload;
    EXPECT_EQ(c.pasteId, report.pasteId) << c.payload;
  }
  // The paste's text goes into the page as one JSON string, whatever it holds.
  EXPECT_EQ(R"(globalThis.__tavrelPaste && __tavrelPaste(4, "a\"b\n</script>"))",
            cefstandin::pasteExpression(4, "a\"b\n</script>"));
}

// Waits (bounded) for a read's answer.
std::optional<std::string> readNow(cefstandin::DesktopClipboard& clipboard,
                                   ClipboardSelection which) {
  // The answer may come on the clipboard's own thread, so it is stored under this mutex. The
  // predicate in wait_for also covers an answer that arrived before the wait began.
  std::mutex lock;
  std::condition_variable answered;
  std::optional<std::string> text;
  clipboard.readText(which, [&](std::string value) {
    std::lock_guard<std::mutex> guard(lock);
    text = std::move(value);
    answered.notify_all();
  });
  std::unique_lock<std::mutex> guard(lock);
  // After 10 s the function returns an empty optional, which never equals a string in the callers'
  // comparisons.
  answered.wait_for(guard, std::chrono::seconds(10), [&] { return text.has_value(); });
  return text;
}

TEST(DesktopClipboardTest, MemoryClipboardKeepsBothSelectionsApart) {
  cefstandin::MemoryClipboard clipboard;
  // An unset selection still answers, with an empty string rather than no answer.
  EXPECT_EQ("", readNow(clipboard, ClipboardSelection::kClipboard));
  clipboard.setText(ClipboardSelection::kClipboard, "copied");
  clipboard.setText(ClipboardSelection::kPrimary, "selected\xFF");
  EXPECT_EQ("copied", readNow(clipboard, ClipboardSelection::kClipboard));
  // setText stores the text repaired: the invalid trailing byte comes back as the replacement
  // sequence.
  EXPECT_EQ("selected\xEF\xBF\xBD", readNow(clipboard, ClipboardSelection::kPrimary));
}

class XcbClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Missing tools skip the test rather than fail it.
    if (!xtest::installed("Xvfb") || !xtest::installed("xclip"))
      GTEST_SKIP() << "needs Xvfb and xclip";
    server = std::make_unique<xtest::XvfbServer>();
    ASSERT_TRUE(server->running());
  }

  // Until xclip reads `expected` from `selection` (the clipboard's thread takes it meanwhile).
  bool xclipReads(const std::string& selection, const std::string& expected) {
    std::optional<std::string> last;
    // The empty pump just polls xclip. `last` keeps the latest read so the failure message can
    // show it.
    bool seen = tavrel::test::waitUntil([&] {
      last = xtest::xclipRead(selection);
      return last == expected;
    }, {}, std::chrono::seconds(10));
    if (!seen)
      ADD_FAILURE() << "xclip read " << (last ? "\"" + *last + "\"" : "nothing") << " from "
                    << selection;
    return seen;
  }

  std::unique_ptr<xtest::XvfbServer> server;
};

TEST_F(XcbClipboardTest, OtherClientsReadWhatIsSetAndItReadsWhatTheySet) {
  auto clipboard = cefstandin::openDesktopClipboard();
  // With the Xvfb server up, the factory must hand back the X-backed clipboard.
  ASSERT_TRUE(dynamic_cast<cefstandin::XcbClipboard*>(clipboard.get()));

  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC line\nnext";
  clipboard->setText(ClipboardSelection::kClipboard, text);
  clipboard->setText(ClipboardSelection::kPrimary, "primary text");
  EXPECT_TRUE(xclipReads("clipboard", text));
  EXPECT_TRUE(xclipReads("primary", "primary text"));
  // Its own selection is read back without asking X.
  EXPECT_EQ(text, readNow(*clipboard, ClipboardSelection::kClipboard));

  // Another client takes CLIPBOARD: this side now reads that client's text; PRIMARY stays.
  ASSERT_TRUE(xtest::xclipWrite("clipboard", "from xclip \xC3\xBC"));
  // Losing CLIPBOARD to xclip reaches this side only after some delay, so the read is polled
  // instead of done once.
  EXPECT_TRUE(tavrel::test::waitUntil([&] {
    return readNow(*clipboard, ClipboardSelection::kClipboard) == "from xclip \xC3\xBC";
  }, {}, std::chrono::seconds(10)));
  EXPECT_EQ("primary text", readNow(*clipboard, ClipboardSelection::kPrimary));

  // A large text crosses whole both ways (xclip sends it in INCR chunks).
  std::string large;
  // The loop adds 19-byte pieces until the text reaches at least 3 MiB (3 << 20 bytes).
  while (large.size() < (size_t{3} << 20))
    large += "0123456789abcdef\xC3\xA9\n";
  clipboard->setText(ClipboardSelection::kClipboard, large);
  EXPECT_TRUE(xclipReads("clipboard", large));
  // The "tail" makes xclip's text differ from what this side already owns, so a read can only
  // match once the other client's copy has been fetched.
  ASSERT_TRUE(xtest::xclipWrite("clipboard", large + "tail"));
  EXPECT_TRUE(tavrel::test::waitUntil([&] {
    return readNow(*clipboard, ClipboardSelection::kClipboard) == large + "tail";
  }, {}, std::chrono::seconds(20)));
}

TEST_F(XcbClipboardTest, AnEmptySelectionReadsEmptyAndAGoneServerLeavesMemory) {
  // Built directly on DISPLAY, so the clipboard is X-backed whatever the factory would choose.
  auto clipboard = std::make_shared<cefstandin::XcbClipboard>(std::getenv("DISPLAY"));
  EXPECT_EQ("", readNow(*clipboard, ClipboardSelection::kClipboard));
  // Resetting the unique_ptr stops the server.
  server.reset();  // the X server ends under the clipboard
  clipboard->setText(ClipboardSelection::kClipboard, "kept");
  // Polling leaves time for the clipboard to notice the lost connection before the memory copy
  // must answer.
  EXPECT_TRUE(tavrel::test::waitUntil([&] {
    return readNow(*clipboard, ClipboardSelection::kClipboard) == "kept";
  }, {}, std::chrono::seconds(10)));
}

TEST(DesktopClipboardTest, AnUnreachableDisplayServesFromMemory) {
  // Construction succeeds even with no server behind the display name, and later calls fall back
  // to memory.
  cefstandin::XcbClipboard clipboard(":4242");  // no such server
  clipboard.setText(ClipboardSelection::kPrimary, "still here");
  EXPECT_EQ("still here", readNow(clipboard, ClipboardSelection::kPrimary));
  // CLIPBOARD was never set, so it reads empty while PRIMARY keeps its text.
  EXPECT_EQ("", readNow(clipboard, ClipboardSelection::kClipboard));
}

}  // namespace
