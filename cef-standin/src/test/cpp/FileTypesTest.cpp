/*
 * Checks acceptTypeOf, which turns one file-chooser accept filter, either an extension or a MIME
 * type that may use a wildcard, into a lower-case list of extensions joined by semicolons. For the
 * audio, video and image wildcards it also gives a description. Unknown or malformed filters leave
 * both fields empty.
 */
#include "browser/FileTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace cefstandin {
namespace {

TEST(FileTypesTest, FiltersExpandAsCefDescribesThem) {
  struct Case {
    std::string filter, extensions, description;
  };
  const Case cases[] = {
      {".txt", ".txt", ""},
      {".TAR.GZ", ".tar.gz", ""},  // extensions are kept, lower-cased
      {"image/png", ".png", ""},
      {"Image/JPEG", ".jpg;.jpeg;.jpe;.jfif;.pjpeg;.pjp", ""},
      {"audio/*", ".mp3;.wav;.oga;.ogg;.opus;.flac", "Audio Files"},
      {"video/*", ".mp4;.m4v;.webm;.ogv", "Video Files"},
      {"text/*", ".txt;.text;.html;.htm;.shtml;.shtm;.css;.csv;.xml;.js;.mjs", ""},
      {"application/x-unknown", "", ""},
      {"nothing/*", "", ""},
      {"", "", ""},
      {".", "", ""},
      {"/", "", ""},
      {"image/", "", ""},
      {"plain", "", ""},
  };
  for (const Case& c : cases) {
    const AcceptType type = acceptTypeOf(c.filter);
    EXPECT_EQ(type.extensions, c.extensions) << c.filter;
    EXPECT_EQ(type.description, c.description) << c.filter;
  }
  EXPECT_EQ(acceptTypeOf("image/*").description, "Image Files");
  // rfind with position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(acceptTypeOf("IMAGE/*").extensions.rfind(".png;.jpg;", 0), 0u);
}

}  // namespace
}  // namespace cefstandin
