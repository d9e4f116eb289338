// C++ wrappers of the plain CEF types.
#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"

class CefRect : public cef_rect_t {
 public:
  // The default is all zeros, so IsEmpty() reports a default rect as empty.
  CefRect() : cef_rect_t{0, 0, 0, 0} {}
  CefRect(const cef_rect_t& r) : cef_rect_t(r) {}
  CefRect(int x, int y, int width, int height) : cef_rect_t{x, y, width, height} {}

  // A rect is empty when either extent is zero or negative, whatever its origin: CefRect(10, 10,
  // 0, 50) and CefRect(0, 0, 4, -1) are both empty.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  void Set(int x_val, int y_val, int width_val, int height_val) {
    x = x_val;
    y = y_val;
    width = width_val;
    height = height_val;
  }
  // All four fields are compared, so two empty rects at different origins are still unequal.
  bool operator==(const CefRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const CefRect& o) const { return !(*this == o); }
};

class CefPoint : public cef_point_t {
 public:
  CefPoint() : cef_point_t{0, 0} {}
  CefPoint(int x, int y) : cef_point_t{x, y} {}
  bool operator==(const CefPoint& o) const { return x == o.x && y == o.y; }
};

class CefSize : public cef_size_t {
 public:
  CefSize() : cef_size_t{0, 0} {}
  CefSize(int width, int height) : cef_size_t{width, height} {}
  bool operator==(const CefSize& o) const { return width == o.width && height == o.height; }
};

class CefScreenInfo : public cef_screen_info_t {
 public:
  // The size field is set to the struct's own size and the scale factor defaults to 1.0; depth,
  // monochrome and both rects start at zero.
  CefScreenInfo() : cef_screen_info_t{sizeof(cef_screen_info_t), 1.0f, 0, 0, 0, {}, {}} {}
  // The bool is stored as the int 1 or 0 that the plain struct holds.
  CefScreenInfo(float device_scale_factor_val, int depth_val, int depth_per_component_val,
                bool is_monochrome_val, const cef_rect_t& rect_val,
                const cef_rect_t& available_rect_val)
      : cef_screen_info_t{sizeof(cef_screen_info_t), device_scale_factor_val, depth_val,
                          depth_per_component_val, is_monochrome_val ? 1 : 0, rect_val,
                          available_rect_val} {}
};

class CefMouseEvent : public cef_mouse_event_t {
 public:
  CefMouseEvent() : cef_mouse_event_t{0, 0, 0} {}
};

class CefKeyEvent : public cef_key_event_t {
 public:
  // The default is a raw key-down with its size set and every code and modifier field zero.
  CefKeyEvent()
      : cef_key_event_t{sizeof(cef_key_event_t), KEYEVENT_RAWKEYDOWN, 0, 0, 0, 0, 0, 0, 0} {}
};

class CefAcceleratedPaintInfo : public cef_accelerated_paint_info_t {
 public:
  CefAcceleratedPaintInfo() : cef_accelerated_paint_info_t{sizeof(cef_accelerated_paint_info_t), nullptr, 0} {}
};

typedef cef_cursor_handle_t CefCursorHandle;

class CefRange : public cef_range_t {
 public:
  CefRange() : cef_range_t{0, 0} {}
  CefRange(uint32_t from, uint32_t to) : cef_range_t{from, to} {}
  // Both ends are UINT32_MAX, so an unset range is told apart from CefRange(), which is the valid
  // empty range 0..0.
  static CefRange InvalidRange() { return CefRange(UINT32_MAX, UINT32_MAX); }
  bool operator==(const CefRange& o) const { return from == o.from && to == o.to; }
  bool operator!=(const CefRange& o) const { return !(*this == o); }
};

class CefCompositionUnderline : public cef_composition_underline_t {
 public:
  // The size is set, the range and the following numeric fields are zero, and the style is solid.
  CefCompositionUnderline()
      : cef_composition_underline_t{sizeof(cef_composition_underline_t), {0, 0}, 0, 0, 0,
                                    CEF_CUS_SOLID} {}
};

class CefCursorInfo : public cef_cursor_info_t {
 public:
  CefCursorInfo() : cef_cursor_info_t{{0, 0}, 0.0f, nullptr, {0, 0}} {}
};

class CefPopupFeatures : public cef_popup_features_t {
 public:
  CefPopupFeatures() : cef_popup_features_t{sizeof(cef_popup_features_t), 0, 0, 0, 0, 0, 0, 0, 0, 0} {}
};

class CefMainArgs : public cef_main_args_t {
 public:
#if defined(_WIN32)
  CefMainArgs() : cef_main_args_t{nullptr} {}
  explicit CefMainArgs(HINSTANCE hInstance) : cef_main_args_t{hInstance} {}
#else
  CefMainArgs() : cef_main_args_t{0, nullptr} {}
  CefMainArgs(int argc_val, char** argv_val) : cef_main_args_t{argc_val, argv_val} {}
#endif
};

// Owns the strings of a settings record: they are released when the record is destroyed.
class CefSettings : public cef_settings_t {
 public:
  CefSettings() {
    // Zeroing first leaves every cef_string_t field with a null buffer, so the destructor's clears
    // act on empty strings for fields never set. Only the base struct is zeroed, because the class
    // adds no fields of its own.
    std::memset(static_cast<cef_settings_t*>(this), 0, sizeof(cef_settings_t));
    size = sizeof(cef_settings_t);
  }
  // Copying is deleted because the destructor frees the strings: a member-wise copy would leave
  // two records freeing the same buffers.
  CefSettings(const CefSettings&) = delete;
  CefSettings& operator=(const CefSettings&) = delete;
  ~CefSettings() {
    // Only the strings listed here are released; the other fields are plain values.
    cef_string_t* strings[] = {&browser_subprocess_path, &framework_dir_path, &main_bundle_path,
                               &cache_path, &root_cache_path, &user_agent, &user_agent_product,
                               &locale, &log_file, &javascript_flags, &resources_dir_path,
                               &locales_dir_path, &accept_language_list};
    for (cef_string_t* s : strings)
      cef_string_utf16_clear(s);
  }
};

