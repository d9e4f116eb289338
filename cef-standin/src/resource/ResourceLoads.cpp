#include "resource/ResourceLoads.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <mutex>
#include <thread>

#include "include/base/cef_logging.h"
#include "include/cef_response.h"

namespace cefstandin {
namespace resources {

namespace {

std::mutex registryLock;
std::atomic<uint64_t> generation{0};

// The loads whose threads run, guarded by `loadsLock`; `loadsDone` is told when one ends.
std::mutex loadsLock;
std::condition_variable loadsDone;
std::vector<std::weak_ptr<ResourceLoad>>& runningLoads() {
  static auto* loads = new std::vector<std::weak_ptr<ResourceLoad>>();
  return *loads;
}
int runningCount = 0;
std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>>& registry() {
  static auto* factories =
      new std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>>();
  return *factories;
}

// The resource threads: at most kMaxLoadThreads, made as loads need them and ended after a while
// idle. A load that finds every thread busy (handlers waiting on their hosts) waits in `queued`
// for one, in order, up to kMaxQueuedLoads; past that it fails at once, as Chromium fails the
// requests of a renderer that has too many outstanding. Thread safety: all under `poolLock`.
constexpr auto kIdleThreadLife = std::chrono::seconds(5);
// Never destroyed: the detached resource threads may still wait on them while the process exits.
std::mutex& poolLock = *new std::mutex();
std::condition_variable& poolWork = *new std::condition_variable();
std::deque<std::function<void()>>& queued() {
  static auto* tasks = new std::deque<std::function<void()>>();
  return *tasks;
}
size_t poolThreads = 0;
size_t idleThreads = 0;

void poolWorker() {
  std::unique_lock<std::mutex> guard(poolLock);
  for (;;) {
    ++idleThreads;
    const bool woken =
        poolWork.wait_for(guard, kIdleThreadLife, [] { return !queued().empty(); });
    --idleThreads;
    if (!woken) {
      --poolThreads;
      return;
    }
    std::function<void()> task = std::move(queued().front());
    queued().pop_front();
    guard.unlock();
    task();
    task = nullptr;
    guard.lock();
  }
}

uint64_t refusedLoads = 0;
// Thread starts the system refused, counted for the same thinned-out log line.
uint64_t refusedThreads = 0;

enum class Queued { kYes, kNoThread, kFull };

// Queues `task` for a resource thread, making one when none is idle and the bound allows. Else
// (and `task` dropped) when no thread exists and none can be made, or when kMaxQueuedLoads wait
// already: the caller fails the load.
Queued runOnResourceThread(std::function<void()> task) {
  std::lock_guard<std::mutex> guard(poolLock);
  if (queued().size() >= kMaxQueuedLoads) {
    // Logged at the first refusal and at every doubling, so a page cannot flood the log.
    ++refusedLoads;
    if ((refusedLoads & (refusedLoads - 1)) == 0)
      LOG(WARNING) << "resource load refused: " << kMaxQueuedLoads << " loads wait already ("
                   << refusedLoads << " refused so far)";
    return Queued::kFull;
  }
  queued().push_back(std::move(task));
  if (idleThreads >= queued().size() || poolThreads >= kMaxLoadThreads) {
    poolWork.notify_one();
    return Queued::kYes;
  }
  try {
    std::thread(poolWorker).detach();
    ++poolThreads;
  } catch (const std::system_error& e) {
    // The system refuses threads (a pids limit): the loads wait for the threads there are. Each
    // queued load asks again, so this too is logged at the first refusal and at every doubling.
    ++refusedThreads;
    if ((refusedThreads & (refusedThreads - 1)) == 0)
      LOG(WARNING) << "resource thread not started: " << e.what() << " (" << poolThreads
                   << " running, " << refusedThreads << " refused so far)";
    if (poolThreads == 0) {
      queued().pop_back();
      return Queued::kNoThread;
    }
  }
  poolWork.notify_one();
  return Queued::kYes;
}

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Scheme and host of `url` (lower case); false when it has no "scheme:".
bool splitUrl(const std::string& url, std::string& scheme, std::string& host) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0)
    return false;
  scheme = lower(url.substr(0, colon));
  host.clear();
  if (url.compare(colon + 1, 2, "//") == 0) {
    size_t start = colon + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
      authority = authority.substr(at + 1);
    const size_t port = authority.rfind(':');
    if (port != std::string::npos && authority.find(']') == std::string::npos)
      authority = authority.substr(0, port);
    host = lower(authority);
  }
  return true;
}

// Waits for a callback's Continue (or Cancel, or the load's cancel).
class Waiter {
 public:
  void signal(int value) {
    std::lock_guard<std::mutex> guard(lock);
    if (done)
      return;
    done = true;
    result = value;
    changed.notify_all();
  }
  // The value given, or `onCancel` once `canceled` holds.
  int wait(const std::atomic<bool>& canceled, int onCancel) {
    std::unique_lock<std::mutex> guard(lock);
    while (!done) {
      if (canceled.load())
        return onCancel;
      changed.wait_for(guard, std::chrono::milliseconds(20));
    }
    done = false;
    return result;
  }

