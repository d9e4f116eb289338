// A DevTools protocol client on Chromium's --remote-debugging-pipe: NUL-terminated JSON messages,
// commands matched to their responses by id, events routed by flat session id.
#ifndef TAVREL_STANDIN_CHROMIUM_DEVTOOLSCONNECTION_H_
#define TAVREL_STANDIN_CHROMIUM_DEVTOOLSCONNECTION_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace cefstandin {

// Thread safety: safe. Commands may be sent from any thread (writes are serialised by `writeLock`);
// responses and events are handed to their callbacks on the connection's reader thread, one at a
// time and in the order they arrived. Callbacks are never called with a lock of this class held.
class DevToolsConnection {
 public:
  // `error` is empty on success and otherwise the protocol's error message (or "disconnected");
  // with a protocol error, `result` is its error dictionary ("code", "message").
  using ResultCallback =
      std::function<void(const nlohmann::json& result, const std::string& error)>;
  using EventHandler = std::function<void(const std::string& method, const nlohmann::json& params)>;

  // The largest message accepted; a longer one is skipped up to its terminator and reported.
  static constexpr size_t kDefaultMaxMessageBytes = size_t{256} << 20;

  // Takes ownership of `fd`: a stream socket whose peer is Chromium's pipe end (reads and writes go
  // through the same descriptor). `onDisconnect` runs once on the reader thread when the peer has
  // closed or the connection failed.
  DevToolsConnection(int fd,
                     std::function<void()> onDisconnect,
                     size_t maxMessageBytes = kDefaultMaxMessageBytes);
  // Closes the connection and joins the reader thread.
  ~DevToolsConnection();

  DevToolsConnection(const DevToolsConnection&) = delete;
  DevToolsConnection& operator=(const DevToolsConnection&) = delete;

  // Starts the reader thread. Called once.
  void start();

  // Sends a command to the browser target (empty `sessionId`) or to a flat session. `callback`
  // (may be empty) gets the result on the reader thread; when the command cannot be sent or the
  // connection ends first it gets the error "disconnected" (on the calling or closing thread).
  // Returns the command's id.
  int send(const std::string& method,
           const nlohmann::json& params,
           const std::string& sessionId = std::string(),
           ResultCallback callback = nullptr);

  // Sends and waits for the response with a bound. Throws std::runtime_error on a protocol error,
  // a disconnect or when `timeout` passes. Must not be called on the reader thread.
  nlohmann::json call(const std::string& method,
                      const nlohmann::json& params,
                      const std::string& sessionId,
                      std::chrono::milliseconds timeout);

  // Routes the events of `sessionId` (empty: events of the browser target) to `handler`; an empty
  // handler removes the route. A handler being removed may still receive the event the reader
  // thread is handing out at that moment. Once closed, the connection keeps no handler.
  void setEventHandler(const std::string& sessionId, EventHandler handler);

  // Shuts the socket down, joins the reader thread (unless called on it), fails the commands
  // still waiting and drops the event handlers (which may hold references to this connection).
  // Idempotent.
  void close();

  // Waits until the reader thread has seen the peer close (or the connection failed) and has run
  // `onDisconnect`.
  bool waitForDisconnect(std::chrono::milliseconds timeout);

  bool isConnected() const;

 private:
  void readLoop();
  void handleMessage(const char* data, size_t size);
  void disconnected();
  void failPending();
  bool writeAll(const std::string& message);

  const int fd;
  const size_t maxMessageBytes;
  std::function<void()> onDisconnect;  // reader thread only
  std::thread reader;

  mutable std::mutex lock;
  std::condition_variable disconnectedSignal;
  // Guarded by `lock`.
  int nextId = 1;
  bool isOpen = true;
  bool peerGone = false;
  std::map<int, ResultCallback> pending;
  std::map<std::string, EventHandler> handlers;

  std::mutex writeLock;  // serialises whole messages on the socket
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_DEVTOOLSCONNECTION_H_
