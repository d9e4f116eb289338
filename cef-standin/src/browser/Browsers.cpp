// Browser creation and the registry of open browsers.
#include <atomic>
#include "LogText.h"
#include <exception>
#include <map>
#include <string>

#include "Runtime.h"
#include "browser/BrowserImpl.h"
#include "engine/Engine.h"
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace cefstandin {
namespace {

// Identifiers are unique for the life of the process, across runtime restarts.
std::atomic<int> nextIdentifier{1};

// Open browsers by identifier. UI thread only.
std::map<int, CefRefPtr<BrowserImpl>>& registry() {
  static auto* browsers = new std::map<int, CefRefPtr<BrowserImpl>>();  // lives until exit
  return *browsers;
}

// UI thread: the second half of CreateBrowser.
void createBrowserNow(CefRefPtr<CefClient> client, const std::string& url, int frameRate) {
  Engine* engine = currentEngine();
  if (!engine) {
    LOG(ERROR) << "no rendering engine; the browser for " << logText(url) << " is not created";
    return;
  }
  CefRefPtr<BrowserImpl> browser = new BrowserImpl(nextIdentifier.fetch_add(1), client);
  browser->setInitialFrameRate(frameRate);
  registerBrowser(browser);
  if (CefRefPtr<CefLifeSpanHandler> lifeSpan = client->GetLifeSpanHandler())
    lifeSpan->OnAfterCreated(browser.get());

  std::unique_ptr<EngineView> view;
  try {
    view = engine->createView(*browser);
  } catch (const std::exception& e) {
    LOG(ERROR) << "the " << engine->name() << " engine could not create a page for browser "
               << browser->GetIdentifier() << ": " << e.what();
  }
  if (!view) {
    // Without a page the browser can do nothing: close it, so the client hears OnBeforeClose.
    browser->closeNow();
    return;
  }
  browser->attachView(std::move(view), url);
}

}  // namespace

void registerBrowser(CefRefPtr<BrowserImpl> browser) {
  registry()[browser->GetIdentifier()] = browser;
}

void unregisterBrowser(int identifier) {
  // The entry's reference is dropped after the erase, in case it is the last one.
  CefRefPtr<BrowserImpl> removed;
  auto& browsers = registry();
  auto it = browsers.find(identifier);
  if (it == browsers.end())
    return;
  removed = it->second;
  browsers.erase(it);
}

bool createPopupBrowser(CefRefPtr<CefClient> client, const std::string& url,
                        const ViewHost::PopupViewFactory& adopt) {
  CefRefPtr<BrowserImpl> browser = new BrowserImpl(nextIdentifier.fetch_add(1), client);
  registerBrowser(browser);
  if (CefRefPtr<CefLifeSpanHandler> lifeSpan = client->GetLifeSpanHandler())
    lifeSpan->OnAfterCreated(browser.get());
  std::unique_ptr<EngineView> view;
  try {
    view = adopt(*browser);
  } catch (const std::exception& e) {
    LOG(ERROR) << "no page for popup browser " << browser->GetIdentifier() << ": " << e.what();
  }
  if (!view) {
    browser->closeNow();
    return false;
  }
  browser->attachView(std::move(view), url, false);
  return true;
}

void closeAllBrowsers() {
  // One at a time from the front: a close may run client code, which must not find the registry
  // being iterated.
  while (!registry().empty()) {
    CefRefPtr<BrowserImpl> browser = registry().begin()->second;
    browser->closeNow();
    unregisterBrowser(browser->GetIdentifier());
  }
}

}  // namespace cefstandin

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo,
                                   CefRefPtr<CefClient> client,
                                   const CefString& url,
                                   const CefBrowserSettings& settings,
                                   CefRefPtr<CefDictionaryValue>,
                                   CefRefPtr<CefRequestContext>) {
  if (!client) {
    LOG(ERROR) << "CreateBrowser needs a client";
    return false;
  }
  if (!windowInfo.windowless_rendering_enabled) {
    LOG(ERROR) << "CreateBrowser: only windowless browsers are supported";
    return false;
  }
  const std::string initialUrl = url.ToString();
  const int frameRate = settings.windowless_frame_rate;
  if (!cefstandin::postUiTask([client, initialUrl, frameRate] {
        cefstandin::createBrowserNow(client, initialUrl, frameRate);
      })) {
    LOG(ERROR) << "CreateBrowser: the runtime is not running";
    return false;
  }
  return true;
}
