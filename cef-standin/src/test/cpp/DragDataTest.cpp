// CefDragData, CefImage and CefStreamWriter as a client uses them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "include/cef_drag_data.h"

namespace {

// A write handler that collects everything written into bytes. Write takes every item and returns
// n, the number of items accepted. Seek is not supported and returns -1.
class StringWriter : public CefWriteHandler {
 public:
  size_t Write(const void* ptr, size_t size, size_t n) override {
    bytes.append(static_cast<const char*>(ptr), size * n);
    return n;
  }
  int Seek(int64_t, int) override { return -1; }
  int64_t Tell() override { return static_cast<int64_t>(bytes.size()); }
  int Flush() override { return 0; }
  bool MayBlock() override { return false; }

  std::string bytes;
  IMPLEMENT_REFCOUNTING(StringWriter);
};

TEST(DragDataTest, MadeDataHoldsWhatItIsGivenAndClonesApart) {
  CefRefPtr<CefDragData> data = CefDragData::Create();
  EXPECT_FALSE(data->IsReadOnly());
  // A new CefDragData is writable and holds nothing, so GetFileNames has no names to return and
  // returns false.
  EXPECT_FALSE(data->IsLink() || data->IsFragment() || data->IsFile() || data->HasImage());
  std::vector<CefString> names;
  EXPECT_FALSE(data->GetFileNames(names));

  data->SetLinkURL("https://example.test/a");
  data->SetLinkTitle("A");
  data->SetFragmentText("some text");
  data->SetFragmentHtml("<b>some</b> text");
  data->AddFile("/tmp/one.txt", "One");
  // A file added with an empty display name reports its path as its name.
  data->AddFile("/tmp/two.txt", "");
  EXPECT_TRUE(data->IsLink());
  EXPECT_TRUE(data->IsFragment());
  EXPECT_TRUE(data->IsFile());
  EXPECT_EQ(data->GetLinkURL().ToString(), "https://example.test/a");
  EXPECT_EQ(data->GetFragmentHtml().ToString(), "<b>some</b> text");
  std::vector<CefString> paths;
  ASSERT_TRUE(data->GetFileNames(names));
  ASSERT_TRUE(data->GetFilePaths(paths));
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].ToString(), "One");
  EXPECT_EQ(names[1].ToString(), "/tmp/two.txt");  // no display name: the path
  EXPECT_EQ(paths[1].ToString(), "/tmp/two.txt");

  // The clone is independent of the source: clearing the original's files and link afterwards
  // leaves the clone's intact, and the clone is writable.
  CefRefPtr<CefDragData> clone = data->Clone();
  data->ClearFilenames();
  // Setting the link URL to an empty string makes IsLink false.
  data->SetLinkURL("");
  EXPECT_FALSE(data->IsFile());
  EXPECT_FALSE(data->IsLink());
  EXPECT_TRUE(clone->IsFile());
  EXPECT_EQ(clone->GetLinkURL().ToString(), "https://example.test/a");
  EXPECT_FALSE(clone->IsReadOnly());

  // No virtual file's contents were given: nothing to write, a null writer asks for the size.
  CefRefPtr<StringWriter> sink = new StringWriter();
  // With no virtual file contents set, GetFileContents writes nothing and returns 0 bytes, and
  // with a null writer it returns the size, also 0.
  EXPECT_EQ(data->GetFileContents(CefStreamWriter::CreateForHandler(sink)), 0u);
  EXPECT_EQ(data->GetFileContents(nullptr), 0u);
  // A writer cannot be made without a handler, so a null handler gives a null writer.
  EXPECT_EQ(CefStreamWriter::CreateForHandler(nullptr), nullptr);
}

TEST(DragDataTest, ImagesKeepTheirRepresentations) {
  CefRefPtr<CefImage> image = CefImage::CreateImage();
  EXPECT_TRUE(image->IsEmpty());
  // Eight 32-bit pixels, one 4x2 bitmap of 32 bytes. A 4x3 size would need 48 bytes, so it is
  // refused, and so is a scale of 0.
  const std::vector<uint32_t> pixels(4 * 2, 0xff00ff00u);
  // A size that does not match the pixels, and a bad scale, are refused.
  EXPECT_FALSE(image->AddBitmap(1.0f, 4, 3, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_PREMULTIPLIED,
                                pixels.data(), pixels.size() * 4));
  EXPECT_FALSE(image->AddBitmap(0.0f, 4, 2, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_PREMULTIPLIED,
                                pixels.data(), pixels.size() * 4));
  // A 4x2 bitmap at scale 2 gives an image 2 units wide and 1 high in device-independent size.
  ASSERT_TRUE(image->AddBitmap(2.0f, 4, 2, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_PREMULTIPLIED,
                               pixels.data(), pixels.size() * 4));
  EXPECT_FALSE(image->IsEmpty());
  EXPECT_EQ(image->GetWidth(), 2u);  // device-independent: 4 pixels at scale 2
  EXPECT_EQ(image->GetHeight(), 1u);
  float scale = 0;
  int width = 0, height = 0;
  // Asked for scale 1.0 when only 2.0 is held, the call succeeds and describes the 2.0
  // representation, with its pixel width of 4.
  ASSERT_TRUE(image->GetRepresentationInfo(1.0f, scale, width, height));
  EXPECT_EQ(scale, 2.0f);
  EXPECT_EQ(width, 4);
  EXPECT_TRUE(image->HasRepresentation(2.0f));
  // HasRepresentation matches the exact scale only.
  EXPECT_FALSE(image->HasRepresentation(1.0f));
  EXPECT_TRUE(image->IsSame(image));
  EXPECT_FALSE(image->IsSame(CefImage::CreateImage()));
  // Removing the only representation leaves the image empty.
  EXPECT_TRUE(image->RemoveRepresentation(2.0f));
  EXPECT_TRUE(image->IsEmpty());
}

}  // namespace
