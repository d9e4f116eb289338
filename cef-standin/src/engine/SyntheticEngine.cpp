// The synthetic engine and its views: the EngineView face of a ViewCore. URL classification is in
// SyntheticUrl.cpp, view state and input in SyntheticView.cpp, painting in SyntheticPaint.cpp.
#include "engine/SyntheticEngine.h"

#include <memory>
#include <string>

#include "Runtime.h"
#include "engine/CookieRules.h"
#include "engine/PdfFile.h"
#include "engine/SyntheticDevTools.h"
#include "engine/SyntheticFiles.h"
#include "engine/SyntheticView.h"

namespace cefstandin {
namespace synthetic {

namespace {

// Created, called and destroyed on the UI thread.
class SyntheticView : public EngineView {
 public:
  // Takes the engine's shared clipboard, and asks for the view rectangle and scale at once, as
  // every resize does.
  SyntheticView(ViewHost& host, std::shared_ptr<std::u16string> clipboard)
      : core(std::make_shared<ViewCore>(host)),
        files(std::make_shared<SyntheticFiles>(host)),
        devTools(std::make_shared<SyntheticDevTools>(host)) {
    core->setClipboard(std::move(clipboard));
    core->askGeometry();
  }
  // Closing on destruction detaches every part from the host even when close() was never called.
  ~SyntheticView() override { close(); }

  SyntheticView(const SyntheticView&) = delete;
  SyntheticView& operator=(const SyntheticView&) = delete;

  // navigated() runs after the core's call returns, so any Page.frameNavigated event carries the
  // URL current by then.
  void navigate(const std::string& url) override {
    if (core)
      core->navigate(url);
    navigated();
  }
  void reload(bool ignoreCache) override {
    if (core)
      core->reload(ignoreCache);
    navigated();
  }
  void resized() override {
    if (!core)
      return;
    core->askGeometry();
    // core is checked again because only close() nulls it, so a close reached during askGeometry
    // leaves nothing to repaint.
    if (core)
      core->requestPaint();
  }
  void invalidate() override {
    if (core)
      core->requestWholePaint();
  }
  void setHidden(bool hidden) override {
    if (core)
      core->setHidden(hidden);
  }
  void mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) override {
    if (core)
      core->mouseMove(x, y, modifiers, mouseLeave);
  }
  void mouseClick(int x,
                  int y,
                  uint32_t modifiers,
                  cef_mouse_button_type_t button,
                  bool mouseUp,
                  int clickCount) override {
    if (core)
      core->mouseClick(x, y, modifiers, button, mouseUp, clickCount);
  }
  void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) override {
    if (core)
      core->mouseWheel(x, y, modifiers, deltaX, deltaY);
  }

  void keyEvent(const CefKeyEvent& event) override {
    if (core)
      core->keyEvent(event);
  }
  void setFocus(bool focus) override {
    if (core)
      core->setFocus(focus);
  }
  void imeSetComposition(const std::string& text, uint32_t, uint32_t, bool, uint32_t,
                         uint32_t) override {
    if (core)
      core->imeSetComposition(text);
  }
  void imeCommitText(const std::string& text) override {
    if (core)
      core->imeCommitText(text);
  }
  void imeFinishComposingText(bool) override {
    if (core)
      core->imeFinishComposingText();
  }
  void imeCancelComposition() override {
    if (core)
      core->imeCancelComposition();
  }
  void dragTargetEnter(const DragPayload& data,
                       int x,
                       int y,
                       uint32_t,
                       uint32_t allowedOps) override {
    if (core)
      core->dragTargetEnter(data, x, y, allowedOps);
  }
  void dragTargetOver(int x, int y, uint32_t, uint32_t allowedOps) override {
    if (core)
      core->dragTargetOver(x, y, allowedOps);
  }
  void dragTargetLeave() override {
    if (core)
      core->dragTargetLeave();
  }
  void dragTargetDrop(int x, int y, uint32_t) override {
    if (core)
      core->dragTargetDrop(x, y);
  }
  void dragSourceEndedAt(int, int, uint32_t operation) override {
    if (core)
      core->dragSourceEndedAt(operation);
  }
  void dragSourceSystemDragEnded() override {
    if (core)
      core->dragSourceSystemDragEnded();
  }
  void goBack() override {
    if (core)
      core->goBack();
    navigated();
  }
  void goForward() override {
    if (core)
      core->goForward();
    navigated();
  }
  void setZoomFactor(double factor) override { devTools->setZoomFactor(factor); }
  void find(const std::string& text, bool forward, bool matchCase, bool findNext,
            ViewHost& host) override {
    if (!core)
      return;
    const int count = syntheticFindCount(core->currentUrl(), text, matchCase);
    // With 3 matches, forward from 3 wraps to 1, backward from 1 gives (1 + 3 - 2) % 3 + 1 = 3,
    // and backward from 3 gives 2. A new search, or one with no active match, starts at 1, or at
    // count when going backwards.
    if (count == 0)
      findOrdinal = 0;
    else if (!findNext || findOrdinal == 0)
      findOrdinal = forward ? 1 : count;
    else
      findOrdinal = forward ? findOrdinal % count + 1 : (findOrdinal + count - 2) % count + 1;
    // The active match's box moves 10 pixels per ordinal; with no match the view reports an empty
    // rectangle and ordinal 0, always as a final result.
    host.findResult(count, count ? CefRect(10 * findOrdinal, 0, 10, 10) : CefRect(), findOrdinal,
                    true);
  }
  void stopFind(bool) override { findOrdinal = 0; }
  // The synthetic document is one page that shows its URL, on the settings' paper (letter by
  // default, landscape swapping its sides); written at once.
  void printToPdf(const std::string& path, const CefPdfPrintSettings& settings,
                  PdfDone done) override {
    std::vector<int> pages;
    const std::string ranges = CefString(&settings.page_ranges).ToString();
    // The document has one page, so ranges that do not select page 1, such as "2", fail with
    // done(false) and write nothing.
    if (!core || !selectPdfPages(ranges, 1, pages)) {
      done(false);
      return;
    }
    // Paper sizes are in inches and become points at 72 per inch: the letter default is 612 x 792,
    // or 792 x 612 in landscape.
    double width = settings.paper_width > 0 ? settings.paper_width : 8.5;
    double height = settings.paper_height > 0 ? settings.paper_height : 11;
    if (settings.landscape)
      std::swap(width, height);
    // done is true only when writeFileWhole returned no error.
    done(writeFileWhole(path, textPagesPdf({core->currentUrl()}, width * 72, height * 72)).empty());
  }
  bool devToolsCall(int id, const std::string& method, const std::string& paramsJson) override {
    // Returns true even after close, when no call is made and no answer comes.
    if (core)
      devTools->call(id, method, paramsJson);
    return true;
  }
  bool canGoBack() const override { return core && core->canGoBack(); }
  bool canGoForward() const override { return core && core->canGoForward(); }
  void stopLoad() override {
    if (core)
      core->stopLoad();
  }
  void executeJavaScript(const std::string& code, const std::string&, int) override {
    // The same script goes in turn to the core, the file scripts, the query router and the trust
    // questions; core is checked before each step, so a close reached by one step stops the rest.
    if (core)
      core->executeJavaScript(code);
    if (core && files)
      files->run(code);
    if (core)
      core->runQueryScript(code);
    if (core)
      core->runTrustScript(code);
  }

