/*
 * Checks that a DevTools client's message is exactly one well-formed JSON object, pulls out its
 * id, method and params, and builds the outgoing result and event messages. A private walker moves
 * one cursor through the text and validates it without building a tree, recursing through objects
 * and arrays up to a depth bound. Its object walk hands each member's key and raw byte span to a
 * callback, which readDevToolsCall uses to check the three members it reads. A type fault is
 * recorded without stopping the walk, so syntax errors are reported before member faults. The
 * writers splice the JSON they are given in unchecked, and only jsonQuoted escapes anything.
 */
#include "browser/DevToolsMessage.h"

#include <cstdlib>
#include <cstring>

namespace cefstandin {

namespace {

// Walks one JSON value; every function returns false on the first fault and leaves `at` there.
class JsonWalker {
 public:
  explicit JsonWalker(const std::string& text) : text(text) {}

  void skipSpace() {
    // std::strchr also matches the terminating '\0', so without the last test a NUL byte in the
    // message would be skipped as whitespace.
    while (at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr && text[at] != '\0')
      ++at;
  }

  // Each nested object or array adds one to depth, so input nested deeper than kMaxDepth (200)
  // fails here instead of exhausting the stack. Any first character not listed goes to number(),
  // which rejects it.
  bool value(int depth) {
    if (depth > kMaxDepth)
      return false;
    skipSpace();
    if (at >= text.size())
      return false;
    switch (text[at]) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"':
        return string(nullptr);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  // The string at `at`; its raw contents (escapes kept) into `raw` when given.
  bool string(std::string* raw) {
    if (at >= text.size() || text[at] != '"')
      return false;
    const size_t begin = ++at;
    while (at < text.size() && text[at] != '"') {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      // JSON forbids raw control characters inside a string; they must arrive escaped.
      if (c < 0x20)
        return false;
      if (c == '\\') {
        // The byte after a backslash must be a known escape letter, and the ++at below steps over
        // it, so an escaped quote does not end the string.
        ++at;
        if (at >= text.size() || std::strchr("\"\\/bfnrtu", text[at]) == nullptr ||
            text[at] == '\0')
          return false;
      }
      ++at;
    }
    if (at >= text.size())
      return false;
    if (raw)
      raw->assign(text, begin, at - begin);
    ++at;
    return true;
  }

  // Calls `member(key, valueBegin, valueEnd)` for each member of the object at `at`.
  template <typename Member>
  bool object(int depth, Member member) {
    ++at;  // '{'
    skipSpace();
    if (at < text.size() && text[at] == '}') {
      ++at;
      return true;
    }
    for (;;) {
      skipSpace();
      std::string key;
      if (!string(&key))
        return false;
      skipSpace();
      if (at >= text.size() || text[at] != ':')
        return false;
      ++at;
      skipSpace();
      // The span starts after leading spaces and ends where the value ends, so in {"id": 7 } the
      // callback sees just "7".
      const size_t begin = at;
      if (!value(depth + 1))
        return false;
      member(key, begin, at);
      skipSpace();
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (at < text.size() && text[at] == '}') {
        ++at;
        return true;
      }
      return false;
    }
  }

  bool object(int depth) {
    // Nested objects are only validated, so their members go to a callback that does nothing.
    return object(depth, [](const std::string&, size_t, size_t) {});
  }

  bool array(int depth) {
    ++at;  // '['
    skipSpace();
    if (at < text.size() && text[at] == ']') {
      ++at;
      return true;
    }
    for (;;) {
      if (!value(depth + 1))
        return false;
      skipSpace();
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (at < text.size() && text[at] == ']') {
        ++at;
        return true;
      }
      return false;
    }
  }

  bool literal(const char* word) {
    const size_t length = std::strlen(word);
    // Near the end of the text compare() sees fewer than `length` characters and reports a
    // mismatch. A longer word such as "trueX" passes here, and the caller then fails on the 'X'.
    if (text.compare(at, length, word) != 0)
      return false;
    at += length;
    return true;
  }

  bool number() {
    const size_t begin = at;
    if (at < text.size() && text[at] == '-')
      ++at;
    size_t digits = 0;
    // The run is gathered loosely and checked below: "1.2.3" collects five characters, strtod
    // stops after "1.2", and the number fails.
    while (at < text.size() && std::strchr("0123456789.eE+-", text[at]) != nullptr &&
           text[at] != '\0') {
      ++at;
      ++digits;
    }
    if (digits == 0)
      return false;
    // strtod accepts what JSON accepts and more; the span must be all of its reading.
    const std::string span = text.substr(begin, at - begin);
    char* end = nullptr;
    std::strtod(span.c_str(), &end);
    return end == span.c_str() + span.size();
  }

  const std::string& text;
  size_t at = 0;
  static constexpr int kMaxDepth = 200;
};

}  // namespace

bool readDevToolsCall(const std::string& message, DevToolsCall& call, std::string& error) {
  JsonWalker walker(message);
  walker.skipSpace();
  // object() assumes the cursor is on '{' and steps over it unchecked, so that is tested here
  // first.
  if (walker.at >= message.size() || message[walker.at] != '{') {
    error = "not a JSON object";
    return false;
  }
  bool hasId = false;
  bool hasMethod = false;
  DevToolsCall read;
  std::string fault;
  const bool wellFormed =
      walker.object(0, [&](const std::string& key, size_t begin, size_t end) {
        const std::string value = message.substr(begin, end - begin);
        if (key == "id") {
          char* stop = nullptr;
          // For "1.5", strtol stops at '.' and this records a fault. The bounds keep the value
          // inside int. When a key repeats, the last value is kept, but a fault from any
          // occurrence stays.
          const long id = std::strtol(value.c_str(), &stop, 10);
          if (stop != value.c_str() + value.size() || id < 0 || id > 0x7fffffff)
            fault = "\"id\" must be a non-negative integer";
          read.id = static_cast<int>(id);
          hasId = true;
        } else if (key == "method") {
          // The span still carries its quotes: "Page.enable" becomes Page.enable. Rejecting
          // backslashes means the name never needs unescaping.
          if (value.size() < 2 || value.front() != '"' || value.find('\\') != std::string::npos)
            fault = "\"method\" must be a plain string";
          else
            read.method = value.substr(1, value.size() - 2);
          hasMethod = true;
        } else if (key == "params") {
          if (value.empty() || value.front() != '{')
            fault = "\"params\" must be an object";
          // Stored raw. When "params" is absent, the default "{}" from DevToolsCall stays.
          read.paramsJson = value;
        }
      });
  walker.skipSpace();
  // Text after the object, as in "{} x", also fails. The byte given is where the walk stopped.
  if (!wellFormed || walker.at != message.size()) {
    error = "malformed JSON at byte " + std::to_string(walker.at);
    return false;
  }
  if (!fault.empty()) {
    error = fault;
    return false;
  }
  if (!hasId || !hasMethod) {
    error = "a method call needs \"id\" and \"method\"";
    return false;
  }
  // `call` is written only on success; every failing path leaves it as it was.
  call = std::move(read);
  return true;
}

std::string jsonQuoted(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::string devToolsResultMessage(int id, bool success, const std::string& json) {
  // For id 3, failure and {"message":"x"}, the result is {"id":3,"error":{"message":"x"}}.
  return "{\"id\":" + std::to_string(id) + (success ? ",\"result\":" : ",\"error\":") + json + "}";
}

std::string devToolsEventMessage(const std::string& method, const std::string& paramsJson) {
  // The method name is quoted and escaped here, while paramsJson is inserted as given.
  return "{\"method\":" + jsonQuoted(method) + ",\"params\":" + paramsJson + "}";
}

}  // namespace cefstandin
