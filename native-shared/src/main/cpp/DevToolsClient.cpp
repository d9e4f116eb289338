/*
 * Sends DevTools protocol calls to a browser on CEF's UI thread, matches each result to its caller
 * by message id, passes events to a handler, and fails outstanding calls when the browser or agent
 * goes away. execute checks the method name and the params' JSON shape, stores the callback in
 * `pending` and then posts the send. take removes a callback under the lock, so whichever path
 * gets an id first is the only one that answers. The observer registers itself on the first send
 * and stays registered until browserClosed.
 */
#include "DevToolsClient.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "include/base/cef_logging.h"
#include "include/cef_task.h"

namespace tavrel {

namespace {

// The structural checker behind isJsonObject: one pass, recursion bounded by kMaxDepth.
struct JsonChecker {
  // A value nested deeper than this fails instead of recursing further; the outer object is at
  // depth 0.
  static constexpr int kMaxDepth = 500;
  // The checker keeps a reference to the text, so the text must outlive it.
  const std::string& s;
  size_t i = 0;
  // Only the first failure is kept, so an inner reason is not overwritten by the outer calls that
  // unwind after it.
  std::string why;

  bool fail(const char* reason) {
    if (why.empty())
      why = std::string(reason) + " at byte " + std::to_string(i);
    return false;
  }
  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
      ++i;
  }
  // Whitespace is skipped first, so "{ }" and "[1 , 2]" match their brackets and commas.
  bool expect(char c) {
    space();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool digits() {
    const size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
      ++i;
    return i > start;
  }
  // JSON number grammar: an optional '-', then a single 0 or a run of digits, an optional fraction
  // and an optional exponent. "-1.5e+3" passes, while "1." fails as a bad fraction and "+1" fails
  // as a bad number. In "01" only the 0 is taken, so the 1 later fails as unexpected text.
  bool number() {
    if (i < s.size() && s[i] == '-')
      ++i;
    if (i < s.size() && s[i] == '0')
      ++i;
    else if (!digits())
      return fail("bad number");
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (!digits())
        return fail("bad fraction");
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
      if (!digits())
        return fail("bad exponent");
    }
    return true;
  }
  // The current byte must be the opening quote. Bytes at 0x80 and above pass unchecked, so UTF-8
  // is not validated.
  bool string() {
    ++i;  // the opening quote
    while (i < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '"') {
        ++i;
        return true;
      }
      if (c < 0x20)
        return fail("control character in a string");
      if (c == '\\') {
        ++i;
        // A backslash as the last byte ends the loop and is reported as an unterminated string.
        if (i >= s.size())
          break;
        if (s[i] == 'u') {
          for (int k = 1; k <= 4; ++k) {
            if (i + k >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + k])))
              return fail("bad \\u escape");
          }
          i += 4;
        } else if (std::strchr("\"\\/bfnrt", s[i]) == nullptr || s[i] == '\0') {
          return fail("bad escape");
        }
      }
      ++i;
    }
    return fail("unterminated string");
  }
  // compare takes at most n bytes, so a cut-off literal such as "tru" at the end of the text
  // fails.
  bool word(const char* w) {
    const size_t n = std::strlen(w);
    if (s.compare(i, n, w) != 0)
      return fail("unexpected text");
    i += n;
    return true;
  }
  // The value kind is chosen by its first byte. Anything that is not a bracket, quote or literal
  // start goes to number, which reports "bad number".
  bool value(int depth) {
    if (depth > kMaxDepth)
      return fail("nested too deep");
    space();
    if (i >= s.size())
      return fail("value missing");
    const char c = s[i];
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i;
      // An empty container is closed at once; otherwise members are read until no ',' follows.
      if (expect(close))
        return true;
      do {
        if (c == '{') {
          space();
          if (i >= s.size() || s[i] != '"')
            return fail("member name missing");
          if (!string())
            return false;
          if (!expect(':'))
            return fail("':' missing");
        }
        // In an object this is the member's value, read after its name and ':'; in an array it is
        // the element.
        if (!value(depth + 1))
          return false;
      } while (expect(','));
      return expect(close) ? true : fail("',' or closing bracket missing");
    }
    if (c == '"')
      return string();
    if (c == 't')
      return word("true");
    if (c == 'f')
      return word("false");
    if (c == 'n')
      return word("null");
    return number();
  }
};

// A task that runs a function on the thread it was posted to.
class FunctionTask : public CefTask {
 public:
  explicit FunctionTask(std::function<void()> work) : work(std::move(work)) {}
  void Execute() override { work(); }

 private:
  std::function<void()> work;
  IMPLEMENT_REFCOUNTING(FunctionTask);
};

// "Page.navigate" passes; "Page navigate", "" and 201 letters fail.
bool isMethodName(const std::string& method) {
  if (method.empty() || method.size() > 200)
    return false;
  for (char c : method) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_';
    if (!ok)
      return false;
  }
  return true;
}

// Only '"' and '\\' are escaped; every other byte is copied as it is.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

