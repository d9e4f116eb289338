// Drag data, its image and stream writers over a client's handler: plain data under a lock. The
// runtime hands a client read-only drag data (a copy marked so); what a client makes is writable.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_drag_data.h"
#include "include/cef_image.h"
#include "include/cef_stream.h"

namespace cefstandin {
namespace {

// Thread safety: every member under `lock`.
class ImageImpl : public CefImage {
 public:
  bool IsEmpty() override {
    std::lock_guard<std::mutex> guard(lock);
    return representations.empty();
  }
  // Identity only: two distinct images holding identical bitmaps are never the same.
  bool IsSame(CefRefPtr<CefImage> that) override { return that.get() == this; }
  bool AddBitmap(float scale_factor, int pixel_width, int pixel_height, cef_color_type_t color_type,
                 cef_alpha_type_t alpha_type, const void* pixel_data,
                 size_t pixel_data_size) override {
    // The byte count must be exactly width × height × 4. It is checked by division instead of
    // multiplying the three, so large dimensions cannot wrap the product. For example, a 10×5
    // bitmap accepts only 200 bytes: 200/4/10 = 5 and 200 % 40 = 0. With 204 bytes the quotient is
    // still 5, but the remainder is 4, so it is rejected. `!(scale_factor > 0)` also rejects NaN.
    if (!(scale_factor > 0) || pixel_width <= 0 || pixel_height <= 0 || !pixel_data ||
        color_type >= CEF_COLOR_TYPE_NUM_VALUES ||
        pixel_data_size / 4 / static_cast<size_t>(pixel_width) !=
            static_cast<size_t>(pixel_height) ||
        pixel_data_size % (4 * static_cast<size_t>(pixel_width)) != 0) {
      return false;
    }
    // The pixel bytes are copied into the new representation before the lock is taken, so the copy
    // does not run inside the critical section.
    Representation added{scale_factor, pixel_width, pixel_height, color_type, alpha_type,
                         std::string(static_cast<const char*>(pixel_data), pixel_data_size)};
    std::lock_guard<std::mutex> guard(lock);
    // A bitmap at a scale already present replaces that representation in place and keeps its
    // position. This keeps at most one representation per exact scale factor.
    auto found = find(scale_factor);
    if (found != representations.end()) {
      *found = std::move(added);
    } else {
      representations.push_back(std::move(added));
    }
    return true;
  }
  // Sizes are in density-independent pixels; see dipSize.
  size_t GetWidth() override { return dipSize(&Representation::width); }
  size_t GetHeight() override { return dipSize(&Representation::height); }
  bool HasRepresentation(float scale_factor) override {
    std::lock_guard<std::mutex> guard(lock);
    return find(scale_factor) != representations.end();
  }
  bool RemoveRepresentation(float scale_factor) override {
    std::lock_guard<std::mutex> guard(lock);
    auto found = find(scale_factor);
    if (found == representations.end()) return false;
    representations.erase(found);
    return true;
  }
  // Picks the representation whose scale is nearest to the request by absolute difference. On a
  // tie, min_element keeps the earliest one in the vector. For example, with scales 1.0 then 2.0
  // and a request of 1.5, both differ by 0.5, so 1.0 is reported. The method fails only when the
  // image is empty.
  bool GetRepresentationInfo(float scale_factor, float& actual_scale_factor, int& pixel_width,
                             int& pixel_height) override {
    std::lock_guard<std::mutex> guard(lock);
    if (representations.empty()) return false;
    auto closest = std::min_element(
        representations.begin(), representations.end(),
        [scale_factor](const Representation& a, const Representation& b) {
          return std::fabs(a.scale - scale_factor) < std::fabs(b.scale - scale_factor);
        });
    actual_scale_factor = closest->scale;
    pixel_width = closest->width;
    pixel_height = closest->height;
    return true;
  }

 private:
  struct Representation {
    float scale;
    int width;
    int height;
    cef_color_type_t colorType;
    cef_alpha_type_t alphaType;
    std::string pixels;
  };

