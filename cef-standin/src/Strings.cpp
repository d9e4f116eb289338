// UTF-16 storage of CEF strings and the UTF-8 conversions.
#include <cstring>
#include <string>

#include "include/internal/cef_string.h"

namespace {

// Deleter stored as `dtor` for the buffers that `cef_string_utf16_set` allocates with `new[]` when
// copying, so clearing the string frees them with the matching `delete[]`.
void freeUtf16(char16_t* str) {
  delete[] str;
}

// Deleter stored as `dtor` for the buffers that `cef_string_utf16_to_utf8` allocates with `new
// char[]`.
void freeUtf8(char* str) {
  delete[] str;
}

// Decodes one code point from UTF-8 at `s[i]`, advancing `i`; malformed input yields U+FFFD.
char32_t decodeUtf8(const unsigned char* s, size_t len, size_t& i) {
  const unsigned char c = s[i++];
  if (c < 0x80)
    return c;
  int extra;
  char32_t cp;
  char32_t min;
  // The lead byte's top bits give the length: 110xxxxx takes one continuation byte, 1110xxxx two,
  // 11110xxx three. Lone continuation bytes and F8..FF fall to U+FFFD. `min` is the smallest code
  // point each length may encode, so overlong forms are rejected below.
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0xFFFD;
  }
  // Each continuation byte must match 10xxxxxx and adds 6 bits. For E2 82 AC, cp goes 0x2, then
  // 0x82, then 0x20AC. On a bad byte `i` stays on it, so the caller resumes decoding there.
  for (int k = 0; k < extra; ++k) {
    if (i >= len || (s[i] & 0xC0) != 0x80)
      return 0xFFFD;
    cp = (cp << 6) | (s[i++] & 0x3F);
  }
  // Java's modified UTF-8 writes NUL as C0 80; accept it as U+0000.
  if (cp < min && !(extra == 1 && cp == 0))
    return 0xFFFD;
  // Surrogate halves and values past Unicode's range are not scalar values. ED A0 80 decodes to
  // 0xD800 and is replaced.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0xFFFD;
  return cp;
}

// Picks 1 to 4 bytes by range. The caller only passes values up to 0x10FFFF, which the four-byte
// branch can hold.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

extern "C" {

// Output is cleared first, so its old owned buffer is freed even when `src` is empty. With copy ==
// 0 the output borrows `src` with no `dtor`, so the caller must keep `src` alive while output is
// used.
int cef_string_utf16_set(const char16_t* src, size_t src_len, cef_string_utf16_t* output,
                         int copy) {
  if (!output)
    return 0;
  cef_string_utf16_clear(output);
  if (!src || src_len == 0)
    return 1;
  if (copy) {
    char16_t* buf = new char16_t[src_len + 1];
    std::memcpy(buf, src, src_len * sizeof(char16_t));
    buf[src_len] = 0;
    output->str = buf;
    output->dtor = freeUtf16;
  } else {
    output->str = const_cast<char16_t*>(src);
    output->dtor = nullptr;
  }
  output->length = src_len;
  return 1;
}

void cef_string_utf16_clear(cef_string_utf16_t* str) {
  if (!str)
    return;
  // Only owned buffers have a `dtor`. The fields are reset afterwards, so clearing twice frees
  // once.
  if (str->dtor && str->str)
    str->dtor(str->str);
  str->str = nullptr;
  str->length = 0;
  str->dtor = nullptr;
}

void cef_string_utf8_clear(cef_string_utf8_t* str) {
  if (!str)
    return;
  if (str->dtor && str->str)
    str->dtor(str->str);
  str->str = nullptr;
  str->length = 0;
  str->dtor = nullptr;
}

// Bad sequences become U+FFFD and the rest is still stored. The return is 0 whenever any decoded
// character is U+FFFD.
int cef_string_utf8_to_utf16(const char* src, size_t src_len, cef_string_utf16_t* output) {
  if (!output)
    return 0;
  std::u16string out;
  out.reserve(src_len);
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  bool valid = true;
  for (size_t i = 0; src && i < src_len;) {
    char32_t cp = decodeUtf8(s, src_len, i);
    if (cp == 0xFFFD)
      valid = false;
    // Supplementary code points become a surrogate pair. For U+1F600, cp - 0x10000 = 0xF600 gives
    // high 0xD800+0x3D = 0xD83D and low 0xDC00+0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  // `copy` is 1 because `out` is local and dies on return. This call also clears the old output.
  cef_string_utf16_set(out.data(), out.size(), output, 1);
  return valid ? 1 : 0;
}

int cef_string_utf16_to_utf8(const char16_t* src, size_t src_len, cef_string_utf8_t* output) {
  if (!output)
    return 0;
  cef_string_utf8_clear(output);
  std::string out;
  out.reserve(src_len);
  bool valid = true;
  for (size_t i = 0; src && i < src_len; ++i) {
    char32_t c = src[i];
    // A high surrogate directly followed by a low one is joined. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. Unpaired halves become U+FFFD and make the return 0.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < src_len && src[i + 1] >= 0xDC00 &&
        src[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
      valid = false;
    }
    appendUtf8(out, c);
  }
  // Null-terminated buffer owned by `output` and released through `freeUtf8` when it is cleared.
  char* buf = new char[out.size() + 1];
  std::memcpy(buf, out.data(), out.size());
  buf[out.size()] = 0;
  output->str = buf;
  output->length = out.size();
  output->dtor = freeUtf8;
  return valid ? 1 : 0;
}

}  // extern "C"