// "  {}  " passes. "{}x" fails with text after the object at byte 2, and "[1]" fails as not a JSON
// object at byte 0.
bool isJsonObject(const std::string& text, std::string& error) {
  JsonChecker checker{text};
  checker.space();
  if (checker.i >= text.size() || text[checker.i] != '{') {
    error = "not a JSON object at byte " + std::to_string(checker.i);
    return false;
  }
  if (!checker.value(0)) {
    error = checker.why;
    return false;
  }
  checker.space();
  if (checker.i != text.size()) {
    error = "text after the object at byte " + std::to_string(checker.i);
    return false;
  }
  return true;
}

// For example, (-32000, "x") gives {"code":-32000,"message":"x"}.
std::string devToolsErrorJson(int code, const std::string& message) {
  return "{\"code\":" + std::to_string(code) + ",\"message\":" + quoted(message) + "}";
}

int DevToolsClient::execute(CefRefPtr<CefBrowser> browser, const std::string& method,
                            const std::string& paramsJson, ResultCallback done) {
  if (!isMethodName(method)) {
    throw std::invalid_argument(
        "bad DevTools method name (letters, digits, \".\" and \"_\", 1-200 bytes)");
  }
  const std::string params = paramsJson.empty() ? std::string("{}") : paramsJson;
  std::string error;
  if (!isJsonObject(params, error))
    throw std::invalid_argument("DevTools params are not one JSON object: " + error);
  // The id is taken even when no browser is given, so ids are unique across threads but may skip
  // numbers.
  const int id = nextId.fetch_add(1);
  if (!browser) {
    done(false, devToolsErrorJson(-32000, "the browser is not ready"));
    return id;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    // The callback is stored before the send task is posted, so a result reaching the UI thread
    // always finds it.
    pending[id] = std::move(done);
  }
  // Built here, on the calling thread: a large params text is copied once.
  auto message = std::make_shared<std::string>("{\"id\":" + std::to_string(id) +
                                               ",\"method\":" + quoted(method) +
                                               ",\"params\":" + params + "}");
  // The task's own reference keeps this client alive until the task has run.
  CefRefPtr<DevToolsClient> self(this);
  CefRefPtr<CefTask> task(new FunctionTask([self, browser, message, id] {
    // Registering before sending lets this observer see the result of the very message it sends.
    self->observe(browser);
    if (!browser->GetHost()->SendDevToolsMessage(message->data(), message->size())) {
      if (ResultCallback callback = self->take(id))
        callback(false, devToolsErrorJson(-32000, "the browser did not take the message"));
    }
  }));
  // If posting fails, nothing was sent, and the caller is answered here on its own thread.
  if (!CefPostTask(TID_UI, task)) {
    if (ResultCallback callback = take(id))
      callback(false, devToolsErrorJson(-32000, "the runtime is not running"));
  }
  return id;
}

void DevToolsClient::setEventHandler(EventHandler handler) {
  std::lock_guard<std::mutex> guard(lock);
  eventHandler = std::move(handler);
}

// Registration happens once. Keeping the CefRegistration keeps the observer attached, and dropping
// it removes the observer.
void DevToolsClient::observe(CefRefPtr<CefBrowser> browser) {
  if (!registration)
    registration = browser->GetHost()->AddDevToolsMessageObserver(this);
}

DevToolsClient::ResultCallback DevToolsClient::take(int id) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = pending.find(id);
  if (it == pending.end())
    return nullptr;
  ResultCallback callback = std::move(it->second);
  pending.erase(it);
  return callback;
}

// The map is swapped out under the lock and the callbacks run outside it, so a callback that calls
// execute does not deadlock. Calls added after the swap stay pending.
void DevToolsClient::failPending(const std::string& message) {
  std::map<int, ResultCallback> failed;
  {
    std::lock_guard<std::mutex> guard(lock);
    failed.swap(pending);
  }
  const std::string error = devToolsErrorJson(-32000, message);
  for (auto& entry : failed)
    entry.second(false, error);
}

void DevToolsClient::browserClosed() {
  registration = nullptr;
  failPending("the browser closed");
}

// An id that is no longer in `pending`, already answered or failed, is ignored. A null result is
// passed on as "{}".
void DevToolsClient::OnDevToolsMethodResult(CefRefPtr<CefBrowser>, int message_id, bool success,
                                            const void* result, size_t result_size) {
  if (ResultCallback callback = take(message_id)) {
    callback(success, result ? std::string(static_cast<const char*>(result), result_size)
                             : std::string("{}"));
  }
}

// The handler is copied under the lock and called outside it, so setEventHandler may run
// meanwhile.
void DevToolsClient::OnDevToolsEvent(CefRefPtr<CefBrowser>, const CefString& method,
                                     const void* params, size_t params_size) {
  EventHandler handler;
  {
    std::lock_guard<std::mutex> guard(lock);
    handler = eventHandler;
  }
  if (handler) {
    handler(method.ToString(),
            params ? std::string(static_cast<const char*>(params), params_size) : "{}");
  }
}

void DevToolsClient::OnDevToolsAgentDetached(CefRefPtr<CefBrowser>) {
  failPending("the DevTools agent detached");
}

}  // namespace tavrel