  // Exact float equality, so 1.0f and 0.99999f are different scales. The caller must already hold
  // `lock`.
  std::vector<Representation>::iterator find(float scale_factor) {
    return std::find_if(representations.begin(), representations.end(),
                        [scale_factor](const Representation& r) { return r.scale == scale_factor; });
  }
  // Uses the 1.0 representation if there is one, otherwise the first in the vector, and divides
  // its pixel count by its scale. For example, only a 2.0 representation 201 pixels wide gives
  // 100.5, which lround rounds away from zero to 101. An empty image gives 0. It takes `lock`
  // itself, and std::mutex is not recursive, so it must not be called with the lock held.
  size_t dipSize(int Representation::*pixels) {
    std::lock_guard<std::mutex> guard(lock);
    if (representations.empty()) return 0;
    auto one = find(1.0f);
    const Representation& r = one != representations.end() ? *one : representations.front();
    return static_cast<size_t>(std::lround(r.*pixels / r.scale));
  }

  std::mutex lock;
  std::vector<Representation> representations;
  IMPLEMENT_REFCOUNTING(ImageImpl);
};

// Forwards every call unchanged to the handler, with no buffering or locking of its own.
// CreateForHandler never builds one over a null handler.
class HandlerStreamWriter : public CefStreamWriter {
 public:
  explicit HandlerStreamWriter(CefRefPtr<CefWriteHandler> handler) : handler(std::move(handler)) {}
  size_t Write(const void* ptr, size_t size, size_t n) override {
    return handler->Write(ptr, size, n);
  }
  int Seek(int64_t offset, int whence) override { return handler->Seek(offset, whence); }
  int64_t Tell() override { return handler->Tell(); }
  int Flush() override { return handler->Flush(); }
  bool MayBlock() override { return handler->MayBlock(); }

 private:
  const CefRefPtr<CefWriteHandler> handler;
  IMPLEMENT_REFCOUNTING(HandlerStreamWriter);
};

// A plain value that is copied whole by snapshot. `image` is a ref pointer, so copies share the
// same image object instead of duplicating its bitmaps.
struct DragContents {
  std::u16string linkUrl, linkTitle, linkMetadata;
  std::u16string fragmentText, fragmentHtml, fragmentBaseUrl;
  std::u16string fileName;  // of the virtual file whose bytes are `fileContents`
  std::string fileContents;
  std::vector<std::pair<std::u16string, std::u16string>> files;  // path, display name
  CefRefPtr<CefImage> image;
  CefPoint imageHotspot;
};

// Thread safety: every member under `lock`; setters of read-only data do nothing.
class DragDataImpl : public CefDragData {
 public:
  // `readOnly` is fixed here for the object's lifetime; no setter can change it.
  DragDataImpl(DragContents contents, bool readOnly)
      : readOnly(readOnly), contents(std::move(contents)) {}

