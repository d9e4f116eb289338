// Responses: plain data under a lock.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "include/cef_response.h"

namespace cefstandin {
namespace {

// Header names are matched without regard to ASCII case, so "Content-Type" finds "content-type".
// The length check comes first so std::equal never reads past the end of `b`. Each char goes
// through unsigned char, so bytes above 127 never reach std::tolower as negative values.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Every getter and setter takes `lock`, so one thread can fill a response while another reads it.
// The string getters return copies made under the lock. Status starts at 0 and error at ERR_NONE
// until something sets them.
class ResponseImpl : public CefResponse {
 public:
  // Nothing here ever makes a response read-only, so every setter always applies.
  bool IsReadOnly() override { return false; }
  cef_errorcode_t GetError() override {
    std::lock_guard<std::mutex> guard(lock);
    return error;
  }
  void SetError(cef_errorcode_t value) override {
    std::lock_guard<std::mutex> guard(lock);
    error = value;
  }
  int GetStatus() override {
    std::lock_guard<std::mutex> guard(lock);
    return status;
  }
  void SetStatus(int value) override {
    std::lock_guard<std::mutex> guard(lock);
    status = value;
  }
  CefString GetStatusText() override { return read(statusText); }
  void SetStatusText(const CefString& value) override { write(statusText, value); }
  CefString GetMimeType() override { return read(mimeType); }
  void SetMimeType(const CefString& value) override { write(mimeType, value); }
  CefString GetCharset() override { return read(charset); }
  void SetCharset(const CefString& value) override { write(charset, value); }
  // The first header in map order whose name matches case-insensitively wins, even when HeaderMap
  // holds several with that name. A missing name gives an empty string.
  CefString GetHeaderByName(const CefString& name) override {
    const std::string wanted = name.ToString();
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& header : headers) {
      if (sameName(header.first.ToString(), wanted))
        return header.second;
    }
    return CefString();
  }
  // Only the first case-insensitive match is considered. With `overwrite` false, an existing
  // header keeps its value and nothing is added. With `overwrite` true, that one entry is erased
  // and the new pair is added under `name` as given, so any further duplicates stay.
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) override {
    const std::string wanted = name.ToString();
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      if (sameName(it->first.ToString(), wanted)) {
        if (!overwrite)
          return;
        headers.erase(it);
        break;
      }
    }
    headers.emplace(name, value);
  }
  // Copies the whole map, duplicates included, while holding the lock.
  void GetHeaderMap(HeaderMap& out) override {
    std::lock_guard<std::mutex> guard(lock);
    out = headers;
  }
  void SetHeaderMap(const HeaderMap& value) override {
    std::lock_guard<std::mutex> guard(lock);
    headers = value;
  }

 private:
  // The three string properties share these helpers, so each single field access happens under the
  // lock.
  CefString read(const CefString& field) {
    std::lock_guard<std::mutex> guard(lock);
    return field;
  }
  void write(CefString& field, const CefString& value) {
    std::lock_guard<std::mutex> guard(lock);
    field = value;
  }

  std::mutex lock;
  cef_errorcode_t error = ERR_NONE;
  int status = 0;
  CefString statusText;
  CefString mimeType;
  CefString charset;
  HeaderMap headers;

  IMPLEMENT_REFCOUNTING(ResponseImpl);
};

}  // namespace
}  // namespace cefstandin

CefRefPtr<CefResponse> CefResponse::Create() {
  return new cefstandin::ResponseImpl();
}
