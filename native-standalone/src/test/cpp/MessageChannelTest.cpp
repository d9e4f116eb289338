/*
 * These tests drive MessageChannel over string streams or line pipes and check its line protocol.
 * A request goes out as ":id|command|payload", an answer as ">id|body" and a failure as
 * ">!id|message". readLoop reads input until its end or an exit command. It dispatches each
 * request to the handler registered under its command, writes the answer, and completes the future
 * that sendRequest returned for the matching id. Anything it cannot place goes to the diagnostics
 * stream as one line. The last tests cover the payload readers parseInt, parseUInt32, parseFloat,
 * parseFlag, splitString and requireFields.
 */
#include "MessageChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "TestStreams.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;

// A channel over string streams with a few handlers: "echo" answers its payload, "fail" throws an
// ordinary failure, "range" throws std::out_of_range, "number" a number out of range, "lines" a
// failure whose message holds a line break.
struct StringChannel {
  // maxLineBytes lets a test shrink the line limit, to 16 bytes below, so that overlong lines stay
  // short.
  explicit StringChannel(const std::string& text,
                         size_t maxLineBytes = MessageChannel::kMaxLineBytes)
      : input(text), channel(input, output, errors, maxLineBytes) {
    channel.registerHandler(
        "echo", [](const std::string& payload, std::string& result) { result = payload; });
    channel.registerHandler("fail", [](const std::string&, std::string&) {
      // An std::invalid_argument from a handler is answered as ">!id|" followed by its message,
      // with no diagnostic line.
      throw std::invalid_argument("invalid stoi argument");
    });
    channel.registerHandler("range", [](const std::string&, std::string&) {
      // An std::out_of_range from a handler is answered as an unknown command and also reported on
      // the diagnostics stream.
      throw std::out_of_range("invalid map<K, T> key");
    });
    channel.registerHandler("number",
                            [](const std::string& payload, std::string&) { parseInt(payload); });
    channel.registerHandler("lines", [](const std::string&, std::string&) {
      // The message holds a newline, a fake request start and a carriage return. The channel must
      // write it as one line, with each break replaced by a space.
      throw std::runtime_error("a\n:9|evil|\r");
    });
  }

  // The streams are declared before the channel so that they are constructed before the channel
  // takes them as its input, output and diagnostics.
  std::istringstream input;
  std::ostringstream output;
  std::ostringstream errors;
  MessageChannel channel;
};

// One readLoop run: name labels the trace, input is fed in, and output and errors are the exact
// texts expected on the two streams afterwards.
struct ReadCase {
  const char* name;
  std::string input;
  std::string output;
  std::string errors;
};

const char kUnknown[] = "no handler registered for command";
const char kMalformed[] = "malformed line: no \"|\" after the id";

