/*
 * BrowserManager turns host commands into browsers. "browsercreate" parses its payload and builds
 * a RenderHandler and a RemoteBrowserEvents joined in a BrowserClient. It then waits until
 * markRuntimeStarted has run, asks CEF for a windowless browser, records the client in `browsers`
 * and registers the command groups keyed by the id. Popups go through createPopupClient, reached
 * from the events' popup factory, so a popup's own popups come back the same way. "browserclose"
 * unregisters those groups, removes the registry entry and closes the browser.
 */
#include "Browser.h"

#include <stdexcept>
#include <vector>

#include "ControlCommands.h"
#include "PdfCommands.h"
#include "CookieCommands.h"
#include "FrameCommands.h"
#include "DragCommands.h"
#include "ImeCommands.h"
#include "KeyEventPayload.h"
#include "MousePayload.h"
#include "PageCommands.h"
#include "RenderHandler.h"
#include "ResourceCommands.h"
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

// The cookie commands get waitForRuntime, so they block until CEF has started, as "browsercreate"
// does. Every lambda here captures `this`, which is why the destructor unregisters them.
BrowserManager::BrowserManager(MessageChannel& channel) : channel(&channel) {
  channel.registerHandler("browsercreate", [this](const std::string& payload, std::string& result) {
    handleBrowserCreate(payload, result);
  });
  channel.registerHandler("browserclose", [this](const std::string& payload, std::string& result) {
    handleBrowserClose(payload, result);
  });
  registerResourceCommands(channel);
  registerCookieCommands(channel, [this] { waitForRuntime(); });
}

// Removes exactly the four groups the constructor added, so no handler is left calling a destroyed
// manager through its captured `this`.
BrowserManager::~BrowserManager() {
  channel->unregisterHandler("browsercreate");
  channel->unregisterHandler("browserclose");
  unregisterResourceCommands(*channel);
  unregisterCookieCommands(*channel);
}

// The flag is set under the lock and the waiters are woken after it is released. A waiter then
// either sees true when it checks, or is already waiting and gets the notification.
void BrowserManager::markRuntimeStarted() {
  {
    std::lock_guard<std::mutex> lock(runtimeLock);
    runtimeStarted = true;
  }
  runtimeCondition.notify_all();
}

// Returns at once when the flag is already set. The predicate form also covers a notify that came
// before the wait and spurious wake-ups.
void BrowserManager::waitForRuntime() {
  std::unique_lock<std::mutex> lock(runtimeLock);
  runtimeCondition.wait(lock, [this] { return runtimeStarted; });
}

void BrowserManager::handleBrowserCreate(const std::string& payload, std::string&) {
  // Every field is read and the buffer mapped before anything is created or registered.
  const std::vector<std::string> fields = splitString(payload, '|');
  // For example, "b1|frame.buf|1048576|about:blank" gives id "b1", a buffer size of 1048576 and
  // the url "about:blank".
  requireFields(fields, 4, "browsercreate");
  const std::string& id = fields[0];
  const std::string& bufferFile = fields[1];
  const uint32_t bufferSize = parseUInt32(fields[2]);
  const std::string& url = fields[3];
  // A second browser under an open id could never be reached or closed again.
  {
    std::lock_guard<std::mutex> lock(browsersLock);
    if (browsers.count(id) != 0)
      throw std::invalid_argument("browser id already in use: " + id);
  }

  // Constructing the handler maps the buffer file, so a file that cannot be mapped throws here,
  // before anything is registered.
  CefRefPtr<RenderHandler> renderHandler(new RenderHandler(*channel, id, bufferFile, bufferSize));
  auto events = std::make_shared<RemoteBrowserEvents>(*channel, id);
  renderHandler->followDirtySubscription(events->dirtySubscription());
  // The factory captures `this`. When the host answers a popup request, the popup's client is
  // built by createPopupClient exactly like this one.
  events->setPopupClientFactory(
      [this](const std::string& popupId, const std::string& file, uint32_t size,
             const std::string& subscription) {
        return createPopupClient(popupId, file, size, subscription);
      });
  CefRefPtr<BrowserClient> client(new BrowserClient(renderHandler, events));

  CefWindowInfo windowInfo;
  // A null parent handle makes the browser windowless, so it paints only through the
  // RenderHandler.
  windowInfo.SetAsWindowless(kNullWindowHandle);
  CefBrowserSettings settings;
  // This runs on the reader thread, so until CEF has started every later command waits behind it.
  // Nothing above this line needs CEF.
  waitForRuntime();
  // Asynchronous; a refused creation leaves the browser registered and never ready.
  CefBrowserHost::CreateBrowser(windowInfo, client, CefString(url), settings, nullptr, nullptr);

  {
    std::lock_guard<std::mutex> lock(browsersLock);
    // The client is recorded only after CreateBrowser has returned, so the id is looked up once
    // more rather than relying on the check above.
    browsers[id] = client;
  }
  // Each call adds handlers named by the id, and handleBrowserClose removes the same groups.
  registerBrowserCommands(id, client);
  registerPageCommands(*channel, id, client, events);
  registerFrameCommands(*channel, id, renderHandler);
  registerMouseCommands(*channel, id, client);
  registerImeCommands(*channel, id, client);
  registerDragCommands(*channel, id, client);
  registerControlCommands(*channel, id, client);
  registerPdfCommands(*channel, id, client);
}

