/*
 * Keeps clipboard text as bounded, valid UTF-8 and converts it to and from Latin-1. sequenceAt
 * checks one UTF-8 sequence and serves both clipboardText and utf8ToLatin1. MemoryClipboard stores
 * one repaired text per selection under its mutex. openDesktopClipboard picks between
 * MemoryClipboard and XcbClipboard from the DISPLAY variable.
 */
#include "chromium/DesktopClipboard.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "chromium/XcbClipboard.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at `i`, or 0.
size_t sequenceAt(const std::string& text, size_t i) {
  const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80)
    return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    // Continuation bytes, C0, C1, and F5 and above cannot start a sequence; C0 and C1 could only
    // start overlong two-byte forms.
    return 0;
  }
  // Checked before the loop, so a sequence cut short at the end never reads past the string.
  if (i + length > text.size())
    return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80)
      return 0;
    // Example: C3 A9 gives code 3, then (3 << 6) | 0x29 = 0xE9, with length 2.
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string clipboardText(const std::string& text) {
  std::string out;
  out.reserve(std::min(text.size(), kMaxClipboardBytes));
  for (size_t i = 0; i < text.size();) {
    const size_t length = sequenceAt(text, i);
    const char* piece = length ? text.data() + i : kReplacement;
    // An invalid byte costs three output bytes but moves the input on by one, so the next byte is
    // tried as a fresh lead.
    const size_t pieceLength = length ? length : 3;
    // Stopping before a piece that does not fit keeps the cut at a character boundary.
    if (out.size() + pieceLength > kMaxClipboardBytes)
      break;
    out.append(piece, pieceLength);
    i += length ? length : 1;
  }
  return out;
}

std::string latin1ToUtf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Example: 0xE9 becomes 0xC3 then 0xA9. The reserve is only a hint, since each byte of 0x80
      // or more doubles.
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

std::string utf8ToLatin1(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = sequenceAt(utf8, i);
    // Only two-byte sequences led by C2 or C3 fall in Latin-1's upper half; C3 A9 gives (3 << 6) |
    // 0x29 = 0xE9. Invalid bytes and longer characters each become one '?'.
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (length == 1)
      out.push_back(utf8[i]);
    else if (length == 2 && lead <= 0xC3)
      out.push_back(static_cast<char>(((lead & 0x03) << 6) | (utf8[i + 1] & 0x3F)));
    else
      out.push_back('?');
    i += length ? length : 1;
  }
  return out;
}

void MemoryClipboard::setText(ClipboardSelection which, const std::string& text) {
  // The text is repaired before the lock is taken, so the lock is not held while a long text is
  // scanned.
  std::string value = clipboardText(text);
  std::lock_guard<std::mutex> guard(lock);
  texts[static_cast<int>(which)] = std::move(value);
}

void MemoryClipboard::readText(ClipboardSelection which, TextCallback done) {
  std::string text;
  {
    std::lock_guard<std::mutex> guard(lock);
    text = texts[static_cast<int>(which)];
  }
  // Called after the guard's scope ends, so `done` may use the clipboard again without deadlock.
  done(std::move(text));
}

std::shared_ptr<DesktopClipboard> openDesktopClipboard() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    VLOG(1) << "chromium engine: no display; the clipboard is kept in memory";
    return std::make_shared<MemoryClipboard>();
  }
  return std::make_shared<XcbClipboard>(display);
}

}  // namespace cefstandin
