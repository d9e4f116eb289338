// The chromium engine's cookie store: the Storage domain of the browser target (the default
// browser context every page lives in). Answers go to the UI thread.
#ifndef TAVREL_STANDIN_CHROMIUM_ENGINECOOKIES_H_
#define TAVREL_STANDIN_CHROMIUM_ENGINECOOKIES_H_

#include <memory>
#include <string>

#include "chromium/DevToolsConnection.h"
#include "engine/Engine.h"

namespace cefstandin {

// CookieStore over `connection` (null while Chromium restarts or after it failed: empty answers).
// Visits read Storage.getCookies and filter by the URL's rules here; setting is
// Storage.setCookies; deleting sets the doomed cookies again already expired, which removes them.
class ChromiumCookies : public CookieStore {
 public:
  explicit ChromiumCookies(std::function<std::shared_ptr<DevToolsConnection>()> connection)
      : connection(std::move(connection)) {}

  void visitCookies(const std::string& url, bool includeHttpOnly, CookiesAnswer done) override;
  void setCookie(const std::string& url, const CookieData& cookie,
                 std::function<void(bool ok)> done) override;
  void deleteCookies(const std::string& url, const std::string& name,
                     std::function<void(int deleted)> done) override;

 private:
  const std::function<std::shared_ptr<DevToolsConnection>()> connection;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_ENGINECOOKIES_H_
