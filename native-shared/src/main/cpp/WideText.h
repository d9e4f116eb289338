// UTF-8 <-> UTF-16 for the Windows side of the platform seam. The system's narrow text (protocol
// lines, paths, JNI strings) is UTF-8 on every platform; Windows code converts it here right before a
// wide system call and never hands narrow text to an ANSI ("A") function. Implemented in
// WideText_win.cpp, built on Windows only.
#ifndef TAVREL_NATIVE_SHARED_WIDETEXT_H_
#define TAVREL_NATIVE_SHARED_WIDETEXT_H_

#include <string>

namespace tavrel {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring utf8ToWide(const std::string& utf8);
// Unpaired surrogates become U+FFFD.
std::string wideToUtf8(const std::wstring& wide);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_WIDETEXT_H_
