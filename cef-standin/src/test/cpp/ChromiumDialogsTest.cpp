// JavaScript dialogs and leave-page questions of a real page while the host navigates: a dialog
// left waiting does not wedge the browser, and a reload's question says it is one.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChromiumEngineFixture.h"
#include "include/cef_display_handler.h"
#include "include/cef_jsdialog_handler.h"

namespace {

using namespace chromiumtest;

// Holds every dialog's callback unanswered; records titles and resets. UI thread only.
class DialogClient : public RecordingClient, public CefDisplayHandler, public CefJSDialogHandler {
 public:
  std::vector<std::string> titles;
  std::vector<std::string> dialogs;  // "alert <message>" or "leave reload|navigation"
  std::vector<CefRefPtr<CefJSDialogCallback>> waiting;
  int resets = 0;

  // CefClient methods:
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }

  // CefDisplayHandler methods:
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
    titles.push_back(title.ToString());
  }

  // CefJSDialogHandler methods:
  bool OnJSDialog(CefRefPtr<CefBrowser>, const CefString&, JSDialogType,
                  const CefString& message, const CefString&,
                  CefRefPtr<CefJSDialogCallback> callback, bool&) override {
    dialogs.push_back("alert " + message.ToString());
    waiting.push_back(callback);
    return true;
  }
  bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser>, const CefString&, bool isReload,
                            CefRefPtr<CefJSDialogCallback> callback) override {
    dialogs.push_back(std::string("leave ") + (isReload ? "reload" : "navigation"));
    waiting.push_back(callback);
    return true;
  }
  void OnResetDialogState(CefRefPtr<CefBrowser>) override { ++resets; }

  bool titled(const std::string& title) const { return !titles.empty() && titles.back() == title; }
};

class ChromiumDialogsTest : public ChromiumEngineTest {
 protected:
  CefRefPtr<DialogClient> openDialogs(const std::string& url) {
    CefRefPtr<DialogClient> client = new DialogClient();
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(),
                                              nullptr, nullptr));
    EXPECT_TRUE(pumpUntil([&] { return client->sawPrefix("end:") && client->paints > 0; }));
    return client;
  }
};

// The host navigates while an alert waits: the alert is dismissed (the client's dialog state
// reset), the new page loads, and scripts run in it.
TEST_F(ChromiumDialogsTest, ANavigationDismissesAWaitingDialog) {
  CefRefPtr<DialogClient> client = openDialogs(
      writePage("one.html", "<html><head><title>one</title></head><body></body></html>"));
  client->browser->GetMainFrame()->ExecuteJavaScript("alert('wait')", "", 0);
  ASSERT_TRUE(pumpUntil([&] { return client->dialogs.size() == 1; }));
  const int resetsBefore = client->resets;
  client->browser->GetMainFrame()->LoadURL(
      writePage("two.html", "<html><head><title>two</title></head><body></body></html>"));
  EXPECT_TRUE(pumpUntil([&] { return client->titled("two"); }))
      << (client->titles.empty() ? "no title" : client->titles.back());
  EXPECT_GT(client->resets, resetsBefore);
  // The old dialog's answer is too late and changes nothing; the page takes scripts.
  client->waiting[0]->Continue(true, "");
  client->browser->GetMainFrame()->ExecuteJavaScript("document.title = 'after'", "", 0);
  EXPECT_TRUE(pumpUntil([&] { return client->titled("after"); }));
}

// A leave-page question a reload raises says so; answered, the page reloads.
TEST_F(ChromiumDialogsTest, AReloadsLeavePageQuestionSaysItIsAReload) {
  CefRefPtr<DialogClient> client = openDialogs(writePage(
      "leave.html",
      "<html><head><title>leave</title></head><body style='height:500px'><script>"
      "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
      "</script></body></html>"));
  // Chromium asks only on a page the person has interacted with.
  CefMouseEvent at;
  at.x = 20;
  at.y = 20;
  client->browser->GetHost()->SendMouseClickEvent(at, MBT_LEFT, false, 1);
  client->browser->GetHost()->SendMouseClickEvent(at, MBT_LEFT, true, 1);
  pumpFor(std::chrono::milliseconds(300));
  const size_t loads = client->events.size();
  client->browser->Reload();
  ASSERT_TRUE(pumpUntil([&] { return !client->dialogs.empty(); }));
  EXPECT_EQ(client->dialogs[0], "leave reload");
  client->waiting[0]->Continue(true, "");
  EXPECT_TRUE(pumpUntil([&] {
    for (size_t i = loads; i < client->events.size(); ++i)
      if (client->events[i].rfind("end:", 0) == 0)
        return true;
    return false;
  }));
}

}  // namespace
