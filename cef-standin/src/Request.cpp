// Requests and their bodies: plain data under a lock.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_request.h"

namespace cefstandin {
namespace {

// Shared by every request. Pre-increment starts identifiers at 1, and atomicity gives concurrent
// creations distinct values.
std::atomic<uint64_t> lastRequestId{0};

// Thread safety: `bytes` and `type` under `lock`.
class PostDataElementImpl : public CefPostDataElement {
 public:
  // Elements are always writable.
  bool IsReadOnly() override { return false; }
  void SetToEmpty() override {
    std::lock_guard<std::mutex> guard(lock);
    type = PDE_TYPE_EMPTY;
    bytes.clear();
  }
  // Null data leaves no bytes but still sets the type to bytes. For example, SetToBytes(8,
  // nullptr) gives GetType() == PDE_TYPE_BYTES with count 0.
  void SetToBytes(size_t size, const void* data) override {
    std::lock_guard<std::mutex> guard(lock);
    type = PDE_TYPE_BYTES;
    const char* from = static_cast<const char*>(data);
    bytes.assign(from, from + (data ? size : 0));
  }
  Type GetType() override {
    std::lock_guard<std::mutex> guard(lock);
    return type;
  }
  size_t GetBytesCount() override {
    std::lock_guard<std::mutex> guard(lock);
    return bytes.size();
  }
  // Copies at most `size` bytes and returns how many were copied. `data` is touched only when that
  // count is positive, so a zero size with null data is allowed.
  size_t GetBytes(size_t size, void* data) override {
    std::lock_guard<std::mutex> guard(lock);
    const size_t n = std::min(size, bytes.size());
    if (n > 0)
      std::memcpy(data, bytes.data(), n);
    return n;
  }

 private:
  std::mutex lock;
  Type type = PDE_TYPE_EMPTY;
  std::vector<char> bytes;

  IMPLEMENT_REFCOUNTING(PostDataElementImpl);
};

class PostDataImpl : public CefPostData {
 public:
  bool IsReadOnly() override { return false; }
  size_t GetElementCount() override {
    std::lock_guard<std::mutex> guard(lock);
    return elements.size();
  }
  // Replaces `out` with a copy of the reference vector; the element objects themselves are shared,
  // not duplicated.
  void GetElements(ElementVector& out) override {
    std::lock_guard<std::mutex> guard(lock);
    out = elements;
  }
  // Null is rejected; the same element may be added more than once.
  bool AddElement(CefRefPtr<CefPostDataElement> element) override {
    if (!element)
      return false;
    std::lock_guard<std::mutex> guard(lock);
    elements.push_back(element);
    return true;
  }
  void RemoveElements() override {
    std::lock_guard<std::mutex> guard(lock);
    elements.clear();
  }

 private:
  std::mutex lock;
  ElementVector elements;

  IMPLEMENT_REFCOUNTING(PostDataImpl);
};

// Byte-wise case folding with tolower after the lengths match. This makes it case-insensitive for
// ASCII names only.
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

class RequestImpl : public CefRequest {
 public:
  bool IsReadOnly() override { return false; }
  CefString GetURL() override { return read(url); }
  void SetURL(const CefString& value) override { write(url, value); }
  CefString GetMethod() override { return read(method); }
  void SetMethod(const CefString& value) override { write(method, value); }
  CefRefPtr<CefPostData> GetPostData() override {
    std::lock_guard<std::mutex> guard(lock);
    return postData;
  }
  void SetPostData(CefRefPtr<CefPostData> value) override {
    std::lock_guard<std::mutex> guard(lock);
    postData = value;
  }
  void GetHeaderMap(HeaderMap& out) override {
    std::lock_guard<std::mutex> guard(lock);
    out = headers;
  }
  void SetHeaderMap(const HeaderMap& value) override {
    std::lock_guard<std::mutex> guard(lock);
    headers = value;
  }
  // The name is converted before the lock is taken. Returns the first match in the map's iteration
  // order, or an empty string when nothing matches.
  CefString GetHeaderByName(const CefString& name) override {
    const std::string wanted = name.ToString();
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& header : headers) {
      if (sameNameIgnoringCase(header.first.ToString(), wanted))
        return header.second;
    }
    return CefString();
  }
  // Const from construction, so it is read without the lock.
  uint64_t GetIdentifier() override { return identifier; }

 private:
  // Returns a copy taken under the lock, so a concurrent write cannot tear it.
  CefString read(const CefString& field) {
    std::lock_guard<std::mutex> guard(lock);
    return field;
  }
  void write(CefString& field, const CefString& value) {
    std::lock_guard<std::mutex> guard(lock);
    field = value;
  }

  std::mutex lock;
  CefString url;
  // A new request defaults to GET until SetMethod changes it.
  CefString method = CefString("GET");
  CefRefPtr<CefPostData> postData;
  HeaderMap headers;
  // Each request takes the next counter value once, at construction.
  const uint64_t identifier = ++lastRequestId;

  IMPLEMENT_REFCOUNTING(RequestImpl);
};

}  // namespace
}  // namespace cefstandin

CefRefPtr<CefPostDataElement> CefPostDataElement::Create() {
  return new cefstandin::PostDataElementImpl();
}

CefRefPtr<CefPostData> CefPostData::Create() {
  return new cefstandin::PostDataImpl();
}

CefRefPtr<CefRequest> CefRequest::Create() {
  return new cefstandin::RequestImpl();
}
