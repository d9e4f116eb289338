// The local file a file: URL names. Pure functions, compiled into the runtime and its tests.
#ifndef TAVREL_STANDIN_ENGINE_FILEURL_H_
#define TAVREL_STANDIN_ENGINE_FILEURL_H_

#include <string>

namespace cefstandin {
namespace synthetic {

// %XX escapes decoded; a malformed escape is kept as it is, as URL parsers do.
std::string percentDecode(const std::string& text);

// The local path (UTF-8) that a file: URL names; `rest` is what follows "file:": an optional
// "//host", then the path, percent-decoded. With `driveLetters` (Windows) a path that starts with a
// drive ("/C:/dir", "/C:") loses its leading slash: "C:/dir".
std::string fileUrlPath(const std::string& rest, bool driveLetters);

}  // namespace synthetic
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_FILEURL_H_