 private:
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  int result = 0;
};

class OpenCallback : public CefCallback {
 public:
  explicit OpenCallback(std::shared_ptr<Waiter> waiter) : waiter(std::move(waiter)) {}
  void Continue() override { waiter->signal(1); }
  void Cancel() override { waiter->signal(0); }

 private:
  std::shared_ptr<Waiter> waiter;
  IMPLEMENT_REFCOUNTING(OpenCallback);
};

class ReadCallback : public CefResourceReadCallback {
 public:
  explicit ReadCallback(std::shared_ptr<Waiter> waiter) : waiter(std::move(waiter)) {}
  void Continue(int bytesRead) override { waiter->signal(bytesRead); }

 private:
  std::shared_ptr<Waiter> waiter;
  IMPLEMENT_REFCOUNTING(ReadCallback);
};

}  // namespace

std::vector<std::pair<std::string, std::string>> registeredPatterns() {
  std::lock_guard<std::mutex> guard(registryLock);
  std::vector<std::pair<std::string, std::string>> patterns;
  for (const auto& entry : registry())
    patterns.push_back(entry.first);
  return patterns;
}

CefRefPtr<CefSchemeHandlerFactory> factoryFor(const std::string& url, std::string& scheme) {
  std::string host;
  if (!splitUrl(url, scheme, host))
    return nullptr;
  std::lock_guard<std::mutex> guard(registryLock);
  auto it = registry().find({scheme, host});
  if (it == registry().end())
    it = registry().find({scheme, std::string()});
  return it == registry().end() ? nullptr : it->second;
}

uint64_t registryGeneration() {
  return generation.load();
}

void finishLoads(int timeoutMillis) {
  std::vector<std::shared_ptr<ResourceLoad>> loads;
  {
    std::lock_guard<std::mutex> guard(loadsLock);
    for (const auto& weak : runningLoads()) {
      if (auto load = weak.lock())
        loads.push_back(load);
    }
  }
  for (const auto& load : loads)
    load->cancel();
  loads.clear();
  std::unique_lock<std::mutex> guard(loadsLock);
  if (!loadsDone.wait_for(guard, std::chrono::milliseconds(timeoutMillis),
                          [] { return runningCount == 0; }))
    LOG(WARNING) << runningCount << " resource loads still running at shutdown";
}

void clearFactories() {
  std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> gone;
  {
    std::lock_guard<std::mutex> guard(registryLock);
    gone.swap(registry());
  }
}

std::shared_ptr<ResourceLoad> ResourceLoad::start(CefRefPtr<CefSchemeHandlerFactory> factory,
                                                  const std::string& scheme,
                                                  CefRefPtr<CefBrowser> browser,
                                                  CefRefPtr<CefFrame> frame,
                                                  CefRefPtr<CefRequest> request,
                                                  LoadSink sink,
                                                  size_t pieceBytes) {
  std::shared_ptr<ResourceLoad> load(new ResourceLoad());
  load->sink = std::move(sink);
  {
    std::lock_guard<std::mutex> guard(loadsLock);
    auto& loads = runningLoads();
    loads.erase(std::remove_if(loads.begin(), loads.end(),
                               [](const std::weak_ptr<ResourceLoad>& w) { return w.expired(); }),
                loads.end());
    loads.push_back(load);
    ++runningCount;
  }
  const Queued queuedLoad = runOnResourceThread([load, factory, scheme, browser, frame, request,
                                               pieceBytes]() mutable {
    load->run(factory, scheme, browser, frame, request, pieceBytes);
    // Everything the load held goes before it counts as ended.
    factory = nullptr;
    browser = nullptr;
    frame = nullptr;
    request = nullptr;
    {
      std::lock_guard<std::mutex> guard(load->handlerLock);
      load->handler = nullptr;
    }
    load->sink = LoadSink();
    std::lock_guard<std::mutex> guard(loadsLock);
    --runningCount;
    loadsDone.notify_all();
  });
  if (queuedLoad != Queued::kYes) {
    if (queuedLoad == Queued::kNoThread)
      LOG(ERROR) << "resource load failed: no resource thread could be started";
    load->sink.end(queuedLoad == Queued::kFull ? ERR_INSUFFICIENT_RESOURCES : ERR_FAILED);
    load->sink = LoadSink();
    std::lock_guard<std::mutex> guard(loadsLock);
    --runningCount;
    loadsDone.notify_all();
  }
  return load;
}

