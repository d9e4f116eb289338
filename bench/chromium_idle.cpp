// What a browser costs while it waits: the CPU of Chromium's whole process tree (utime + stime of
// every process below this one, from /proc) for the animated 1280x720 page over a few seconds,
//   - through the chromium engine, visible (every frame), at 10 frames a second, and hidden;
//   - beside raw headless Chromium showing the same page (started with the page's URL, no
//     DevTools client, nothing captured).
// Ends with `ratio idle_hidden_cpu` (hidden / visible CPU, goal <= 0.2: a hidden browser costs at
// least five times less). Prints figures and always exits 0.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chromium/ProfileDirectory.h"
#include "chromium_bench.h"
#include "chromium_raw.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

// Handed to posix_spawn so that raw Chromium inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace bench;

// The length of each CPU measurement window, after its settling time.
constexpr double kSeconds = 5.0;

// Records the browser on creation and marks it closed on OnBeforeClose. It fixes the view at
// kWidth x kHeight and counts OnPaint calls while ignoring their pixels. main reads `paints` to
// know that frames flow and to compute frames per second.
class CountingClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  CefRefPtr<CefBrowser> browser;
  bool closed = false;
  int paints = 0;

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = {0, 0, kWidth, kHeight};
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int,
               int) override {
    ++paints;
  }

  IMPLEMENT_REFCOUNTING(CountingClient);
};

// CPU is expressed as a fraction of one core, so 0.5 prints as 50%. It starts as NaN, so a
// measurement that never ran prints nan, and so does any ratio built on it.
struct Share {
  double cpu = std::nan("");  // of one core
  double framesPerSecond = 0;
};

// CPU share of the descendants over kSeconds, pumping the runtime while `pump`.
Share measure(bool pump, const std::function<int()>& frames) {
  // The descendants' CPU and the frame count are read on both sides of the window, and each
  // difference is divided by the real elapsed time. For example, 2.5 CPU seconds over 5 s gives
  // 0.5. With `pump` the runtime's loop runs for the whole window, because the condition never
  // becomes true. Otherwise the thread just sleeps.
  const double before = descendantsCpuSeconds();
  const int framesBefore = frames();
  auto start = Clock::now();
  if (pump)
    pumpUntil([] { return false; }, kSeconds);
  else
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  const double elapsed = secondsSince(start);
  return {(descendantsCpuSeconds() - before) / elapsed, (frames() - framesBefore) / elapsed};
}

// Raw headless Chromium with the page: no DevTools client, no capture.
Share rawChromium(const std::string& chromium, const std::string& url) {
  // Started with the page URL as its last argument and with stdout and stderr sent to /dev/null.
  // Running as root adds --no-sandbox. The argv pointers refer into `arguments`, which stays
  // unchanged until the spawn is done.
  const std::string profile = cefstandin::makePrivateDirectory("tavrel-bench-profile-");
  std::vector<std::string> arguments = {chromium,
                                        "--headless",
                                        "--disable-gpu",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--force-device-scale-factor=1",
                                        "--window-size=1280,720",
                                        "--user-data-dir=" + profile};
  if (::geteuid() == 0)
    arguments.push_back("--no-sandbox");
  arguments.push_back(url);
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  Share share;
  if (posix_spawn(&pid, chromium.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    // The 3 s wait lets Chromium start and load the page before the window opens. The frame
    // counter is a constant 0, because nothing here sees frames.
    std::this_thread::sleep_for(std::chrono::seconds(3));  // start and settle
    share = measure(false, [] { return 0; });
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::string error;
  cefstandin::removeDirectoryTree(profile, error);
  return share;
}

void print(const char* what, const Share& share, bool frames) {
  if (frames)
    std::printf("  %-52s %5.1f%% of one core, %5.1f frames/s\n", what, share.cpu * 100,
                share.framesPerSecond);
  else
    std::printf("  %-52s %5.1f%% of one core\n", what, share.cpu * 100);
}

}  // namespace

int main() {
  try {
    const std::optional<EngineDirectory> directory = engineDirectory("chromium_idle");
    if (!directory)
      return 0;
    const fs::path extraction = directory->path;
    const std::string chromium = directory->chromium;
    const std::string url = directory->url;
    std::printf("chromium_idle: CPU of Chromium's process tree, animated page at %dx%d, %.0f s "
                "each\n", kWidth, kHeight, kSeconds);

    // Raw Chromium is measured before CefInitialize, so the runtime's own helper processes are not
    // yet descendants and do not add to this figure.
    print("raw headless Chromium with the page", rawChromium(chromium, url), false);

    if (!startRuntime(extraction)) {
      std::printf("  engine: CefInitialize failed\n");
      return 0;
    }
    CefRefPtr<CountingClient> client = new CountingClient();
    createBrowser(client.get(), url);
    Share visible, tenFps, hidden;
    auto frames = [&] { return client->paints; };
    // A first paint within 30 s shows that the page has loaded and frames are flowing. Without it,
    // every Share stays NaN.
    if (!pumpUntil([&] { return client->paints > 0; }, 30)) {
      std::printf("  engine: no frame within 30 s\n");
    } else {
      CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
      // After each change (start, 10 frames/s, hidden), 2 s of pumping let the new state settle
      // before its window is measured.
      pumpUntil([] { return false; }, 2.0);
      visible = measure(true, frames);
      print("chromium engine, visible (every frame)", visible, true);
      host->SetWindowlessFrameRate(10);
      pumpUntil([] { return false; }, 2.0);
      tenFps = measure(true, frames);
      print("chromium engine, visible at 10 frames/s", tenFps, true);
      // The rate is put back to 60 before hiding, so the hidden figure compares with the visible
      // one at the same frame rate.
      host->SetWindowlessFrameRate(60);
      host->WasHidden(true);
      pumpUntil([] { return false; }, 2.0);
      hidden = measure(true, frames);
      print("chromium engine, hidden", hidden, true);
      host->WasHidden(false);
      // The paint count at the moment of showing is kept, so that only a paint after
      // WasHidden(false) ends the wait.
      const int shownAt = client->paints;
      auto shown = Clock::now();
      if (pumpUntil([&] { return client->paints > shownAt; }, 5))
        std::printf("  first frame after showing: %.0f ms\n", secondsSince(shown) * 1000);
      host->CloseBrowser(true);
    }
    // Pumps until OnBeforeClose, so the browser is closed before CefShutdown runs.
    pumpUntil([&] { return client->closed; }, 5);
    CefShutdown();
    std::error_code ec;
    fs::remove_all(extraction, ec);
    // The ratio is NaN when the visible CPU is not above zero, which includes NaN. For example,
    // hidden 0.04 against visible 0.5 gives 0.08, within the goal.
    printRatio("idle_hidden_cpu", visible.cpu > 0 ? hidden.cpu / visible.cpu : std::nan(""), "<=",
               0.2);
  } catch (const std::exception& e) {
    std::printf("chromium_idle: stopped: %s\n", e.what());
  }
  return 0;
}
