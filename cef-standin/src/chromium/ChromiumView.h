// The EngineView a browser holds on the chromium engine: forwards to its page.
#ifndef TAVREL_STANDIN_CHROMIUM_CHROMIUMVIEW_H_
#define TAVREL_STANDIN_CHROMIUM_CHROMIUMVIEW_H_

#include <memory>
#include <string>

#include "chromium/ChromiumPage.h"
#include "engine/Engine.h"

namespace cefstandin {

// Owned by the browser; every call on the UI thread.
class ChromiumView : public EngineView {
 public:
  // Every method dereferences `page`, so the page passed in must not be null; it is never replaced
  // afterwards.
  explicit ChromiumView(std::shared_ptr<ChromiumPage> page) : page(std::move(page)) {}
  // Dropping the view ends the page, even when other holders of the shared pointer keep the page
  // object alive.
  ~ChromiumView() override { page->close(); }

  // The view keeps no state of its own; every query below, such as url() and canGoBack(), reads
  // the page's.
  void navigate(const std::string& url) override { page->navigate(url); }
  void reload(bool ignoreCache) override { page->reload(ignoreCache); }
  void resized() override { page->resized(); }
  void invalidate() override { page->invalidate(); }
  // Coordinates, modifier bits and mouse-leave pass through untouched; any conversion happens in
  // the page.
  void mouseMove(int x, int y, uint32_t modifiers, bool mouseLeave) override {
    page->mouseMove(x, y, modifiers, mouseLeave);
  }
  void mouseClick(int x,
                  int y,
                  uint32_t modifiers,
                  cef_mouse_button_type_t button,
                  bool mouseUp,
                  int clickCount) override {
    page->mouseClick(x, y, modifiers, button, mouseUp, clickCount);
  }
  void mouseWheel(int x, int y, uint32_t modifiers, int deltaX, int deltaY) override {
    page->mouseWheel(x, y, modifiers, deltaX, deltaY);
  }
  void keyEvent(const CefKeyEvent& event) override { page->keyEvent(event); }
  void setFocus(bool focus) override { page->setFocus(focus); }
  void imeSetComposition(const std::string& text,
                         uint32_t selectionFrom,
                         uint32_t selectionTo,
                         bool hasReplacement,
                         uint32_t replacementFrom,
                         uint32_t replacementTo) override {
    page->imeSetComposition(text, selectionFrom, selectionTo, hasReplacement, replacementFrom,
                            replacementTo);
  }
  void imeCommitText(const std::string& text) override { page->imeCommitText(text); }
  void imeFinishComposingText(bool keepSelection) override {
    page->imeFinishComposingText(keepSelection);
  }
  void imeCancelComposition() override { page->imeCancelComposition(); }
  void dragTargetEnter(const DragPayload& data,
                       int x,
                       int y,
                       uint32_t modifiers,
                       uint32_t allowedOps) override {
    page->dragTargetEnter(data, x, y, modifiers, allowedOps);
  }
  void dragTargetOver(int x, int y, uint32_t modifiers, uint32_t allowedOps) override {
    page->dragTargetOver(x, y, modifiers, allowedOps);
  }
  void dragTargetLeave() override { page->dragTargetLeave(); }
  void dragTargetDrop(int x, int y, uint32_t modifiers) override {
    page->dragTargetDrop(x, y, modifiers);
  }
  void dragSourceEndedAt(int x, int y, uint32_t operation) override {
    page->dragSourceEndedAt(x, y, operation);
  }
  void dragSourceSystemDragEnded() override { page->dragSourceSystemDragEnded(); }
  void goBack() override { page->goBack(); }
  void goForward() override { page->goForward(); }
  // const only on the view: `page` is a const pointer to a non-const page, so any page method can
  // be called here.
  bool canGoBack() const override { return page->canGoBack(); }
  bool canGoForward() const override { return page->canGoForward(); }
  void stopLoad() override { page->stopLoad(); }
  void executeJavaScript(const std::string& code,
                         const std::string& scriptUrl,
                         int startLine) override {
    page->executeJavaScript(code, scriptUrl, startLine);
  }
  void editCommand(EditCommand command) override { page->editCommand(command); }
  void copyText(const std::string& text) override { page->copyText(text); }
  // Reads the page's currentUrl() under the EngineView name.
  std::string url() const override { return page->currentUrl(); }
  bool isLoading() const override { return page->isLoading(); }
  // After close(), the destructor calls page->close() a second time.
  void close() override { page->close(); }
  void messageToPage(CefRefPtr<CefProcessMessage> message) override {
    page->messageToPage(message);
  }
  void setZoomFactor(double factor) override { page->setZoomFactor(factor); }
  // The ViewHost argument is not passed on; the page's find() takes only the search options.
  void find(const std::string& text, bool forward, bool matchCase, bool findNext,
            ViewHost&) override {
    page->find(text, forward, matchCase, findNext);
  }
  void stopFind(bool clearSelection) override { page->stopFind(clearSelection); }
  void setHidden(bool hidden) override { page->setHidden(hidden); }
  void setFrameRate(int framesPerSecond) override { page->setFrameRate(framesPerSecond); }
  void setAudioMuted(bool muted) override { page->setAudioMuted(muted); }
  // `done` is moved to the page; this view never calls it.
  void printToPdf(const std::string& path, const CefPdfPrintSettings& settings,
                  PdfDone done) override {
    page->printToPdf(path, settings, std::move(done));
  }
  // Returns true on every call after handing id, method and JSON parameters to the page; the
  // return value carries no result of the call.
  bool devToolsCall(int id, const std::string& method, const std::string& paramsJson) override {
    page->devToolsCall(id, method, paramsJson);
    return true;
  }

 private:
  // const: one view keeps one page for its whole life.
  const std::shared_ptr<ChromiumPage> page;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_CHROMIUMVIEW_H_
