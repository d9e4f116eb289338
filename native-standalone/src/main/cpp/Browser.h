// The standalone program's browsers: the registry and the host commands that create, drive and
// close them.
#ifndef TAVREL_NATIVE_STANDALONE_BROWSER_H_
#define TAVREL_NATIVE_STANDALONE_BROWSER_H_

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "BrowserClient.h"
#include "MessageChannel.h"
#include "include/cef_base.h"

namespace tavrel {

// Thread safety: the command handlers run on the channel's reader thread, one at a time. The main
// (UI) thread adds popup browsers the host asked for (createPopupClient), so `browsers` is guarded
// by `browsersLock`, never held while CEF is called. markRuntimeStarted is the other operation for
// the main thread.
//
// Commands: "browsercreate" (payload id|bufferFile|bufferSize|url; refused while the id is open)
// and "browserclose" (payload id, which is then free again).
// Each created browser gets nine commands named by a prefix and its id: "browser_ready_",
// "browser_evt-resized_", "browser_evt-mousemove_" (x,y,leave), "browser_evt-mousewheel_"
// (x,y,deltaX,deltaY), "browser_evt-mouseclick_" (x,y,up,clickCount), "browser_reload_" ("t"
// bypasses the cache), "browser_load-url_" (the whole payload), "browser_evt-key_" (a key event,
// see KeyEventPayload.h) and "browser_evt-focus_" ("t" gives the focus, anything else takes it).
// Each of those handlers holds a reference to the browser's client. The page commands and events
// beside them are in PageCommands.h.
class BrowserManager {
 public:
  // Registers "browsercreate" and "browserclose" with `channel`, which is not owned and must
  // outlive the manager.
  explicit BrowserManager(MessageChannel& channel);
  // Unregisters the two commands and releases the registry's references. Browsers still open and
  // their commands are left to CEF's shutdown and the channel.
  virtual ~BrowserManager();

  BrowserManager(const BrowserManager&) = delete;
  BrowserManager& operator=(const BrowserManager&) = delete;

  // Main thread: CEF's initialisation has returned (successfully or not). "browsercreate" waits for
  // this, so CEF is never asked for a browser before it has started.
  void markRuntimeStarted();

  void handleBrowserCreate(const std::string& payload, std::string& result);
  void handleBrowserClose(const std::string& payload, std::string& result);

  // UI thread: the client of a popup's browser, from the host's answer to "browser_onBeforePopup_":
  // made, registered and given its commands as "browsercreate" would, with `subscription` in
  // place before the browser exists. CEF creates the browser itself. Throws (nothing made) for an
  // id in use, a bad subscription or a buffer file that cannot be mapped.
  CefRefPtr<BrowserClient> createPopupClient(const std::string& id, const std::string& bufferFile,
                                             uint32_t bufferSize, const std::string& subscription);

 private:
  void waitForRuntime();
  void registerBrowserCommands(const std::string& id, CefRefPtr<BrowserClient> client);

  MessageChannel* const channel;
  // Guarded by `browsersLock`.
  std::map<std::string, CefRefPtr<BrowserClient>> browsers;
  std::mutex browsersLock;

  // Set once on the main thread, read on the reader thread; guarded by `runtimeLock`.
  bool runtimeStarted = false;
  std::mutex runtimeLock;
  std::condition_variable runtimeCondition;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_BROWSER_H_
