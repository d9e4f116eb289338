// The standalone program's line protocol with its host over a pair of streams (standard input and
// output by default): requests and responses in both directions, and the payload value rules.
#ifndef TAVREL_NATIVE_STANDALONE_MESSAGECHANNEL_H_
#define TAVREL_NATIVE_STANDALONE_MESSAGECHANNEL_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <iosfwd>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel {

// A command handler: reads `payload`, leaves the body of the success response in `result` (empty on
// entry). Failing means throwing: std::out_of_range (a number outside its type included) is
// answered as an unknown command, any other failure as an error response carrying its message.
using MessageHandler = std::function<void(const std::string& payload, std::string& result)>;

// Pieces of `text` between occurrences of `separator`, as repeated std::getline reads them:
// adjacent separators give an empty piece, a trailing separator gives no trailing empty piece, an
// empty text gives no piece.
std::vector<std::string> splitString(const std::string& text, char separator);

// Payload value rules. Integers are base 10, leading white space skipped, trailing text ignored
// ("40px" is 40). Text without a leading number throws std::invalid_argument ("invalid stoi
// argument"), a number outside the type std::out_of_range ("stoi argument out of range"), which the
// channel answers like an unknown command, as hosts expect; likewise "stoul" and "stof" in the
// messages of the other two. An unsigned field takes no sign: "-1" is out of range, "+1" invalid.
int parseInt(const std::string& text);
uint32_t parseUInt32(const std::string& text);
float parseFloat(const std::string& text);
// True only for exactly "t".
bool parseFlag(const std::string& text);

// Throws std::invalid_argument unless `fields` has at least `count` pieces, so short payloads and
// bodies are rejected before any field is read. `what` names the thing being read.
void requireFields(const std::vector<std::string>& fields, size_t count, const char* what);

// Thread safety: safe. The registry is guarded by `handlersLock`, outgoing requests by
// `pendingLock`, each written line by `writeLock`. readLoop runs on one thread (the reader thread),
// which is the only reader of `input`; any thread may send requests and (un)register handlers, also
// from inside a running handler.
//
// Input is read one whole line at a time: a line ends at a newline, loses one carriage return
// before it, and is then split into its fields, so a malformed line never reaches into the next.
// A line longer than `maxLineBytes` is refused and the rest of it skipped without being stored.
class MessageChannel {
 public:
  // Longest input line read by default, newline excluded: a URL or script longer than this is
  // refused.
  static constexpr size_t kMaxLineBytes = size_t{1} << 20;

  // Binds to std::cin and std::cout; diagnostics go to std::cerr.
  MessageChannel();
  // The streams are not owned and must outlive the channel.
  MessageChannel(std::istream& input,
                 std::ostream& output,
                 std::ostream& diagnostics,
                 size_t maxLineBytes = kMaxLineBytes);
  // Requests still pending fail with a broken promise.
  ~MessageChannel();

  MessageChannel(const MessageChannel&) = delete;
  MessageChannel& operator=(const MessageChannel&) = delete;

  // Stores `handler` under `command`, replacing any handler of that name.
  void registerHandler(const std::string& command, MessageHandler handler);
  // Removes the handler of `command`, if any.
  void unregisterHandler(const std::string& command);

  // Writes one request line and returns the future of its answer: the body of a success response,
  // std::runtime_error with the host's text for an error response. Once the reader loop has ended
  // no answer can arrive, so the future then fails at once (std::runtime_error) and nothing is
  // written. `command` must hold neither "|" nor a newline, `payload` no newline.
  std::future<std::string> sendRequest(const std::string& command, const std::string& payload);
  // sendRequest and the wait for its answer, at most `limit`: past it the request is forgotten (a
  // late answer is reported as one of an unknown id) and std::runtime_error says which command went
  // unanswered for how long. For waits on the host that must end even when the host never answers.
  std::string requestWithin(const std::string& command,
                            const std::string& payload,
                            std::chrono::milliseconds limit);

  // Reads and dispatches input until a request for "exit" or the end of input. On return every
  // request still waiting for its answer fails. Called once, on the reader thread.
  //
  // Malformed lines are reported on the diagnostics stream: a request without "|" after its id is
  // answered with an error (">!" id "|" message), a response without it fails the waiting request
  // of that id, and a line over the limit is answered (request) or fails its request (response)
  // when its id was read.
  void readLoop();

 private:
  enum class LineStatus { kLine, kTooLong, kEnd };
  // sendRequest, telling the request's id.
  std::future<std::string> send(const std::string& command, const std::string& payload,
                                std::string& id);
  // Reads up to the next newline into `line`, keeping at most `maxLineBytes` bytes.
  LineStatus readLine(std::string& line);
  // Handles one input line; false when it was the stop request.
  bool dispatchLine(std::string& line, bool tooLong);
  void handleRequest(const std::string& id, const std::string& command, const std::string& payload);
  void handleResponse(const std::string& id, bool isError, const std::string& payload);
  // Writes `line` and a newline and flushes, as one unit.
  void writeLine(const std::string& line);
  void failPendingRequests();

  std::istream* input;
  std::ostream* output;
  std::ostream* diagnostics;
  const size_t maxLineBytes;

  std::map<std::string, MessageHandler> handlers;
  std::shared_timed_mutex handlersLock;

  std::atomic<uint32_t> nextRequestId{0};
  // Guarded by `pendingLock`. `readerStopped` is set once, when readLoop returns.
  std::map<std::string, std::promise<std::string>> pendingRequests;
  bool readerStopped = false;
  std::mutex pendingLock;

  // Lock order: `pendingLock` before `writeLock`.
  std::recursive_mutex writeLock;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_MESSAGECHANNEL_H_
