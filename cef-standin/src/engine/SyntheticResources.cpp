// The synthetic page's loads through the application's scheme handlers (see SyntheticEngine.h,
// "Resources").
#include <cstdio>
#include <memory>
#include <string>

#include "Runtime.h"
#include "engine/SyntheticEngine.h"
#include "engine/SyntheticView.h"
#include "include/cef_request.h"

namespace cefstandin {
namespace synthetic {

namespace {

// Written on the load's thread, read by the UI task it posts at the end.
struct Tally {
  int status = 0;
  std::string mimeType;
  uint64_t bytes = 0;
  // The hash is seeded here and folded byte by byte in sink.data, and the end task shows it as
  // eight hex digits.
  uint32_t hash = 0x811C9DC5u;
};

}  // namespace

bool ViewCore::loadResource(cef_transition_type_t transition, const std::string& loadUrl) {
  std::string scheme;
  CefRefPtr<CefSchemeHandlerFactory> factory = resources::factoryFor(loadUrl, scheme);
  // False leaves the load to the caller when no registered factory serves the url's scheme.
  if (!factory)
    return false;
  host->loadStart(transition);
  // loadStart can detach the host. The load still counts as taken, so the method returns true
  // without starting it.
  if (!host)
    return true;
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(CefString(loadUrl));
  request->SetMethod(CefString("GET"));
  // One Tally is shared by the three sink callbacks and the end task, while the view is held only
  // weakly so a running load does not keep it alive.
  auto tally = std::make_shared<Tally>();
  std::weak_ptr<ViewCore> weak = shared_from_this();
  // The document id is captured so that a load ending after navigation to another document changes
  // nothing.
  const int document = documentId;
  resources::LoadSink sink;
  sink.head = [tally](const resources::Head& head) {
    tally->status = head.status;
    tally->mimeType = head.mimeType;
  };
  sink.data = [tally](const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      tally->hash ^= static_cast<unsigned char>(data[i]);
      tally->hash *= 0x01000193u;
    }
    tally->bytes += size;
    return true;
  };
  sink.end = [weak, document, tally, loadUrl](cef_errorcode_t error) {
    postUiTask([weak, document, tally, loadUrl, error] {
      std::shared_ptr<ViewCore> core = weak.lock();
      if (!core || !core->host || core->documentId != document)
        return;
      core->resourceLoad.reset();
      char hash[16];
      std::snprintf(hash, sizeof(hash), "%08x", tally->hash);
      if (error == ERR_NONE) {
        core->loadResult = tally->status;
        core->host->titleChange("resource " + std::to_string(tally->status) + " " +
                                tally->mimeType + " " + std::to_string(tally->bytes) + " " + hash);
        // The host is checked again because titleChange may have detached it.
        if (core->host)
          core->host->loadEnd(tally->status);
      } else {
        core->loadResult = error;
        core->host->loadError(error, "net::ERR_FAILED", loadUrl);
      }
      core->loading = false;
      if (core->host)
        core->host->loadingStateChange(false);
      core->requestPaint();
    });
  };
  // The handle is kept so cancelResource can stop the load, and the end task resets it once the
  // load finishes.
  resourceLoad = resources::ResourceLoad::start(factory, scheme, host->cefBrowser(),
                                                host->cefMainFrame(), request, sink);
  return true;
}

void ViewCore::cancelResource() {
  if (resourceLoad) {
    resourceLoad->cancel();
    resourceLoad.reset();
  }
}

}  // namespace synthetic
}  // namespace cefstandin
