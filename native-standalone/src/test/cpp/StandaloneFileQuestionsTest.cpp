// File choosers and downloads through tavrel-standalone, with this test as the host: the synthetic
// engine's triggers (SyntheticFiles.h) open them, the host answers with "browser_answer_".
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "StandaloneHost.h"
#include "TempDir.h"
#include "TestSupport.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;
using testing::StandaloneHost;
using testing::TempDir;

// Percent-encodes every byte except ASCII letters, digits and "-._~", so an encoded field never
// holds "|" or a line break. For example, "a|b" becomes "a%7cb", and the two UTF-8 bytes of "ü"
// become "%c3%bc".
std::string encode(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      // The high nibble, then the low one, in lowercase hex: '|' (0x7c) gives "7" then "c", which
      // is why expected payloads spell "%7c" and "%2a", not "%7C".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Splits on every "|" and keeps empty fields, so the result never has fewer than one element:
// "a||b" gives {"a", "", "b"}, a trailing "|" gives a trailing "", and "" gives {""}. The indices
// the tests use count the command name as field 0.
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    // When no bar is left, npos as the length takes the rest of the text as the last field.
    out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos)
      return out;
    start = bar + 1;
  }
}

// The host of one browser "7" in a 64 x 48 view; keeps the program's requests but geometry and
// frames.
class StandaloneFileQuestionsTest : public ::testing::Test {
 protected:
  // Starts the program with the temp directory as its only argument and installs the handler.
  // Browser 7 is created before any message loop runs, with a buffer of 64 * 48 * 4 = 12288 bytes.
  void SetUp() override {
    program = std::make_unique<StandaloneHost>(testing::standaloneProgram(),
                                               std::vector<std::string>{dir.str()});
    // The view rect is answered with the full 64 x 48 view and every other getter with "null".
    // Only the remaining requests, the notifications the tests wait for, are recorded.
    program->setRequestHandler([this](const std::string& command, const std::string& payload) {
      StandaloneHost::Reply reply;
      if (command == "browser_getViewRect_7")
        reply.body = "0,0,64,48";
      else if (command.rfind("browser_get", 0) == 0)
        reply.body = "null";
      if (command.rfind("browser_get", 0) != 0 && command != "browser_onPaint_7") {
        // The handler appends and take() waits from the test thread, so both touch requests only
        // under this mutex; the notify wakes any waiting take().
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(command + "|" + payload);
        changed.notify_all();
      }
      return reply;
    });
    const std::string buffer = dir.writeFile("frames-7", {});
    // An ASSERT in SetUp only returns from SetUp, so a failed create still leaves program set for
    // TearDown.
    ASSERT_TRUE(ok("browsercreate", "7|" + buffer + "|" + std::to_string(64 * 48 * 4) +
                                        "|https://example.test/files"));
    // The directory is made after creation and before any test body runs; the download tests name
    // their targets inside it.
    downloads = dir.file("downloads");
    std::filesystem::create_directory(tavrel::test::utf8Path(downloads));
  }

  void TearDown() override {
    // Each test must end with the program exiting with status 0 within 20 s. The login test swaps
    // in a fresh program so that this still holds.
    EXPECT_EQ(program->exitAndJoin(20s), std::optional<int>(0));
  }

  // A missing response counts as failure just like an error response.
  bool ok(const std::string& command, const std::string& payload = "") {
    const auto response = program->request(command, payload);
    return response && !response->error;
  }
  // Returns "(no error)" for a success or a missing response, so comparing it with an expected
  // message fails in both cases.
  std::string failure(const std::string& command, const std::string& payload) {
    const auto response = program->request(command, payload);
    return response && response->error ? response->body : "(no error)";
  }
  // The script is sent percent-encoded; the scripts used here are the synthetic engine's triggers,
  // such as "tavrel-synthetic:download?..." or "permission:256".
  bool run(const std::string& script) { return ok("browser_execute-js_7", encode(script)); }

