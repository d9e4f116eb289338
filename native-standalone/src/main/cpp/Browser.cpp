#include "Browser.h"

#include <stdexcept>
#include <vector>

#include "ImeCommands.h"
#include "KeyEventPayload.h"
#include "PageCommands.h"
#include "RenderHandler.h"
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"

namespace tavrel {

namespace {

// The per-browser commands, in the order they are registered and unregistered.
const char* const kBrowserCommandPrefixes[] = {
    "browser_ready_",          "browser_evt-resized_",    "browser_evt-mousemove_",
    "browser_evt-mousewheel_", "browser_evt-mouseclick_", "browser_reload_",
    "browser_load-url_",       "browser_evt-key_",        "browser_evt-focus_",
};

}  // namespace

BrowserManager::BrowserManager(MessageChannel& channel) : channel(&channel) {
  channel.registerHandler("browsercreate", [this](const std::string& payload, std::string& result) {
    handleBrowserCreate(payload, result);
  });
  channel.registerHandler("browserclose", [this](const std::string& payload, std::string& result) {
    handleBrowserClose(payload, result);
  });
}

BrowserManager::~BrowserManager() {
  channel->unregisterHandler("browsercreate");
  channel->unregisterHandler("browserclose");
}

void BrowserManager::markRuntimeStarted() {
  {
    std::lock_guard<std::mutex> lock(runtimeLock);
    runtimeStarted = true;
  }
  runtimeCondition.notify_all();
}

void BrowserManager::waitForRuntime() {
  std::unique_lock<std::mutex> lock(runtimeLock);
  runtimeCondition.wait(lock, [this] { return runtimeStarted; });
}

void BrowserManager::handleBrowserCreate(const std::string& payload, std::string&) {
  // Every field is read and the buffer mapped before anything is created or registered.
  const std::vector<std::string> fields = splitString(payload, '|');
  requireFields(fields, 4, "browsercreate");
  const std::string& id = fields[0];
  const std::string& bufferFile = fields[1];
  const uint32_t bufferSize = parseUInt32(fields[2]);
  const std::string& url = fields[3];
  // A second browser under an open id could never be reached or closed again.
  if (browsers.count(id) != 0)
    throw std::invalid_argument("browser id already in use: " + id);

  CefRefPtr<RenderHandler> renderHandler(new RenderHandler(*channel, id, bufferFile, bufferSize));
  auto events = std::make_shared<RemoteBrowserEvents>(*channel, id);
  CefRefPtr<BrowserClient> client(new BrowserClient(renderHandler, events));

  CefWindowInfo windowInfo;
  windowInfo.SetAsWindowless(kNullWindowHandle);
  CefBrowserSettings settings;
  waitForRuntime();
  // Asynchronous; a refused creation leaves the browser registered and never ready.
  CefBrowserHost::CreateBrowser(windowInfo, client, CefString(url), settings, nullptr, nullptr);

  browsers[id] = client;
  registerBrowserCommands(id, client);
  registerPageCommands(*channel, id, client, events);
  registerImeCommands(*channel, id, client);
}

void BrowserManager::registerBrowserCommands(const std::string& id,
                                             CefRefPtr<BrowserClient> client) {
  channel->registerHandler("browser_ready_" + id,
                           [client](const std::string&, std::string& result) {
                             result = client->isReady() ? "true" : "false";
                           });
  channel->registerHandler("browser_evt-resized_" + id,
                           [client](const std::string&, std::string&) { client->wasResized(); });
  channel->registerHandler("browser_evt-mousemove_" + id,
                           [client](const std::string& payload, std::string&) {
                             const std::vector<std::string> fields = splitString(payload, ',');
                             requireFields(fields, 3, "mouse move");
                             const bool leave = parseFlag(fields[2]);
                             const int y = parseInt(fields[1]);
                             const int x = parseInt(fields[0]);
                             client->sendMouseMoveEvent(x, y, leave);
                           });
  channel->registerHandler("browser_evt-mousewheel_" + id,
                           [client](const std::string& payload, std::string&) {
                             const std::vector<std::string> fields = splitString(payload, ',');
                             requireFields(fields, 4, "mouse wheel");
                             const int deltaY = parseInt(fields[3]);
                             const int deltaX = parseInt(fields[2]);
                             const int y = parseInt(fields[1]);
                             const int x = parseInt(fields[0]);
                             client->sendMouseWheelEvent(x, y, deltaX, deltaY);
                           });
  channel->registerHandler("browser_evt-mouseclick_" + id,
                           [client](const std::string& payload, std::string&) {
                             const std::vector<std::string> fields = splitString(payload, ',');
                             requireFields(fields, 4, "mouse click");
                             const int clickCount = parseInt(fields[3]);
                             const bool up = parseFlag(fields[2]);
                             const int y = parseInt(fields[1]);
                             const int x = parseInt(fields[0]);
                             client->sendMouseClickEvent(x, y, up, clickCount);
                           });
  channel->registerHandler(
      "browser_reload_" + id,
      [client](const std::string& payload, std::string&) { client->reload(parseFlag(payload)); });
  channel->registerHandler(
      "browser_load-url_" + id,
      [client](const std::string& payload, std::string&) { client->loadURL(CefString(payload)); });
  channel->registerHandler("browser_evt-key_" + id,
                           [client](const std::string& payload, std::string&) {
                             client->sendKeyEvent(parseKeyEventPayload(payload));
                           });
  channel->registerHandler(
      "browser_evt-focus_" + id,
      [client](const std::string& payload, std::string&) { client->setFocus(parseFlag(payload)); });
}

void BrowserManager::handleBrowserClose(const std::string& payload, std::string&) {
  const std::string& id = payload;
  for (const char* prefix : kBrowserCommandPrefixes)
    channel->unregisterHandler(prefix + id);
  unregisterPageCommands(*channel, id);
  unregisterImeCommands(*channel, id);
  auto it = browsers.find(id);
  if (it == browsers.end())
    throw std::out_of_range("invalid map<K, T> key");
  CefRefPtr<BrowserClient> client = it->second;
  client->closeBrowser();
  browsers.erase(it);
}

}  // namespace tavrel