// Examples traced from the rows: ": 5 |echo|p" keeps the spaces in the id, giving "> 5 |p". ":1"
// without a bar is answered as malformed under id 1, but a bare ":" has no id and is only
// reported. In "a\rb\r\r\n" only the last carriage return is dropped and the others become spaces,
// giving "a b ". Exit is recognised by the command field alone, even before a carriage return, and
// ends the loop with nothing written.
TEST(MessageChannelTest, ReaderAnswersEachRequestOnce) {
  const ReadCase cases[] = {
      {"EmptyPayloadGivesEmptyBody", ":7|echo|\n", ">7|\n", ""},
      {"PayloadKeepsEveryBar", ":1|echo|a|b||c|\n", ">1|a|b||c|\n", ""},
      {"WhiteSpaceBeforeStartIsSkipped", "  \n\t\r\n:x|echo|p\n", ">x|p\n", ""},
      {"WhiteSpaceAfterStartBelongsToId", ": 5 |echo|p\n", "> 5 |p\n", ""},
      {"LineWithoutBarIsRefusedAlone", ":1\n:2|echo|p\n",
       ">!1|" + std::string(kMalformed) + "\n>2|p\n",
       "received malformed line (no \"|\" after the id): :1\n"},
      {"BareStartIsReportedOnly", ":\n>\n:2|echo|p\n", ">2|p\n",
       "received malformed line (no \"|\" after the id): :\n"
       "received malformed line (no \"|\" after the id): >\n"
       "received response with unknown ID: \n"},
      {"ResponseWithoutBarTouchesNoOtherLine", ">5\n:1|echo|z\n", ">1|z\n",
       "received malformed line (no \"|\" after the id): >5\n"
       "received response with unknown ID: 5\n"},
      {"RequestWithoutPayloadFieldHasAnEmptyOne", ":1|echo\n:2|echo|p\n", ">1|\n>2|p\n", ""},
      {"OneCarriageReturnBeforeTheNewlineIsDropped", ":1|echo|t\r\n:2|echo|a\rb\r\r\n",
       ">1|t\n>2|a b \n", ""},
      {"CarriageReturnLineEndsForExit", ":1|exit\r\n:2|echo|p\n", "", ""},
      {"ProgramLinesNeverBreak", ":1|lines|\n", ">!1|a :9|evil| \n", ""},
      {"NumberOutOfRangeIsAnsweredAsUnknown", ":1|number|99999999999\n:2|echo|y\n",
       ">!1|no handler registered for command\n>2|y\n",
       "received unknown command (no handler registered): number\n"},
      {"ExitEndsReaderUnanswered", ":1|exit|whatever\n:2|echo|p\n", "", ""},
      {"ExitLooksAtTheCommandOnly", ":echo|exit|\n:2|echo|p\n", "", ""},
      {"ExitIsCaseSensitive", ":1|Exit|\n:2|exit |\n",
       ">!1|no handler registered for command\n>!2|no handler registered for command\n",
       "received unknown command (no handler registered): Exit\n"
       "received unknown command (no handler registered): exit \n"},
      {"UnknownCommandIsAnsweredAndReaderGoesOn", ":1|nope|x\n:2|echo|y\n",
       ">!1|no handler registered for command\n>2|y\n",
       "received unknown command (no handler registered): nope\n"},
      {"HandlerOutOfRangeIsAnsweredAsUnknown", ":1|range|\n:2|echo|y\n",
       ">!1|no handler registered for command\n>2|y\n",
       "received unknown command (no handler registered): range\n"},
      {"HandlerFailureIsAnsweredWithItsMessage", ":1|fail|\n:2|echo|y\n",
       ">!1|invalid stoi argument\n>2|y\n", ""},
      {"EndOfInputAfterCommandRunsItWithEmptyPayload", ":9|echo", ">9|\n", ""},
      {"EndOfInputInPayloadRunsIt", ":9|echo|abc", ">9|abc\n", ""},
      {"UnexpectedStartCharacterSkipsTheLine", "x :1|echo|a\n:2|echo|b\n", ">2|b\n",
       "received unexpected start character on input: x\n"},
      {"ResponseWithUnknownIdIsReportedAndIgnored", ">5|x\n>!6|y\n:1|echo|z\n", ">1|z\n",
       "received response with unknown ID: 5\nreceived response with unknown ID: 6\n"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    StringChannel fixture(c.input);
    // readLoop runs on this thread and returns once the input ends or an exit arrives.
    fixture.channel.readLoop();
    EXPECT_EQ(fixture.output.str(), c.output);
    EXPECT_EQ(fixture.errors.str(), c.errors);
  }
}

TEST(MessageChannelTest, LinesOverTheLimitAreRefusedAndSkipped) {
  // With a 16-byte limit, ":1|echo|" takes 8 bytes and leaves 8 for the payload. The diagnostic
  // quotes only the first 16 bytes. A request whose id appears in those bytes gets an error
  // answer; one with no bar there is only reported. ":1|echo|12345678" is exactly 16 bytes, and
  // the "\r\n" after it is not counted. A long exit is refused like any other line, so the loop
  // goes on to request 2.
  const std::string longPayload(40, 'p');
  const ReadCase cases[] = {
      {"RequestIsAnsweredWithAnError", ":1|echo|" + longPayload + "\n:2|echo|ok\n",
       ">!1|line longer than 16 bytes refused\n>2|ok\n",
       "received line longer than 16 bytes, discarded: :1|echo|pppppppp\n"},
      {"LineWithoutIdIsReportedOnly", ":" + longPayload + "\n:2|echo|ok\n", ">2|ok\n",
       "received line longer than 16 bytes, discarded: :ppppppppppppppp\n"},
      {"ExactlyTheLimitIsRead", ":1|echo|12345678\r\n", ">1|12345678\n", ""},
      {"LongExitIsRefusedToo", ":1|exit|" + longPayload + "\n:2|echo|ok\n",
       ">!1|line longer than 16 bytes refused\n>2|ok\n",
       "received line longer than 16 bytes, discarded: :1|exit|pppppppp\n"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    StringChannel fixture(c.input, 16);
    fixture.channel.readLoop();
    EXPECT_EQ(fixture.output.str(), c.output);
    EXPECT_EQ(fixture.errors.str(), c.errors);
  }

  // The default limit: a 1 MiB URL passes, one byte more is refused.
  const std::string url(MessageChannel::kMaxLineBytes - 8, 'u');
  StringChannel fixture(":1|echo|" + url + "\n:2|echo|" + url + "u\n:3|echo|ok\n");
  fixture.channel.readLoop();
  EXPECT_EQ(fixture.output.str(),
            ">1|" + url + "\n>!2|line longer than 1048576 bytes refused\n>3|ok\n");
}

TEST(MessageChannelTest, MalformedAndOverlongResponsesFailTheirRequest) {
  // Responses fail their own request: ">0" has no bar but still names id 0, so request 0 fails as
  // malformed. The 44-byte ">!1|..." line is refused, which fails request 1. ">2|fine" is within
  // the limit.
  StringChannel fixture(">0\n>!1|" + std::string(40, 'x') + "\n>2|fine\n", 16);
  // sendRequest writes its request at once and returns a future. Ids count up from 0 in send
  // order, so these three get 0, 1 and 2.
  std::future<std::string> bare = fixture.channel.sendRequest("browser_getViewRect_1", "");
  std::future<std::string> overlong = fixture.channel.sendRequest("browser_getViewRect_2", "");
  std::future<std::string> fine = fixture.channel.sendRequest("browser_getViewRect_3", "");
  fixture.channel.readLoop();
  const std::pair<std::future<std::string>*, const char*> failures[] = {
      {&bare, kMalformed}, {&overlong, "line longer than 16 bytes refused"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.second);
    try {
      f.first->get();
      ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), f.second);
    }
  }
  EXPECT_EQ(fine.get(), "fine");
}

