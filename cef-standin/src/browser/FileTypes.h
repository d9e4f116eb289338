// What a file chooser's accept filter means: CEF's expansion of a MIME type into extensions and a
// description, for the chooser's client.
#ifndef CEF_STANDIN_BROWSER_FILETYPES_H_
#define CEF_STANDIN_BROWSER_FILETYPES_H_

#include <string>

namespace cefstandin {

struct AcceptType {
  std::string extensions;   // ".png;.jpg" (lower case, ';' between), empty when unknown
  std::string description;  // "Image Files", empty when there is none
};

// `filter` as a page's accept attribute names it: an extension (".txt", kept as it is), a MIME type
// ("image/png") or a MIME family ("image/*"); case is ignored. Anything else is unknown (empty).
AcceptType acceptTypeOf(const std::string& filter);

}  // namespace cefstandin

#endif  // CEF_STANDIN_BROWSER_FILETYPES_H_