  void editCommand(EditCommand command) override {
    if (core)
      core->editCommand(command);
  }
  void copyText(const std::string& text) override {
    if (core)
      core->copyText(text);
  }
  void messageToPage(CefRefPtr<CefProcessMessage> message) override {
    if (core)
      core->messageToPage(message);
  }

  std::string url() const override { return core ? core->currentUrl() : std::string(); }
  std::shared_ptr<ViewCore> viewCore() const { return core; }
  bool isLoading() const override { return core && core->isLoading(); }

  void close() override {
    if (!core)
      return;
    // Cancels any resource load before detaching the core, then detaches each part so that tasks
    // holding them weakly find nothing to do. devTools is detached but kept, so setZoomFactor
    // still finds an object after close. The null core makes a second close do nothing.
    core->cancelResource();
    core->detach();
    core.reset();
    files->detach();
    files.reset();
    devTools->detach();
  }

 private:
  void navigated() {
    if (core)
      devTools->navigated(core->currentUrl());
  }

  // Null once closed. A pending paint holds it weakly and finds it gone or detached.
  std::shared_ptr<ViewCore> core;
  // The page's file choosers and downloads (SyntheticFiles.h); null once closed.
  std::shared_ptr<SyntheticFiles> files;
  // Its answers come in UI tasks that hold it weakly.
  std::shared_ptr<SyntheticDevTools> devTools;
  int findOrdinal = 0;  // the active match of the find in progress; 0 none
};

// Holds the clipboard its views share; the views themselves belong to the browsers.
class SyntheticEngine : public Engine {
 public:
  const char* name() const override { return "synthetic"; }
  std::unique_ptr<EngineView> createView(ViewHost& host) override {
    // Every view gets the same clipboard pointer, so text copied in one view pastes in another.
    return std::make_unique<SyntheticView>(host, clipboard);
  }
  void shutdown() override {}
  // Cookies live in memory for the runtime's life.
  void visitCookies(const std::string& url, bool includeHttpOnly, CookiesAnswer done) override {
    cookies.visitCookies(url, includeHttpOnly, std::move(done));
  }
  void setCookie(const std::string& url, const CookieData& cookie,
                 std::function<void(bool ok)> done) override {
    cookies.setCookie(url, cookie, std::move(done));
  }
  void deleteCookies(const std::string& url, const std::string& name,
                     std::function<void(int deleted)> done) override {
    cookies.deleteCookies(url, name, std::move(done));
  }

 private:
  std::shared_ptr<std::u16string> clipboard = std::make_shared<std::u16string>();
  MemoryCookieStore cookies;
};

}  // namespace

std::unique_ptr<EngineView> makePopupView(ViewHost& host, std::weak_ptr<ViewCore> openerView,
                                          const std::string& url) {
  // A popup shares its opener's clipboard, as every view of the engine does.
  std::shared_ptr<ViewCore> opener = openerView.lock();
  auto view = std::make_unique<SyntheticView>(
      host, opener ? opener->sharedClipboard() : std::make_shared<std::u16string>());
  std::shared_ptr<ViewCore> core = view->viewCore();
  core->setOpener(std::move(openerView));
  // The host attaches the view after this returns; the page loads once it has.
  std::weak_ptr<ViewCore> weak = core;
  // The load is posted so that it runs after the host attaches the view. The weak pointer and the
  // attached() check mean a popup that was closed or never attached loads nothing. This calls the
  // core directly, so the view's navigated(), and with it Page.frameNavigated, is not reached for
  // this first load.
  postUiTask([weak, url] {
    if (std::shared_ptr<ViewCore> popup = weak.lock()) {
      if (popup->attached())
        popup->navigate(url);
    }
  });
  return view;
}

}  // namespace synthetic

std::unique_ptr<Engine> createSyntheticEngine(const EngineConfig&) {
  // The configuration is not used.
  return std::make_unique<synthetic::SyntheticEngine>();
}

}  // namespace cefstandin