// The handler runs inside readLoop and changes the registry. Removing "once" makes request 2
// unknown. "added" and the new "echo" serve requests 3 and 4. Removing a name that was never
// registered must not throw.
TEST(MessageChannelTest, HandlerMayChangeTheRegistryWhileRunning) {
  StringChannel fixture(":1|once|\n:2|once|\n:3|added|\n:4|echo|x\n");
  MessageChannel& channel = fixture.channel;
  channel.registerHandler("once", [&channel](const std::string&, std::string& result) {
    channel.unregisterHandler("once");
    channel.registerHandler("added", [](const std::string&, std::string& r) { r = "new"; });
    // Replacing an existing name takes effect for the next request.
    channel.registerHandler("echo", [](const std::string&, std::string& r) { r = "replaced"; });
    channel.unregisterHandler("never-registered");
    result = "ran";
  });
  channel.readLoop();
  EXPECT_EQ(fixture.output.str(),
            ">1|ran\n>!2|" + std::string(kUnknown) + "\n>3|new\n>4|replaced\n");
}

// The answers arrive as 1, 0, 2, yet each completes its own request. ">!0" fails the first request
// with its message. An empty body gives an empty string. A body keeps its bars. The second ">2"
// finds no request left and is reported as an unknown id. The payload "p|q" goes out unescaped.
TEST(MessageChannelTest, ResponsesCompleteOwnRequestsInIdOrder) {
  StringChannel fixture(">1|\n>!0|no view\n>2|a|b\n>2|again\n");
  std::future<std::string> first = fixture.channel.sendRequest("browser_getViewRect_7", "");
  std::future<std::string> second = fixture.channel.sendRequest("browser_onPaint_7", "10,10");
  std::future<std::string> third = fixture.channel.sendRequest("q", "p|q");
  EXPECT_EQ(fixture.output.str(),
            ":0|browser_getViewRect_7|\n:1|browser_onPaint_7|10,10\n:2|q|p|q\n");

  fixture.channel.readLoop();
  try {
    first.get();
    ADD_FAILURE() << "an error response must fail the request";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no view");
  }
  EXPECT_EQ(second.get(), "");
  EXPECT_EQ(third.get(), "a|b");
  EXPECT_EQ(fixture.errors.str(), "received response with unknown ID: 2\n");
}

// With empty input, readLoop ends at once and fails the request still waiting with
// std::runtime_error. A request sent after that gets a future that has already failed.
TEST(MessageChannelTest, EndOfReaderFailsWaitingAndLaterRequests) {
  StringChannel fixture("");
  std::future<std::string> waiting = fixture.channel.sendRequest("browser_onPaint_1", "1,1");
  fixture.channel.readLoop();
  ASSERT_EQ(waiting.wait_for(0s), std::future_status::ready);
  EXPECT_THROW(waiting.get(), std::runtime_error);

  std::future<std::string> late = fixture.channel.sendRequest("browser_onPaint_1", "1,1");
  ASSERT_EQ(late.wait_for(0s), std::future_status::ready);
  EXPECT_THROW(late.get(), std::runtime_error);
  // Nobody reads an answer any more, so nothing is written for the late request.
  EXPECT_EQ(fixture.output.str(), ":0|browser_onPaint_1|1,1\n");
}