  // A clone is always writable, even when cloned from read-only data. It shares the source's
  // image.
  CefRefPtr<CefDragData> Clone() override { return new DragDataImpl(snapshot(), false); }
  bool IsReadOnly() override { return readOnly; }
  // Only the URL decides; a title or metadata without a URL is not a link.
  bool IsLink() override { return !read(&DragContents::linkUrl).empty(); }
  bool IsFragment() override {
    std::lock_guard<std::mutex> guard(lock);
    return !contents.fragmentText.empty() || !contents.fragmentHtml.empty();
  }
  // True for a list of files or for a virtual file name. Contents without a name do not count.
  bool IsFile() override {
    std::lock_guard<std::mutex> guard(lock);
    return !contents.files.empty() || !contents.fileName.empty();
  }
  CefString GetLinkURL() override { return read(&DragContents::linkUrl); }
  CefString GetLinkTitle() override { return read(&DragContents::linkTitle); }
  CefString GetLinkMetadata() override { return read(&DragContents::linkMetadata); }
  CefString GetFragmentText() override { return read(&DragContents::fragmentText); }
  CefString GetFragmentHtml() override { return read(&DragContents::fragmentHtml); }
  CefString GetFragmentBaseURL() override { return read(&DragContents::fragmentBaseUrl); }
  CefString GetFileName() override { return read(&DragContents::fileName); }
  // Copies the bytes under the lock and writes them after releasing it, so a slow writer does not
  // block other calls. With no writer it returns the full size without writing, which lets a
  // caller learn the size first. Otherwise it returns whatever the writer reports written.
  size_t GetFileContents(CefRefPtr<CefStreamWriter> writer) override {
    std::string bytes;
    {
      std::lock_guard<std::mutex> guard(lock);
      bytes = contents.fileContents;
    }
    if (!writer || bytes.empty()) return bytes.size();
    return writer->Write(bytes.data(), 1, bytes.size());
  }
  // Each file's display name, falling back to its path when the display name is empty.
  bool GetFileNames(std::vector<CefString>& names) override {
    return listFiles(names, [](const auto& file) {
      return file.second.empty() ? file.first : file.second;
    });
  }
  bool GetFilePaths(std::vector<CefString>& paths) override {
    return listFiles(paths, [](const auto& file) { return file.first; });
  }
  void SetLinkURL(const CefString& url) override { write(&DragContents::linkUrl, url); }
  void SetLinkTitle(const CefString& title) override { write(&DragContents::linkTitle, title); }
  void SetLinkMetadata(const CefString& data) override { write(&DragContents::linkMetadata, data); }
  void SetFragmentText(const CefString& text) override { write(&DragContents::fragmentText, text); }
  void SetFragmentHtml(const CefString& html) override { write(&DragContents::fragmentHtml, html); }
  void SetFragmentBaseURL(const CefString& base_url) override {
    write(&DragContents::fragmentBaseUrl, base_url);
  }
  // Clears only the virtual file; the list filled by AddFile stays.
  void ResetFileContents() override {
    std::lock_guard<std::mutex> guard(lock);
    if (readOnly) return;
    contents.fileName.clear();
    contents.fileContents.clear();
  }
  // Empty paths are ignored; the same path may be added more than once.
  void AddFile(const CefString& path, const CefString& display_name) override {
    std::lock_guard<std::mutex> guard(lock);
    if (readOnly || path.empty()) return;
    contents.files.emplace_back(path.ToString16(), display_name.ToString16());
  }
  void ClearFilenames() override {
    std::lock_guard<std::mutex> guard(lock);
    if (!readOnly) contents.files.clear();
  }
  CefRefPtr<CefImage> GetImage() override {
    std::lock_guard<std::mutex> guard(lock);
    return contents.image;
  }
  CefPoint GetImageHotspot() override {
    std::lock_guard<std::mutex> guard(lock);
    return contents.imageHotspot;
  }
  // Calls into the image while this object's lock is held; the image guards itself with its own
  // separate lock.
  bool HasImage() override {
    std::lock_guard<std::mutex> guard(lock);
    return contents.image && !contents.image->IsEmpty();
  }

 private:
  DragContents snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return contents;
  }
  // Returns a copy, so the caller uses the value after the lock is released.
  std::u16string read(std::u16string DragContents::*field) {
    std::lock_guard<std::mutex> guard(lock);
    return contents.*field;
  }
  // On read-only data the write is silently dropped.
  void write(std::u16string DragContents::*field, const CefString& value) {
    std::lock_guard<std::mutex> guard(lock);
    if (!readOnly) contents.*field = value.ToString16();
  }
  // Appends to `out` without clearing it. With no files it returns false and leaves `out`
  // untouched.
  template <typename Pick>
  bool listFiles(std::vector<CefString>& out, Pick pick) {
    std::lock_guard<std::mutex> guard(lock);
    if (contents.files.empty()) return false;
    for (const auto& file : contents.files) out.emplace_back(pick(file));
    return true;
  }

  // Const after construction, so IsReadOnly reads it without the lock.
  const bool readOnly;
  std::mutex lock;
  DragContents contents;
  IMPLEMENT_REFCOUNTING(DragDataImpl);
};

}  // namespace
}  // namespace cefstandin

CefRefPtr<CefImage> CefImage::CreateImage() { return new cefstandin::ImageImpl(); }

// A null handler yields a null writer.
CefRefPtr<CefStreamWriter> CefStreamWriter::CreateForHandler(CefRefPtr<CefWriteHandler> handler) {
  if (!handler) return nullptr;
  return new cefstandin::HandlerStreamWriter(handler);
}

// Empty and writable.
CefRefPtr<CefDragData> CefDragData::Create() {
  return new cefstandin::DragDataImpl(cefstandin::DragContents{}, false);
}
