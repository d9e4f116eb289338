// The resource threads: a page can make any number of loads whose handlers never answer, yet the
// loads share a bounded set of threads, and a load waiting for one is served later, not lost.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "include/cef_request.h"
#include "include/cef_scheme.h"
#include "resource/ResourceLoads.h"

namespace cefstandin {
namespace {

// Handlers that hold their Open until the test lets them go, counting how many wait at once.
struct Gate {
  std::mutex lock;
  std::vector<CefRefPtr<CefCallback>> waiting;  // under `lock`
  std::atomic<int> inOpen{0};
  std::atomic<int> mostInOpen{0};
  std::atomic<int> created{0};
};

class HeldHandler : public CefResourceHandler {
 public:
  explicit HeldHandler(Gate& gate) : gate(gate) {}
  bool Open(CefRefPtr<CefRequest>, bool& handleNow, CefRefPtr<CefCallback> callback) override {
    const int now = ++gate.inOpen;
    for (int most = gate.mostInOpen; now > most && !gate.mostInOpen.compare_exchange_weak(most, now);)
      ;
    handleNow = false;
    std::lock_guard<std::mutex> guard(gate.lock);
    gate.waiting.push_back(callback);
    return true;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override {
    --gate.inOpen;
    response->SetMimeType("text/plain");
    length = 0;
  }
  bool Read(void*, int, int& bytesRead, CefRefPtr<CefResourceReadCallback>) override {
    bytesRead = 0;
    return false;
  }
  void Cancel() override {}

 private:
  Gate& gate;
  IMPLEMENT_REFCOUNTING(HeldHandler);
};

class HeldFactory : public CefSchemeHandlerFactory {
 public:
  explicit HeldFactory(Gate& gate) : gate(gate) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>,
                                       CefRefPtr<CefFrame>,
                                       const CefString&,
                                       CefRefPtr<CefRequest>) override {
    ++gate.created;
    return new HeldHandler(gate);
  }

 private:
  Gate& gate;
  IMPLEMENT_REFCOUNTING(HeldFactory);
};

// Lets the loads held in Open go on; how many there were.
size_t releaseHeld(Gate& gate) {
  std::vector<CefRefPtr<CefCallback>> go;
  {
    std::lock_guard<std::mutex> guard(gate.lock);
    go.swap(gate.waiting);
  }
  for (auto& callback : go)
    callback->Continue();
  return go.size();
}

TEST(ResourceLoadsTest, LoadsBeyondTheThreadBoundWaitAndAllComplete) {
  Gate gate;
  CefRefPtr<HeldFactory> factory = new HeldFactory(gate);
  constexpr int kLoads = 200;
  std::atomic<int> ok{0};
  std::atomic<int> aborted{0};
  std::vector<std::shared_ptr<resources::ResourceLoad>> loads;
  for (int i = 0; i < kLoads; ++i) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("app://held/" + std::to_string(i));
    resources::LoadSink sink;
    sink.head = [](const resources::Head&) {};
    sink.data = [](const char*, size_t) { return true; };
    sink.end = [&](cef_errorcode_t error) { ++(error == ERR_NONE ? ok : aborted); };
    loads.push_back(
        resources::ResourceLoad::start(factory, "app", nullptr, nullptr, request, sink));
  }
  const auto waiting = [&] {
    std::lock_guard<std::mutex> guard(gate.lock);
    return gate.waiting.size();
  };
  ASSERT_TRUE(tavrel::test::waitUntil([&] { return waiting() == resources::kMaxLoadThreads; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // no thread beyond the bound
  EXPECT_EQ(waiting(), resources::kMaxLoadThreads);
  EXPECT_EQ(gate.created.load(), static_cast<int>(resources::kMaxLoadThreads));

  // The last load is canceled while it waits for a thread: it ends aborted, its handler unmade.
  loads.back()->cancel();
  // Letting the held ones go serves the waiting loads in turn.
  size_t released = 0;
  ASSERT_TRUE(tavrel::test::waitUntil([&] {
    released += releaseHeld(gate);
    return ok + aborted == kLoads;
  }));
  EXPECT_EQ(ok.load(), kLoads - 1);
  EXPECT_EQ(aborted.load(), 1);
  EXPECT_EQ(released, static_cast<size_t>(kLoads - 1));
  EXPECT_LE(gate.mostInOpen.load(), static_cast<int>(resources::kMaxLoadThreads));
  resources::finishLoads(5000);
}

// Past kMaxQueuedLoads waiting for a thread, a load fails at once with ERR_INSUFFICIENT_RESOURCES
// without its handler; the ones that waited are still served.
TEST(ResourceLoadsTest, LoadsPastTheQueueBoundFailAtOnce) {
  Gate gate;
  CefRefPtr<HeldFactory> factory = new HeldFactory(gate);
  std::atomic<int> ok{0};
  std::atomic<int> refused{0};
  std::atomic<int> other{0};
  std::vector<std::shared_ptr<resources::ResourceLoad>> loads;
  auto start = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      CefRefPtr<CefRequest> request = CefRequest::Create();
      request->SetURL("app://held/" + std::to_string(loads.size()));
      resources::LoadSink sink;
      sink.head = [](const resources::Head&) {};
      sink.data = [](const char*, size_t) { return true; };
      sink.end = [&](cef_errorcode_t error) {
        ++(error == ERR_NONE ? ok : error == ERR_INSUFFICIENT_RESOURCES ? refused : other);
      };
      loads.push_back(
          resources::ResourceLoad::start(factory, "app", nullptr, nullptr, request, sink));
    }
  };
  const auto waiting = [&] {
    std::lock_guard<std::mutex> guard(gate.lock);
    return gate.waiting.size();
  };
  // Every thread held first, so the queue holds exactly the loads started after.
  start(resources::kMaxLoadThreads);
  ASSERT_TRUE(tavrel::test::waitUntil([&] { return waiting() == resources::kMaxLoadThreads; }));
  start(resources::kMaxQueuedLoads);
  EXPECT_EQ(refused.load(), 0);
  constexpr int kPast = 3;
  start(kPast);
  EXPECT_EQ(refused.load(), kPast);
  EXPECT_EQ(gate.created.load(), static_cast<int>(resources::kMaxLoadThreads));

  const int served = static_cast<int>(resources::kMaxLoadThreads + resources::kMaxQueuedLoads);
  ASSERT_TRUE(tavrel::test::waitUntil([&] {
    releaseHeld(gate);
    return ok == served;
  }));
  EXPECT_EQ(other.load(), 0);
  resources::finishLoads(5000);
}

}  // namespace
}  // namespace cefstandin