// The channel is destroyed with request "c" unanswered. get then throws std::future_error, which
// is what the standard library does when a promise is destroyed without a value.
TEST(MessageChannelTest, DestroyedChannelBreaksItsPromises) {
  std::future<std::string> orphan;
  {
    StringChannel fixture("");
    orphan = fixture.channel.sendRequest("c", "");
  }
  EXPECT_THROW(orphan.get(), std::future_error);
}

// Four threads send 250 requests each, 1000 in all. Every output line must be a whole request, and
// all 1000 ids must differ, including 0 and 999.
TEST(MessageChannelTest, ConcurrentSendersGetDistinctIdsAndWholeLines) {
  StringChannel fixture("");
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&fixture, t] {
      for (int i = 0; i < kEach; ++i) {
        fixture.channel.sendRequest("cmd" + std::to_string(t),
                                    std::string(40, static_cast<char>('a' + t)));
      }
    });
  }
  for (std::thread& s : senders)
    s.join();

  std::istringstream lines(fixture.output.str());
  std::string line;
  std::set<std::string> ids;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // The payload holds no bar, so exactly three fields (id, command, payload) means no two
    // requests were interleaved within a line.
    const std::vector<std::string> fields = splitString(line.substr(1), '|');
    ASSERT_EQ(line[0], ':') << line;
    ASSERT_EQ(fields.size(), 3u) << line;
    // The thread index is the last digit of the command, "cmd0" to "cmd3", and it must match the
    // letter that fills the payload.
    const int t = fields[1].back() - '0';
    EXPECT_EQ(fields[1], "cmd" + std::to_string(t));
    EXPECT_EQ(fields[2], std::string(40, static_cast<char>('a' + t))) << line;
    ids.insert(fields[0]);
  }
  EXPECT_EQ(count, kThreads * kEach);
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(ids.count("0"), 1u);
  EXPECT_EQ(ids.count(std::to_string(kThreads * kEach - 1)), 1u);
}

// Answers arrive while the requester waits on another thread, as the render handler waits.
TEST(MessageChannelTest, WaitingSenderIsWokenByTheReaderThread) {
  // toProgram feeds the channel's input and fromProgram collects what the channel writes. readLoop
  // runs on its own thread while this thread blocks on the future, and closing toProgram at the
  // end lets readLoop return so the join completes.
  testing::LinePipe toProgram;
  testing::LinePipe fromProgram;
  std::ostringstream errors;
  MessageChannel channel(toProgram.in, fromProgram.out, errors);
  std::thread reader([&channel] { channel.readLoop(); });

  std::future<std::string> answer = channel.sendRequest("browser_getViewRect_1", "");
  std::string line;
  ASSERT_TRUE(fromProgram.readLine(line, 5s));
  EXPECT_EQ(line, ":0|browser_getViewRect_1|");
  toProgram.out << ">0|0,0,800,600\n" << std::flush;
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(answer.get(), "0,0,800,600");

  toProgram.close();
  reader.join();
}

// A wait on the host ends: unanswered past its limit the request fails with the command's name,
// its late answer is a response of an unknown id, and an answer in time arrives as usual.
TEST(MessageChannelTest, AWaitWithALimitEndsWhenTheHostNeverAnswers) {
  testing::LinePipe toProgram;
  testing::LinePipe fromProgram;
  std::ostringstream errors;
  MessageChannel channel(toProgram.in, fromProgram.out, errors);
  std::thread reader([&channel] { channel.readLoop(); });

  try {
    // The request is written even though it times out after 50 ms with the command's name in the
    // message. Its id 0 stays used, so the next request gets id 1.
    channel.requestWithin("resource_open", "1|GET", 50ms);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the host did not answer resource_open within 50 ms");
  }
  std::string line;
  ASSERT_TRUE(fromProgram.readLine(line, 5s));
  EXPECT_EQ(line, ":0|resource_open|1|GET");

  // The host answers only after it has read the second request. The stale ">0|late" is then
  // reported as an unknown id, and ">1|in time" completes the waiting request.
  std::thread host([&] {
    std::string request;
    if (fromProgram.readLine(request, 5s))
      toProgram.out << ">0|late\n>1|in time\n" << std::flush;
  });
  EXPECT_EQ(channel.requestWithin("resource_read", "1|10", 5s), "in time");
  host.join();
  toProgram.close();
  reader.join();
  EXPECT_NE(errors.str().find("received response with unknown ID: 0"), std::string::npos)
      << errors.str();
}

