// The page commands' payload decoding and the events sink's subscription and wire texts, over an
// in-memory channel.
#include "PageCommands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// Every %XX escape decodes, in either letter case ("%0d", "%2c"), into one raw byte, so multi-byte
// UTF-8 and a NUL byte come through as bytes. A '+' stays literal. A broken escape fails with the
// offset of its '%': in "ok%20%%20" the second '%' is at 5 and is followed by "%2", which is not
// hex.
TEST(PageCommandsTest, PercentDecodingTakesEveryEscapeAndRefusesBrokenOnes) {
  const std::pair<std::string, std::string> decoded[] = {
      {"", ""},
      {"plain+text", "plain+text"},
      {"a%0Ab%0d%0Ac%7C%25%2c", "a\nb\r\nc|%,"},
      {"%E2%82%AC%f0%9f%98%80", "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"%00x", std::string("\0x", 2)},
  };
  for (const auto& c : decoded)
    EXPECT_EQ(percentDecode(c.first), c.second) << c.first;
  const std::pair<const char*, const char*> broken[] = {
      {"%", "bad percent escape at 0"},
      {"ab%4", "bad percent escape at 2"},
      {"%4g", "bad percent escape at 0"},
      {"ok%20%%20", "bad percent escape at 5"},
  };
  for (const auto& c : broken) {
    try {
      percentDecode(c.first);
      ADD_FAILURE() << c.first << " decoded";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.second);
    }
  }
}

// The requests the sink wrote, without their ids: command "|" payload.
std::vector<std::string> sentRequests(std::ostringstream& output) {
  std::vector<std::string> requests;
  std::istringstream lines(output.str());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line[0], ':');
    requests.push_back(line.substr(line.find('|') + 1));
  }
  output.str("");
  return requests;
}

// Fires each event once, with texts holding commas, carriage returns and newlines, to check how
// each reaches the wire.
void fireAll(RemoteBrowserEvents& events) {
  events.onLoadingStateChange(true, false, true);
  events.onAddressChange(CefString("https://a.test/x,y?q=1\r\nz"));
  events.onLoadStart();
  events.onTitleChange(CefString("Line\none \xe2\x82\xac, two\r"));
  events.onLoadEnd(404);
  events.onLoadError(-105, CefString("net::ERR_NAME_NOT_RESOLVED, again"),
                     CefString("https://b.test/,\n"));
  events.onCursorChange(CT_IBEAM);
}

// Commands are named browser_on<Event>_ followed by the id given, "7" here. Nothing goes out
// before a subscription. Line breaks become spaces. A comma is replaced only in a field that
// another field follows: the load error's text loses its comma, but the address, the title and the
// final URL keep theirs. The cursor goes out as a number and the loading state as three t/f flags.
TEST(PageCommandsTest, EventsGoOutOnlyAsSubscribedInOneLineEach) {
  std::istringstream input;
  std::ostringstream output;
  std::ostringstream diagnostics;
  MessageChannel channel(input, output, diagnostics);
  RemoteBrowserEvents events(channel, "7");

  fireAll(events);
  EXPECT_TRUE(sentRequests(output).empty());

  events.subscribe("cursor,title");
  fireAll(events);
  EXPECT_EQ(sentRequests(output),
            (std::vector<std::string>{"browser_onTitleChange_7|Line one \xe2\x82\xac, two ",
                                      "browser_onCursorChange_7|3"}));

  // Replaced, not added to; an unknown name changes nothing.
  events.subscribe("load,address");
  // The failed subscribe leaves "load,address" in force, as the next fireAll shows. "load" covers
  // loading state, load start, load end and load error.
  EXPECT_THROW(events.subscribe("title,clicks"), std::invalid_argument);
  fireAll(events);
  EXPECT_EQ(sentRequests(output),
            (std::vector<std::string>{
                "browser_onLoadingState_7|t,f,t",
                "browser_onAddressChange_7|https://a.test/x,y?q=1  z",
                "browser_onLoadStart_7|",
                "browser_onLoadEnd_7|404",
                "browser_onLoadError_7|-105,net::ERR_NAME_NOT_RESOLVED  again,https://b.test/, ",
            }));

  // The empty list unsubscribes from everything. An empty name inside a list is refused as
  // unknown, and the message lists every known name.
  events.subscribe("");
  fireAll(events);
  EXPECT_TRUE(sentRequests(output).empty());
  try {
    events.subscribe("load,,title");
    ADD_FAILURE() << "an empty name was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "unknown event \"\" (known: load, title, address, cursor, jsdialog, newwindow, filedialog, download, tooltip, status, contextmenu, query, popupwidget, ime, permission, auth, certificate, filetypes, drag, find)");
  }
}

// Popup show and size go out only under "popupwidget", which none of the other four names
// includes. The rect goes out as x,y,width,height, keeping the negative y.
TEST(PageCommandsTest, PopupWidgetEventsGoOutOnlyToASubscriber) {
  std::istringstream input;
  std::ostringstream output;
  std::ostringstream diagnostics;
  MessageChannel channel(input, output, diagnostics);
  RemoteBrowserEvents events(channel, "4");
  auto fire = [&] {
    events.onPopupShow(true);
    events.onPopupSize(CefRect(10, -3, 150, 206));
    events.onPopupShow(false);
  };
  events.subscribe("load,title,address,cursor");
  fire();
  EXPECT_TRUE(sentRequests(output).empty());
  events.subscribe("popupwidget");
  fire();
  EXPECT_EQ(sentRequests(output),
            (std::vector<std::string>{"browser_onPopupShow_4|t",
                                      "browser_onPopupSize_4|10,-3,150,206",
                                      "browser_onPopupShow_4|f"}));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Fields are split on bars: id, accept flag, a third field, the text, then each path,
// percent-decoded, so "%7C" puts a bar inside a path. With only three fields the text field is
// missing, and the payload is refused. A decoded NUL refuses its path, which is numbered from 1.
TEST(QuestionAnswerPayloadTest, EmptyTextAndPathsReadAsTheHostWroteThem) {
  const QuestionReply cancel = parseQuestionAnswer("3|f|0|");
  EXPECT_EQ(cancel.id, 3u);
  EXPECT_FALSE(cancel.answer.accept);
  EXPECT_EQ(cancel.answer.text, "");
  const QuestionReply chosen = parseQuestionAnswer("4|t|0||%2Fa%7Cb|%2Fc");
  EXPECT_TRUE(chosen.answer.accept);
  EXPECT_EQ(chosen.answer.paths, (std::vector<std::string>{"/a|b", "/c"}));
  EXPECT_THROW(parseQuestionAnswer("4|t|0"), std::invalid_argument);
  try {
    parseQuestionAnswer("4|t|0||%2Ft%2Fok|%2Ft%2Fa%00.exe");
    ADD_FAILURE() << "a path with a NUL was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "path 2 holds a NUL character");
  }
}

}  // namespace
}  // namespace tavrel
