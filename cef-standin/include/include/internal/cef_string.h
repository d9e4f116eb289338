// CEF strings: UTF-16 storage with UTF-8 conversions both ways.
#ifndef CEF_INCLUDE_INTERNAL_CEF_STRING_H_
#define CEF_INCLUDE_INTERNAL_CEF_STRING_H_

#include <cstddef>
#include <string>

#include "include/internal/cef_export.h"

extern "C" {

typedef char16_t char16_t_cef;

// The C form of a CEF string. `dtor` frees `str` when the string owns its storage.
typedef struct _cef_string_utf16_t {
  char16_t* str;
  size_t length;
  void (*dtor)(char16_t* str);
} cef_string_utf16_t;

typedef struct _cef_string_utf8_t {
  char* str;
  size_t length;
  void (*dtor)(char* str);
} cef_string_utf8_t;

typedef cef_string_utf16_t cef_string_t;
typedef cef_string_utf16_t* cef_string_userfree_t;

// Sets `output` to `src`; with `copy` the text is copied and owned by `output`.
CEF_EXPORT int cef_string_utf16_set(const char16_t* src, size_t src_len, cef_string_utf16_t* output,
                                    int copy);
CEF_EXPORT void cef_string_utf16_clear(cef_string_utf16_t* str);
CEF_EXPORT void cef_string_utf8_clear(cef_string_utf8_t* str);
// Invalid UTF-8 sequences become U+FFFD; unpaired surrogates become U+FFFD on the way back.
CEF_EXPORT int cef_string_utf8_to_utf16(const char* src, size_t src_len, cef_string_utf16_t* output);
CEF_EXPORT int cef_string_utf16_to_utf8(const char16_t* src, size_t src_len, cef_string_utf8_t* output);

}  // extern "C"

// C++ wrapper of a CEF string. Either owns its storage or is attached to a `cef_string_t` it does not
// own (for example a field of a settings record), in which case assignments write through to it.
// Not thread-safe.
class CefString {
 public:
  CefString() : string_(new cef_string_t{nullptr, 0, nullptr}), owner_(true) {}
  CefString(const CefString& other) : CefString() { FromString16(other.ToString16()); }
  CefString(const std::string& utf8) : CefString() { FromString(utf8); }
  CefString(const char* utf8) : CefString() {
    if (utf8)
      FromString(std::string(utf8));
  }
  CefString(const std::u16string& utf16) : CefString() { FromString16(utf16); }
  CefString(const char16_t* utf16) : CefString() {
    if (utf16)
      FromString16(std::u16string(utf16));
  }
  CefString(const std::wstring& wide) : CefString() { FromWString(wide); }
  // Attaches to `str` without taking ownership.
  CefString(cef_string_t* str) : string_(str), owner_(false) {}
  // Reads `str` (a field of a const record) without copying; writing through it is the caller's
  // fault, as with CEF's.
  CefString(const cef_string_t* str) : string_(const_cast<cef_string_t*>(str)), owner_(false) {}
  ~CefString() {
    if (owner_) {
      cef_string_utf16_clear(string_);
      delete string_;
    }
  }

  CefString& operator=(const CefString& other) {
    if (this != &other)
      FromString16(other.ToString16());
    return *this;
  }
  CefString& operator=(const std::string& utf8) {
    FromString(utf8);
    return *this;
  }
  CefString& operator=(const char* utf8) {
    FromString(utf8 ? std::string(utf8) : std::string());
    return *this;
  }
  CefString& operator=(const std::u16string& utf16) {
    FromString16(utf16);
    return *this;
  }
  CefString& operator=(const std::wstring& wide) {
    FromWString(wide);
    return *this;
  }

  const char16_t* c_str() const { return string_ && string_->str ? string_->str : u""; }
  size_t length() const { return string_ ? string_->length : 0; }
  size_t size() const { return length(); }
  bool empty() const { return length() == 0; }
  void clear() {
    if (string_)
      cef_string_utf16_clear(string_);
  }
  const cef_string_t* GetStruct() const { return string_; }
  cef_string_t* GetWritableStruct() { return string_; }

  std::string ToString() const {
    cef_string_utf8_t out{nullptr, 0, nullptr};
    cef_string_utf16_to_utf8(c_str(), length(), &out);
    std::string result(out.str ? out.str : "", out.length);
    cef_string_utf8_clear(&out);
    return result;
  }
  std::u16string ToString16() const { return std::u16string(c_str(), length()); }
  std::wstring ToWString() const;

  bool FromString(const std::string& utf8) {
    return cef_string_utf8_to_utf16(utf8.data(), utf8.size(), string_) != 0;
  }
  bool FromString16(const std::u16string& utf16) {
    return cef_string_utf16_set(utf16.data(), utf16.size(), string_, 1) != 0;
  }
  bool FromWString(const std::wstring& wide);

  bool operator==(const CefString& other) const { return ToString16() == other.ToString16(); }
  bool operator!=(const CefString& other) const { return !(*this == other); }
  bool operator<(const CefString& other) const { return ToString16() < other.ToString16(); }

  operator std::string() const { return ToString(); }

 private:
  cef_string_t* string_;
  bool owner_;
};

inline std::wstring CefString::ToWString() const {
  std::wstring out;
  const std::u16string s = ToString16();
  if (sizeof(wchar_t) == 2) {
    out.assign(s.begin(), s.end());
    return out;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

inline bool CefString::FromWString(const std::wstring& wide) {
  std::u16string s;
  for (wchar_t w : wide) {
    char32_t c = static_cast<char32_t>(w);
    if (sizeof(wchar_t) == 4 && c >= 0x10000) {
      c -= 0x10000;
      s.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      s.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      s.push_back(static_cast<char16_t>(c));
    }
  }
  return FromString16(s);
}

#endif  // CEF_INCLUDE_INTERNAL_CEF_STRING_H_
