#include "browser/FileTypes.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

namespace cefstandin {
namespace {

// The common types, with the extensions a desktop associates with them (the first is preferred).
constexpr std::pair<const char*, const char*> kExtensions[] = {
    {"image/png", ".png"},
    {"image/jpeg", ".jpg;.jpeg;.jpe;.jfif;.pjpeg;.pjp"},
    {"image/gif", ".gif"},
    {"image/webp", ".webp"},
    {"image/bmp", ".bmp"},
    {"image/svg+xml", ".svg;.svgz"},
    {"image/x-icon", ".ico"},
    {"image/avif", ".avif"},
    {"text/plain", ".txt;.text"},
    {"text/html", ".html;.htm;.shtml;.shtm"},
    {"text/css", ".css"},
    {"text/csv", ".csv"},
    {"text/xml", ".xml"},
    {"text/javascript", ".js;.mjs"},
    {"application/json", ".json"},
    {"application/pdf", ".pdf"},
    {"application/zip", ".zip"},
    {"application/xml", ".xml"},
    {"audio/mpeg", ".mp3"},
    {"audio/wav", ".wav"},
    {"audio/ogg", ".oga;.ogg;.opus"},
    {"audio/flac", ".flac"},
    {"video/mp4", ".mp4;.m4v"},
    {"video/webm", ".webm"},
    {"video/ogg", ".ogv"},
};

// Families the chooser names in words, as Chromium does.
constexpr std::pair<const char*, const char*> kFamilyDescriptions[] = {
    {"image", "Image Files"},
    {"audio", "Audio Files"},
    {"video", "Video Files"},
};

std::string lowered(std::string text) {
  // The cast to unsigned char keeps bytes above 127 valid for std::tolower.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void appendExtensions(std::string& out, const char* extensions) {
  // A family lists each extension once even where two of its types share one.
  std::istringstream list(extensions);
  for (std::string extension; std::getline(list, extension, ';');) {
    // Wrapping both sides in ';' makes the match whole-extension, so ".svg" already in the list
    // does not block ".svgz".
    if (!extension.empty() && (";" + out + ";").find(";" + extension + ";") == std::string::npos)
      out += (out.empty() ? "" : ";") + extension;
  }
}

}  // namespace

AcceptType acceptTypeOf(const std::string& filter) {
  const std::string name = lowered(filter);
  AcceptType type;
  // ".TXT" gives ".txt". A lone "." fails this test, has no slash, and comes back empty.
  if (name.size() > 1 && name[0] == '.') {
    type.extensions = name;
    return type;
  }
  const size_t slash = name.find('/');
  // Rejects "image", "/png" and "image/".
  if (slash == std::string::npos || slash == 0 || slash + 1 == name.size())
    return type;
  const std::string family = name.substr(0, slash);
  if (name.compare(slash + 1, std::string::npos, "*") == 0) {
    for (const auto& [mime, extensions] : kExtensions) {
      if (std::string(mime).compare(0, slash + 1, family + "/") == 0)
        appendExtensions(type.extensions, extensions);
    }
    for (const auto& [familyName, description] : kFamilyDescriptions) {
      if (family == familyName)
        type.description = description;
    }
    return type;
  }
  // An exact type has no description. "image/jpeg" yields six extensions, and a type absent from
  // the table, such as "image/tiff", yields none.
  for (const auto& [mime, extensions] : kExtensions) {
    if (name == mime)
      appendExtensions(type.extensions, extensions);
  }
  return type;
}

}  // namespace cefstandin
