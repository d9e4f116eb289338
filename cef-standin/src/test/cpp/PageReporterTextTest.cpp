// Page reports holding half a surrogate pair (JSON.stringify writes it as a lone \u escape): the
// report arrives with U+FFFD in its place, and a query nobody can read fails in the page.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chromium/JsonFields.h"
#include "include/base/cef_logging.h"
#include "standin/testing.h"
#include "chromium/PageMouseReporter.h"
#include "chromium/PageQueries.h"
#include "chromium/SelectReporter.h"

namespace cefstandin {
namespace {

// U+FFFD (the replacement character) encoded as UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(PageReporterTextTest, ReportsWithHalfASurrogatePairReadWithTheReplacementCharacter) {
  // The lone high surrogate between 'a' and 'b' is replaced without failing the parse.
  const nlohmann::json tooltip = parsePageReport(R"({"kind":"tooltip","text":"a\ud800b"})");
  ASSERT_TRUE(tooltip.is_object());
  EXPECT_EQ(stringField(tooltip, "text"), "a" + kReplacement + "b");

  // A lone low surrogate at the start and a lone high one at the end are each replaced.
  const ContextMenuSpot menu = contextMenuSpot(parsePageReport(
      R"({"kind":"contextmenu","x":1,"y":2,"selection":"\udc00x","link":"http://h/\ud83d"})"));
  EXPECT_EQ(menu.selectionText, kReplacement + "x");
  EXPECT_EQ(menu.linkUrl, "http://h/" + kReplacement);

  SelectOpening opening;
  // parseSelectOpening reports success through its return value and fills `opening`.
  ASSERT_TRUE(parseSelectOpening(
      R"({"type":"open","items":[{"l":"\ud800","i":0},{"l":"ok \ud83d\ude00","i":1}]})", opening));
  EXPECT_EQ(opening.items[0]["l"], kReplacement);
  EXPECT_EQ(opening.items[1]["l"], "ok \xF0\x9F\x98\x80");  // a whole pair stays itself

  // Malformed JSON gives a discarded value instead of throwing.
  EXPECT_TRUE(parsePageReport("{not json").is_discarded());
}

TEST(PageReporterTextTest, QueryReportsAreReadOrFailedByTheirId) {
  QueryReport query =
      readQueryReport(R"({"kind":"query","id":7,"persistent":true,"request":"x\udbff"})");
  EXPECT_EQ(query.kind, QueryReport::kQuery);
  EXPECT_EQ(query.requestId, 7);
  EXPECT_TRUE(query.persistent);
  EXPECT_EQ(query.request, "x" + kReplacement);

  const QueryReport cancel = readQueryReport(R"({"kind":"cancel","id":3})");
  EXPECT_EQ(cancel.kind, QueryReport::kCancel);
  EXPECT_EQ(cancel.requestId, 3);

  // Unreadable after the script's own start: failed by its id.
  const QueryReport broken = readQueryReport(R"({"kind":"query","id":12,"request":"\x"})");
  // The invalid escape "\x" makes the body unreadable, but the id 12 is still recovered, so the
  // query can be failed.
  EXPECT_EQ(broken.kind, QueryReport::kUnreadable);
  EXPECT_EQ(broken.requestId, 12);

  // The empty string, non-JSON input, reports cut off before or after the id, a cancel with a
  // broken field, and a JSON array are all ignored.
  for (const char* ignored : {"", "junk", R"({"kind":"query","id":0,)", R"({"kind":"query","id":)",
                              R"({"kind":"cancel","id":4,"x":})", "[1,2]"})
    EXPECT_EQ(readQueryReport(ignored).kind, QueryReport::kIgnored) << ignored;
}

TEST(PageReporterTextTest, AQuerySetUpOvertakenByNavigationIsNoWarning) {
  std::vector<std::pair<int, std::string>> lines;
  // Verbose output is let through so the test can see that the navigation case is still logged,
  // only at a lower severity.
  testing::setMinLogSeverity(LOGSEVERITY_VERBOSE);
  testing::setLogCapture([&](const testing::LogRecord& record) {
    lines.emplace_back(record.severity, record.message);
  });
  logQuerySetUpError("Inspected target navigated or closed");
  logQuerySetUpError("Cannot find context with specified id");
  // An empty error message logs nothing, which leaves two captured lines.
  logQuerySetUpError("");
  // Capture and severity are restored so that later tests log as usual.
  testing::setLogCapture({});
  testing::setMinLogSeverity(LOGSEVERITY_INFO);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, -1);  // verbose
  EXPECT_EQ(lines[1].first, 1);  // WARNING
  // The warning carries the engine and set-up prefix in front of the error text.
  EXPECT_EQ(lines[1].second, "chromium engine: query set-up: Cannot find context with specified id");
}

}  // namespace
}  // namespace cefstandin