// One parseInt input: failure holds the exact message expected, and value counts only when failure
// is null.
struct IntCase {
  const char* text;
  int value;
  const char* failure;  // null when the text reads
};

// parseInt reads a prefix as std::stoi does: leading space and '+' are accepted, reading stops at
// the first character that does not belong, so "12.7" gives 12 and "40px" gives 40, and the empty
// text is invalid.
TEST(PayloadValuesTest, IntegersReadLikeStoi) {
  const IntCase cases[] = {
      {"12", 12, nullptr},
      {" -7", -7, nullptr},
      {"12.7", 12, nullptr},
      {"40px", 40, nullptr},
      {"+3", 3, nullptr},
      {"2147483647", 2147483647, nullptr},
      {"a", 0, "invalid stoi argument"},
      {"", 0, "invalid stoi argument"},
      {"99999999999", 0, "stoi argument out of range"},
      {"-2147483649", 0, "stoi argument out of range"},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (!c.failure) {
      EXPECT_EQ(parseInt(c.text), c.value);
      continue;
    }
    try {
      parseInt(c.text);
      ADD_FAILURE() << "expected a failure";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), c.failure);
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.failure);
    }
  }
}

// parseUInt32 is limited to 32 bits: 4294967296 is out of range even where unsigned long is wider.
// Any leading minus, even " -0", is out of range, while "+5" is invalid, unlike in parseInt.
TEST(PayloadValuesTest, UnsignedSizesAreThirtyTwoBits) {
  EXPECT_EQ(parseUInt32("960"), 960u);
  EXPECT_EQ(parseUInt32("4294967295"), 4294967295u);
  const std::pair<const char*, const char*> failures[] = {
      {"4294967296", "stoul argument out of range"},
      {"-1", "stoul argument out of range"},
      // The standard conversion negates in the unsigned type: this would read as 1.
      {"-18446744073709551615", "stoul argument out of range"},
      {" -0", "stoul argument out of range"},
      {"+5", "invalid stoul argument"},
      {"size", "invalid stoul argument"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.first);
    try {
      parseUInt32(f.first);
      ADD_FAILURE() << "expected a failure";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), f.second);
    }
  }
  // The message checks above catch std::exception, so these lines pin the exception class that the
  // channel tells apart.
  EXPECT_THROW(parseUInt32("4294967296"), std::out_of_range);
  EXPECT_THROW(parseUInt32("-1"), std::out_of_range);
  EXPECT_THROW(parseInt("99999999999"), std::out_of_range);
  EXPECT_THROW(parseFloat("1e39"), std::out_of_range);
  EXPECT_THROW(parseUInt32("size"), std::invalid_argument);
}

// parseFloat reads a prefix like std::stof, so " -3.7x" gives -3.7. parseFlag is true only for
// exactly "t". splitString gives no pieces for the empty text and drops one trailing empty piece:
// "10,20," gives {"10","20"}, but "," still gives {""}.
TEST(PayloadValuesTest, FloatsFlagsAndSplitting) {
  EXPECT_FLOAT_EQ(parseFloat("120.9"), 120.9f);
  EXPECT_FLOAT_EQ(parseFloat(" -3.7x"), -3.7f);
  try {
    parseFloat("null");
    ADD_FAILURE() << "expected a failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid stof argument");
  }

  EXPECT_TRUE(parseFlag("t"));
  for (const char* notTrue : {"true", "", "T", "t ", "f"})
    EXPECT_FALSE(parseFlag(notTrue)) << notTrue;

  using Pieces = std::vector<std::string>;
  EXPECT_EQ(splitString("", ','), Pieces{});
  EXPECT_EQ(splitString("a,b", ','), (Pieces{"a", "b"}));
  EXPECT_EQ(splitString("a,,b", ','), (Pieces{"a", "", "b"}));
  EXPECT_EQ(splitString("10,20,", ','), (Pieces{"10", "20"}));
  EXPECT_EQ(splitString(",", ','), Pieces{""});
  EXPECT_EQ(splitString("7|f|960|u|x", '|'), (Pieces{"7", "f", "960", "u", "x"}));

  // The message has the form "<what>: expected N fields, got M".
  EXPECT_NO_THROW(requireFields(Pieces{"a", "b"}, 2, "point"));
  try {
    requireFields(Pieces{"10", "20"}, 3, "mouse move");
    ADD_FAILURE() << "expected a failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "mouse move: expected 3 fields, got 2");
  }
}

}  // namespace
}  // namespace tavrel