class CefBrowserSettings : public cef_browser_settings_t {
 public:
  CefBrowserSettings() {
    // Zeroing works as in CefSettings, so the two strings cleared by the destructor start empty.
    std::memset(static_cast<cef_browser_settings_t*>(this), 0, sizeof(cef_browser_settings_t));
    size = sizeof(cef_browser_settings_t);
  }
  CefBrowserSettings(const CefBrowserSettings&) = delete;
  CefBrowserSettings& operator=(const CefBrowserSettings&) = delete;
  ~CefBrowserSettings() {
    cef_string_utf16_clear(&standard_font_family);
    cef_string_utf16_clear(&default_encoding);
  }
};

class CefWindowInfo : public cef_window_info_t {
 public:
  CefWindowInfo() {
    std::memset(static_cast<cef_window_info_t*>(this), 0, sizeof(cef_window_info_t));
    size = sizeof(cef_window_info_t);
  }
  CefWindowInfo(const CefWindowInfo&) = delete;
  CefWindowInfo& operator=(const CefWindowInfo&) = delete;
  // window_name is the only string this record releases.
  ~CefWindowInfo() { cef_string_utf16_clear(&window_name); }

  // Off-screen rendering: frames go to the client's render handler; `parent` may be null.
  void SetAsWindowless(cef_window_handle_t parent) {
    // Only these four fields change; bounds, window_name and any other field keep their current
    // values.
    windowless_rendering_enabled = 1;
    shared_texture_enabled = 0;
    parent_window = parent;
    runtime_style = CEF_RUNTIME_STYLE_ALLOY;
  }
};

// PDF print settings owning their strings; copies copy them.
class CefPdfPrintSettings : public cef_pdf_print_settings_t {
 public:
  CefPdfPrintSettings() {
    std::memset(static_cast<cef_pdf_print_settings_t*>(this), 0, sizeof(cef_pdf_print_settings_t));
    size = sizeof(cef_pdf_print_settings_t);
  }
  // The delegating constructor zeroes this record first, so operator= clears empty strings rather
  // than uninitialized memory.
  CefPdfPrintSettings(const CefPdfPrintSettings& other) : CefPdfPrintSettings() { *this = other; }
  CefPdfPrintSettings& operator=(const CefPdfPrintSettings& other) {
    // Without this check, the clears below would free the source's strings before they are copied.
    if (this == &other)
      return *this;
    // Owned strings are released before the memcpy, because the memcpy overwrites these pointers
    // and the old buffers could not be freed afterwards.
    cef_string_t* mine[] = {&page_ranges, &header_template, &footer_template};
    for (cef_string_t* s : mine)
      cef_string_utf16_clear(s);
    const cef_pdf_print_settings_t& src = other;
    // The memcpy copies every plain field but also the source's string pointers. The next line
    // drops those pointers, so that each record frees only its own buffers.
    std::memcpy(static_cast<cef_pdf_print_settings_t*>(this), &src, sizeof(src));
    page_ranges = header_template = footer_template = cef_string_t{nullptr, 0, nullptr};
    // With the copy flag 1, each string gets its own buffer. An empty source (null str, length 0)
    // leaves the field empty.
    cef_string_utf16_set(src.page_ranges.str, src.page_ranges.length, &page_ranges, 1);
    cef_string_utf16_set(src.header_template.str, src.header_template.length, &header_template, 1);
    cef_string_utf16_set(src.footer_template.str, src.footer_template.length, &footer_template, 1);
    return *this;
  }
  ~CefPdfPrintSettings() {
    cef_string_utf16_clear(&page_ranges);
    cef_string_utf16_clear(&header_template);
    cef_string_utf16_clear(&footer_template);
  }
};

// Cookie information owning its strings; copies copy them.
class CefCookie : public cef_cookie_t {
 public:
  CefCookie() {
    std::memset(static_cast<cef_cookie_t*>(this), 0, sizeof(cef_cookie_t));
    size = sizeof(cef_cookie_t);
  }
  CefCookie(const CefCookie& other) : CefCookie() { *this = other; }
  // This follows the same steps as CefPdfPrintSettings: a self-check, clearing the owned strings,
  // a memcpy, dropping the copied pointers, then deep-copying name, value, domain and path.
  CefCookie& operator=(const CefCookie& other) {
    if (this == &other)
      return *this;
    cef_string_t* mine[] = {&name, &value, &domain, &path};
    for (cef_string_t* s : mine)
      cef_string_utf16_clear(s);
    const cef_cookie_t& src = other;
    std::memcpy(static_cast<cef_cookie_t*>(this), &src, sizeof(src));
    // Leaving the memcpy'd pointers here would make this cookie and `other` free the same buffers
    // in their destructors.
    name = value = domain = path = cef_string_t{nullptr, 0, nullptr};
    cef_string_utf16_set(src.name.str, src.name.length, &name, 1);
    cef_string_utf16_set(src.value.str, src.value.length, &value, 1);
    cef_string_utf16_set(src.domain.str, src.domain.length, &domain, 1);
    cef_string_utf16_set(src.path.str, src.path.length, &path, 1);
    return *this;
  }
  ~CefCookie() {
    cef_string_utf16_clear(&name);
    cef_string_utf16_clear(&value);
    cef_string_utf16_clear(&domain);
    cef_string_utf16_clear(&path);
  }
};

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_WRAPPERS_H_