  // Takes the first request starting with `prefix` (waiting for it); "" when none came.
  std::string take(const std::string& prefix) {
    // Rechecks after each notification for up to 10 s and erases the match. Repeated takes of one
    // prefix therefore walk through successive requests in arrival order. On timeout it returns
    // "", which fields() turns into {""}, and the size assertions then fail.
    std::unique_lock<std::mutex> lock(mutex);
    std::string found;
    changed.wait_for(lock, 10s, [&] {
      for (auto it = requests.begin(); it != requests.end(); ++it) {
        if (it->rfind(prefix, 0) == 0) {
          found = *it;
          requests.erase(it);
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Does not wait, so it only sees what has already arrived; the tests call it after a take() that
  // followed the checked action.
  bool sawAny(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& r : requests) {
      if (r.rfind(prefix, 0) == 0)
        return true;
    }
    return false;
  }

  // The file names in the downloads directory.
  std::vector<std::string> downloadedFiles() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(tavrel::test::utf8Path(downloads)))
      names.push_back(tavrel::test::utf8Text(entry.path().filename().u8string()));
    // Sorted so comparisons do not depend on directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before program, so program is destroyed first: members are destroyed in reverse order
  // of declaration.
  TempDir dir;
  std::string downloads;
  std::unique_ptr<StandaloneHost> program;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> requests;
};

TEST_F(StandaloneFileQuestionsTest, FileChooserIsAskedAndTheAnswerReachesThePage) {
  // The subscription list chooses which notifications the program sends to this host.
  ASSERT_TRUE(ok("browser_subscribe_7", "title,filedialog"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  // Waiting for the first page's title ensures the page exists before any script is run.
  ASSERT_FALSE(take("browser_onTitleChange_7|https://example.test/files").empty());

  ASSERT_TRUE(
      run("tavrel-synthetic:file-chooser?mode=1&title=Pick%20some&path=%2Fhome%2Fa%7Cb"
          "&accept=.txt,image%2F*"));
  const std::string asked = take("browser_onFileDialog_7|");
  // Field 1 is the question id that answers refer to. Each accept filter becomes its own field,
  // re-encoded by the program's rules, so "*" appears as "%2a".
  ASSERT_EQ(asked, "browser_onFileDialog_7|1|1|Pick%20some|%2fhome%2fa%7cb|.txt|image%2f%2a");

  // Paths with "|" and non-ASCII cross intact; a second answer is late and ignored.
  const std::string answer = "1|t|0||" + encode("/data/a|b.txt") + "|" + encode("/data/ü.png");
  ASSERT_TRUE(ok("browser_answer_7", answer));
  EXPECT_EQ(take("browser_onTitleChange_7|"),
            "browser_onTitleChange_7|files chosen: /data/a|b.txt|/data/ü.png");
  EXPECT_TRUE(ok("browser_answer_7", "1|f|0|"));
  // An id that was never issued is an error, unlike a repeated answer to a real one.
  EXPECT_EQ(failure("browser_answer_7", "99|t|0|"), "no question 99 was asked by this browser");

  ASSERT_TRUE(run("tavrel-synthetic:file-chooser?mode=0"));
  // Question ids keep counting per browser: this second chooser is question 2.
  ASSERT_EQ(take("browser_onFileDialog_7|"), "browser_onFileDialog_7|2|0||");
  ASSERT_TRUE(ok("browser_answer_7", "2|f|0|"));
  EXPECT_EQ(take("browser_onTitleChange_7|"), "browser_onTitleChange_7|files cancelled");
}

TEST_F(StandaloneFileQuestionsTest, FileTypesFollowTheFiltersOnlyForAHostThatAsksForThem) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title,filedialog,filetypes"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_FALSE(take("browser_onTitleChange_7|https://example.test/files").empty());

  // Per filter its extensions, then per filter its description (empty where there is none).
  ASSERT_TRUE(run("tavrel-synthetic:file-chooser?mode=0&accept=.TXT,image%2Fpng,video%2F*,x%2Fy"));
  // Four filters give four extension fields (extensions joined by ";", encoded "%3b"; empty for
  // x/y), then four description fields. Only the video filter has a description. The ".TXT" filter
  // keeps its case, but its extension is lowercased.
  EXPECT_EQ(take("browser_onFileDialog_7|"),
            "browser_onFileDialog_7|1|0|||.TXT|image%2fpng|video%2f%2a|x%2fy"
            "|.txt|.png|.mp4%3b.m4v%3b.webm%3b.ogv||||Video%20Files|");
  ASSERT_TRUE(ok("browser_answer_7", "1|f|0|"));

  // No filters, no trailing fields.
  ASSERT_TRUE(run("tavrel-synthetic:file-chooser?mode=0"));
  EXPECT_EQ(take("browser_onFileDialog_7|"), "browser_onFileDialog_7|2|0||");
  ASSERT_TRUE(ok("browser_answer_7", "2|f|0|"));
}

TEST_F(StandaloneFileQuestionsTest, AHostThatDoesNotSubscribeIsNotAskedAndNothingIsKept) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_FALSE(take("browser_onTitleChange_7|https://example.test/files").empty());
  // The download is triggered before the chooser; the chooser's "files cancelled" title arrives
  // afterwards, so the sawAny checks follow both triggers.
  ASSERT_TRUE(run("tavrel-synthetic:download?name=x.bin&size=10"));
  ASSERT_TRUE(run("tavrel-synthetic:file-chooser?mode=0"));
  EXPECT_EQ(take("browser_onTitleChange_7|"), "browser_onTitleChange_7|files cancelled");
  EXPECT_FALSE(sawAny("browser_onFileDialog_"));
  EXPECT_FALSE(sawAny("browser_onBeforeDownload_"));
  EXPECT_FALSE(sawAny("browser_onDownloadUpdated_"));
  EXPECT_EQ(downloadedFiles(), std::vector<std::string>{});
}

TEST_F(StandaloneFileQuestionsTest, DownloadArrivesWholeWithProgressAndACancelledOneLeavesNothing) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title,download"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  // Scripts reach only a page that exists.
  ASSERT_FALSE(take("browser_onTitleChange_7|https://example.test/files").empty());

  // The suggested name is the page's: offered to the host as it is, never used as a path.
  ASSERT_TRUE(run("tavrel-synthetic:download?name=..%2Fevil%2Fx.bin&size=40000&mime=text%2Fplain"));
  // Field 1 is the question id, answered below with the target path that the program writes to.
  std::vector<std::string> before = fields(take("browser_onBeforeDownload_7|"));
  ASSERT_EQ(before.size(), 14u);
  EXPECT_EQ(before[3], "https%3a%2f%2fsynthetic.invalid%2fdownload%2f..%2fevil%2fx.bin");
  EXPECT_EQ(before[4], "..%2fevil%2fx.bin");
  EXPECT_EQ(before[5], "text%2fplain");
  EXPECT_EQ(before[6], "");                    // no target yet
  EXPECT_EQ(before[8], "40000");               // total
  EXPECT_EQ(before[13], "..%2fevil%2fx.bin");  // suggested name
  const std::string target = downloads + "/report.bin";
  ASSERT_TRUE(ok("browser_answer_7", before[1] + "|t|0||" + encode(target)));

  std::vector<int64_t> progress;
  std::vector<std::string> last;
  // Updates with field 10 "t" are in progress and field 7 holds bytes received; the first update
  // without "t" ends the loop. With 16384-byte steps, 40000 shows 0, 16384 and 32768 and then ends
  // at 40000, since 2 * 16384 + 7232 = 40000.
  for (;;) {
    last = fields(take("browser_onDownloadUpdated_7|"));
    ASSERT_EQ(last.size(), 13u);
    EXPECT_EQ(last[6], encode(target));
    if (last[10] != "t")
      break;
    progress.push_back(std::stoll(last[7]));
  }
  EXPECT_EQ(progress, (std::vector<int64_t>{0, 16384, 32768}));
  EXPECT_EQ(last[1], "0");  // ended: nothing left to answer
  EXPECT_EQ(last[7], "40000");
  EXPECT_EQ(last[9], "100");
  EXPECT_EQ(last[11], "t");
  const std::vector<uint8_t> bytes = TempDir::readFile(target);
  ASSERT_EQ(bytes.size(), 40000u);
  // The synthetic body follows (i * 7 + 3) & 0xFF: byte 0 is 3 and byte 37 is 262 & 255 = 6.
  for (size_t i = 0; i < bytes.size(); ++i)
    ASSERT_EQ(bytes[i], static_cast<uint8_t>((i * 7 + 3) & 0xFF)) << i;

  // Cancelled while running (it waits after 20000 bytes): the partial file is removed.
  ASSERT_TRUE(run("tavrel-synthetic:download?name=big.bin&size=100000&stall=20000"));
  before = fields(take("browser_onBeforeDownload_7|"));
  ASSERT_TRUE(ok("browser_answer_7", before[1] + "|t|0||" + encode(downloads + "/big.bin")));
  std::string running;
  for (;;) {
    const std::vector<std::string> update = fields(take("browser_onDownloadUpdated_7|"));
    ASSERT_EQ(update[10], "t");
    // The first update at or past 20000 bytes carries the id of the running download, and
    // answering it with "f" cancels the download.
    if (std::stoll(update[7]) >= 20000) {
      running = update[1];
      break;
    }
  }
  ASSERT_TRUE(ok("browser_answer_7", running + "|f|0|"));
  last = fields(take("browser_onDownloadUpdated_7|"));
  EXPECT_EQ(last[10], "f");
  EXPECT_EQ(last[12], "t");  // canceled
  // Only report.bin remains: the partial big.bin is gone.
  EXPECT_EQ(downloadedFiles(), std::vector<std::string>{"report.bin"});

  // Refused at the start: it ends cancelled, nothing written.
  ASSERT_TRUE(run("tavrel-synthetic:download?name=no.bin&size=10"));
  before = fields(take("browser_onBeforeDownload_7|"));
  // Answering the before-download question with "f" refuses the download before any byte is
  // written.
  ASSERT_TRUE(ok("browser_answer_7", before[1] + "|f|0|"));
  last = fields(take("browser_onDownloadUpdated_7|"));
  EXPECT_EQ(last[12], "t");
  EXPECT_EQ(downloadedFiles(), std::vector<std::string>{"report.bin"});
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The questions of trust (permissions, logins, certificates) share this host: the synthetic
// engine's scripts and URL parameters ask them (SyntheticEngine.h).
TEST_F(StandaloneFileQuestionsTest, PermissionsAreAskedOnlyOfASubscribedHostAndAnsweredOnce) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_FALSE(take("browser_onTitleChange_7|https://example.test/files").empty());
  // Not subscribed: denied as CEF does, nobody asked.
  ASSERT_TRUE(run("permission:256"));
  EXPECT_EQ(take("browser_onTitleChange_7|"),
            "browser_onTitleChange_7|permission https://example.test deny");
  EXPECT_FALSE(sawAny("browser_onPermissionRequest_"));

  // The subscription can be widened mid-session; the new list takes effect for the next request.
  ASSERT_TRUE(ok("browser_subscribe_7", "title,permission"));
  ASSERT_TRUE(run("permission:" + std::to_string(256 | 32768)));
  const std::vector<std::string> prompt = fields(take("browser_onPermissionRequest_7|"));
  ASSERT_EQ(prompt.size(), 5u);
  EXPECT_EQ(prompt[2], "https%3a%2f%2fexample.test");
  // 256 | 32768 = 33024, passed through unchanged as one number.
  EXPECT_EQ(prompt[3], "33024");
  EXPECT_EQ(prompt[4], "0");
  ASSERT_TRUE(ok("browser_answer_7", prompt[1] + "|t|0|"));
  EXPECT_EQ(take("browser_onTitleChange_7|"),
            "browser_onTitleChange_7|permission https://example.test accept");
  // Answered twice: the second is late and changes nothing; a question never asked is an error.
  EXPECT_TRUE(ok("browser_answer_7", prompt[1] + "|f|1|"));
  EXPECT_EQ(failure("browser_answer_7", "99|t|0|"), "no question 99 was asked by this browser");

  // A media request puts its value in field 4 and 0 in field 3, the reverse of the permission
  // request above.
  ASSERT_TRUE(run("media:2"));
  const std::vector<std::string> media = fields(take("browser_onPermissionRequest_7|"));
  ASSERT_EQ(media.size(), 5u);
  EXPECT_EQ(media[3], "0");
  EXPECT_EQ(media[4], "2");
  ASSERT_TRUE(ok("browser_answer_7", media[1] + "|f|2|"));
  EXPECT_EQ(take("browser_onTitleChange_7|"), "browser_onTitleChange_7|media https://example.test 0");

  // A prompt the page leaves behind is withdrawn with it.
  ASSERT_TRUE(run("permission:16"));
  const std::vector<std::string> left = fields(take("browser_onPermissionRequest_7|"));
  ASSERT_EQ(left.size(), 5u);
  // Navigating away withdraws the open prompt, and the withdrawal names its question id.
  ASSERT_TRUE(ok("browser_load-url_7", "https://example.test/next"));
  EXPECT_EQ(take("browser_onQuestionWithdrawn_7|"), "browser_onQuestionWithdrawn_7|" + left[1]);
}

TEST_F(StandaloneFileQuestionsTest, ALoginCarriesThePasswordOnlyInItsAnswer) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title,load,auth"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_FALSE(take("browser_onTitleChange_7|https://example.test/files").empty());
  ASSERT_TRUE(ok("browser_load-url_7", "https://example.test:8443/secret?auth=Team%20Realm"));
  // Fields 4 to 7 are the host, port, encoded realm and scheme taken from the URL being loaded.
  const std::vector<std::string> login = fields(take("browser_onAuthRequest_7|"));
  ASSERT_EQ(login.size(), 8u);
  EXPECT_EQ(login[3], "f");
  EXPECT_EQ(login[4], "example.test");
  EXPECT_EQ(login[5], "8443");
  EXPECT_EQ(login[6], "Team%20Realm");
  EXPECT_EQ(login[7], "basic");
  const std::string password = "pw|with bars and ü";
  // The password is sent encoded so its "|" cannot split fields; the page reports only the user
  // and the password's byte length.
  ASSERT_TRUE(ok("browser_answer_7", login[1] + "|t|0|alice|" + encode(password)));
  EXPECT_EQ(take("browser_onTitleChange_7|"),
            "browser_onTitleChange_7|auth alice " + std::to_string(password.size()));

  ASSERT_TRUE(ok("browser_load-url_7", "https://example.test/other?auth=R"));
  const std::vector<std::string> again = fields(take("browser_onAuthRequest_7|"));
  ASSERT_EQ(again.size(), 8u);
  // Refusing the login ends the load with status 401.
  ASSERT_TRUE(ok("browser_answer_7", again[1] + "|f|0|"));
  EXPECT_FALSE(take("browser_onLoadEnd_7|401").empty());

  // The program is ended before its log is read, and a fresh one is started so TearDown has a
  // program to stop.
  ASSERT_EQ(program->exitAndJoin(20s), std::optional<int>(0));
  program = std::make_unique<StandaloneHost>(testing::standaloneProgram(),
                                             std::vector<std::string>{dir.str()});
  const std::string log = ::tavrel::test::readFile(::tavrel::test::utf8Path(dir.file("debug.log")));
  EXPECT_NE(log.find("OnLoadEnd, httpStatusCode = 401"), std::string::npos);
  // Neither the raw nor the encoded password appears anywhere in the log.
  EXPECT_EQ(log.find("pw|with"), std::string::npos);
  EXPECT_EQ(log.find(encode(password)), std::string::npos);
}

TEST_F(StandaloneFileQuestionsTest, ACertificateErrorIsRefusedUnlessTheHostAllowsIt) {
  ASSERT_TRUE(ok("browser_subscribe_7", "title,load,certificate"));
  ASSERT_TRUE(ok("cefstartmsgloop"));
  ASSERT_FALSE(take("browser_onTitleChange_7|https://example.test/files").empty());
  ASSERT_TRUE(ok("browser_load-url_7", "https://bad.example.test/x?certerror=-201"));
  // Field 2 is the error code from the URL, field 4 the host, field 5 the encoded issuer, and
  // field 8 a 64-character value.
  const std::vector<std::string> asked = fields(take("browser_onCertificateError_7|"));
  ASSERT_EQ(asked.size(), 9u);
  EXPECT_EQ(asked[2], "-201");
  EXPECT_EQ(asked[4], "bad.example.test");
  EXPECT_EQ(asked[5], "Synthetic%20Test%20CA");
  EXPECT_EQ(asked[6], "1735689600000");
  EXPECT_EQ(asked[7], "2051222400000");
  EXPECT_EQ(asked[8].size(), 64u);
  ASSERT_TRUE(ok("browser_answer_7", asked[1] + "|f|0|"));
  // Refusing makes the load fail with that same error code.
  EXPECT_EQ(take("browser_onLoadError_7|").rfind("browser_onLoadError_7|-201,", 0), 0u);

  ASSERT_TRUE(ok("browser_load-url_7", "https://bad.example.test/y?certerror=-202&title=in"));
  const std::vector<std::string> again = fields(take("browser_onCertificateError_7|"));
  ASSERT_EQ(again.size(), 9u);
  // Allowing the error lets the page load, and its "title" parameter becomes the page title.
  ASSERT_TRUE(ok("browser_answer_7", again[1] + "|t|0|"));
  EXPECT_EQ(take("browser_onTitleChange_7|"), "browser_onTitleChange_7|in");
}

}  // namespace
}  // namespace tavrel