void ResourceLoad::cancel() {
  canceledFlag = true;
  CefRefPtr<CefResourceHandler> current;
  {
    std::lock_guard<std::mutex> guard(handlerLock);
    current = handler;
  }
  if (current && !cancelTold.exchange(true))
    current->Cancel();
}

void ResourceLoad::run(CefRefPtr<CefSchemeHandlerFactory> factory,
                       const std::string& scheme,
                       CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefFrame> frame,
                       CefRefPtr<CefRequest> request,
                       size_t pieceBytes) {
  if (canceledFlag.load()) {  // canceled while it waited for a resource thread
    sink.end(ERR_ABORTED);
    return;
  }
  CefRefPtr<CefResourceHandler> made = factory->Create(browser, frame, scheme, request);
  if (!made) {
    sink.end(ERR_FAILED);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(handlerLock);
    handler = made;
  }
  auto ended = [&](cef_errorcode_t error) {
    if (error == ERR_ABORTED && !cancelTold.exchange(true))
      made->Cancel();
    sink.end(error);
  };
  if (canceledFlag.load()) {
    ended(ERR_ABORTED);
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  bool handleNow = false;
  const bool opened = made->Open(request, handleNow, new OpenCallback(waiter));
  if (!opened && handleNow) {
    ended(ERR_FAILED);
    return;
  }
  if (opened && !handleNow && waiter->wait(canceledFlag, -1) != 1) {
    ended(canceledFlag.load() ? ERR_ABORTED : ERR_FAILED);
    return;
  }
  CefRefPtr<CefResponse> response = CefResponse::Create();
  response->SetStatus(200);
  int64_t length = -1;
  CefString redirect;
  made->GetResponseHeaders(response, length, redirect);
  Head head;
  head.status = response->GetStatus();
  head.statusText = response->GetStatusText().ToString();
  head.mimeType = response->GetMimeType().ToString();
  CefResponse::HeaderMap headers;
  response->GetHeaderMap(headers);
  for (const auto& h : headers)
    head.headers.emplace(h.first.ToString(), h.second.ToString());
  head.length = length;
  head.redirectUrl = redirect.ToString();
  if (response->GetError() != ERR_NONE) {
    ended(response->GetError());
    return;
  }
  sink.head(head);
  std::vector<char> buffer(pieceBytes);
  int64_t total = 0;
  while (length < 0 || total < length) {
    if (canceledFlag.load()) {
      ended(ERR_ABORTED);
      return;
    }
    int want = static_cast<int>(pieceBytes);
    if (length >= 0)
      want = static_cast<int>(std::min<int64_t>(want, length - total));
    int got = 0;
    const bool more = made->Read(buffer.data(), want, got, new ReadCallback(waiter));
    if (more && got == 0)
      got = waiter->wait(canceledFlag, ERR_ABORTED);
    if (got < 0) {
      ended(static_cast<cef_errorcode_t>(got == ERR_ABORTED ? ERR_ABORTED : got));
      return;
    }
    if (got == 0)
      break;  // the end
    total += got;
    if (!sink.data(buffer.data(), static_cast<size_t>(got))) {
      ended(ERR_ABORTED);
      return;
    }
  }
  sink.end(ERR_NONE);
}

}  // namespace resources
}  // namespace cefstandin

bool CefRegisterSchemeHandlerFactory(const CefString& schemeName,
                                     const CefString& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  const std::pair<std::string, std::string> key(
      cefstandin::resources::lower(schemeName.ToString()),
      cefstandin::resources::lower(domainName.ToString()));
  if (key.first.empty())
    return false;
  CefRefPtr<CefSchemeHandlerFactory> replaced;
  std::lock_guard<std::mutex> guard(cefstandin::resources::registryLock);
  auto& factories = cefstandin::resources::registry();
  if (factory)
    factories[key] = factory;
  else
    factories.erase(key);
  ++cefstandin::resources::generation;
  return true;
}

bool CefClearSchemeHandlerFactories() {
  cefstandin::resources::clearFactories();
  return true;
}
