// Images held at one or more scale factors (drag images). This runtime keeps bitmaps only.
#ifndef CEF_INCLUDE_CEF_IMAGE_H_
#define CEF_INCLUDE_CEF_IMAGE_H_

#include <cstddef>

#include "include/cef_base.h"

// Any thread.
class CefImage : public virtual CefBaseRefCounted {
 public:
  CEF_EXPORT static CefRefPtr<CefImage> CreateImage();

  virtual bool IsEmpty() = 0;
  // True when `that` is this same image object.
  virtual bool IsSame(CefRefPtr<CefImage> that) = 0;
  // Adds the representation for `scale_factor`: `pixel_width` x `pixel_height` 32-bit pixels of
  // `color_type` and `alpha_type`, `pixel_data_size` bytes. False for a size that does not fit.
  virtual bool AddBitmap(float scale_factor, int pixel_width, int pixel_height,
                         cef_color_type_t color_type, cef_alpha_type_t alpha_type,
                         const void* pixel_data, size_t pixel_data_size) = 0;
  // The size in device-independent pixels (that of the scale factor 1 representation, or the
  // first one scaled).
  virtual size_t GetWidth() = 0;
  virtual size_t GetHeight() = 0;
  virtual bool HasRepresentation(float scale_factor) = 0;
  virtual bool RemoveRepresentation(float scale_factor) = 0;
  // The representation closest to `scale_factor`: its scale and pixel size.
  virtual bool GetRepresentationInfo(float scale_factor, float& actual_scale_factor,
                                     int& pixel_width, int& pixel_height) = 0;
};

#endif  // CEF_INCLUDE_CEF_IMAGE_H_