CefRefPtr<BrowserClient> BrowserManager::createPopupClient(const std::string& id,
                                                           const std::string& bufferFile,
                                                           uint32_t bufferSize,
                                                           const std::string& subscription) {
  // The id becomes part of command names, and '|', CR and LF separate fields and lines in the
  // protocol. An empty id would register bare prefixes such as "browser_ready_".
  if (id.empty() || id.find_first_of("|\r\n") != std::string::npos)
    throw std::invalid_argument("bad browser id for a popup: " + id);
  {
    std::lock_guard<std::mutex> lock(browsersLock);
    // An early check, so no buffer is mapped for an id that is already taken.
    if (browsers.count(id) != 0)
      throw std::invalid_argument("browser id already in use: " + id);
  }
  CefRefPtr<RenderHandler> renderHandler(new RenderHandler(*channel, id, bufferFile, bufferSize));
  auto events = std::make_shared<RemoteBrowserEvents>(*channel, id);
  renderHandler->followDirtySubscription(events->dirtySubscription());
  events->subscribe(subscription);
  events->setPopupClientFactory(
      [this](const std::string& popupId, const std::string& file, uint32_t size,
             const std::string& popupSubscription) {
        return createPopupClient(popupId, file, size, popupSubscription);
      });
  CefRefPtr<BrowserClient> client(new BrowserClient(renderHandler, events));
  {
    std::lock_guard<std::mutex> lock(browsersLock);
    // emplace repeats the check together with the insert, because another thread may have taken
    // the id while the lock was released.
    if (!browsers.emplace(id, client).second)
      throw std::invalid_argument("browser id already in use: " + id);
  }
  registerBrowserCommands(id, client);
  registerPageCommands(*channel, id, client, events);
  registerFrameCommands(*channel, id, renderHandler);
  LOG(INFO) << "popup browser " << id << " made for the host";
  registerMouseCommands(*channel, id, client);
  registerImeCommands(*channel, id, client);
  registerDragCommands(*channel, id, client);
  registerControlCommands(*channel, id, client);
  registerPdfCommands(*channel, id, client);
  return client;
}

// Each lambda copies the CefRefPtr, so the client stays alive while its handlers are registered,
// even after the registry entry is erased.
void BrowserManager::registerBrowserCommands(const std::string& id,
                                             CefRefPtr<BrowserClient> client) {
  channel->registerHandler("browser_ready_" + id,
                           [client](const std::string&, std::string& result) {
                             // The answer is the text "true" or "false".
                             result = client->isReady() ? "true" : "false";
                           });
  channel->registerHandler("browser_evt-resized_" + id,
                           [client](const std::string&, std::string&) { client->wasResized(); });
  // The mouse payloads take optional trailing fields (button, modifiers): MousePayload.h.
  channel->registerHandler("browser_evt-mousemove_" + id,
                           [client](const std::string& payload, std::string&) {
                             const MouseMovePayload move = parseMouseMovePayload(payload);
                             client->sendMouseMoveEvent(move.x, move.y, move.mouseLeave,
                                                        move.modifiers);
                           });
  channel->registerHandler("browser_evt-mousewheel_" + id,
                           [client](const std::string& payload, std::string&) {
                             const MouseWheelPayload wheel = parseMouseWheelPayload(payload);
                             client->sendMouseWheelEvent(wheel.x, wheel.y, wheel.deltaX,
                                                         wheel.deltaY, wheel.modifiers);
                           });
  channel->registerHandler("browser_evt-mouseclick_" + id,
                           [client](const std::string& payload, std::string&) {
                             const MouseClickPayload click = parseMouseClickPayload(payload);
                             client->sendMouseClickEvent(click.x, click.y, click.button,
                                                         click.mouseUp, click.clickCount,
                                                         click.modifiers);
                           });
  channel->registerHandler(
      "browser_reload_" + id,
      [client](const std::string& payload, std::string&) { client->reload(parseFlag(payload)); });
  // The whole payload is the URL, so it may contain '|'.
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
  // kBrowserCommandPrefixes must name every command registerBrowserCommands adds. A command added
  // there without its prefix stays registered after the close.
  for (const char* prefix : kBrowserCommandPrefixes)
    channel->unregisterHandler(prefix + id);
  unregisterPageCommands(*channel, id);
  unregisterFrameCommands(*channel, id);
  unregisterMouseCommands(*channel, id);
  unregisterImeCommands(*channel, id);
  unregisterDragCommands(*channel, id);
  unregisterControlCommands(*channel, id);
  unregisterPdfCommands(*channel, id);
  CefRefPtr<BrowserClient> client;
  {
    std::lock_guard<std::mutex> lock(browsersLock);
    auto it = browsers.find(id);
    // An id that is not in the registry throws std::out_of_range.
    if (it == browsers.end())
      throw std::out_of_range("invalid map<K, T> key");
    client = it->second;
    browsers.erase(it);
  }
  // Called outside browsersLock, keeping the rule that the lock is never held while CEF is called.
  // The local reference keeps the client alive after the erase.
  client->closeBrowser();
}

}  // namespace tavrel
