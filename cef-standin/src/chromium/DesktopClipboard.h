// The desktop's clipboard as the chromium engine's pages share it. Headless Chromium keeps a
// clipboard of its own in memory that no other application sees, so the engine bridges: what a
// page copies or cuts is put here, and a page's paste reads from here. On a desktop with an X
// display (DISPLAY set and reachable) these are X's CLIPBOARD and PRIMARY selections, owned and
// read through XcbClipboard; without one an in-memory clipboard that the runtime's pages share.
// Text only (UTF-8); rich content stays inside Chromium.
#ifndef TAVREL_STANDIN_CHROMIUM_DESKTOPCLIPBOARD_H_
#define TAVREL_STANDIN_CHROMIUM_DESKTOPCLIPBOARD_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace cefstandin {

// X's two selections: what was copied (Ctrl+C), and what was last selected (middle-click paste).
enum class ClipboardSelection { kClipboard = 0, kPrimary = 1 };

// The most text the clipboard takes or gives, in UTF-8 bytes; longer text is cut to it.
constexpr size_t kMaxClipboardBytes = size_t{4} << 20;

// `text` as valid UTF-8 (every invalid byte becomes U+FFFD) of at most kMaxClipboardBytes, cut at
// a character boundary. Pure.
std::string clipboardText(const std::string& text);
// ISO Latin-1 (X's STRING) to UTF-8, and back (characters Latin-1 lacks become '?'). Pure.
std::string latin1ToUtf8(const std::string& latin1);
std::string utf8ToLatin1(const std::string& utf8);

// Thread safety: every implementation is safe to call from any thread.
class DesktopClipboard {
 public:
  using TextCallback = std::function<void(std::string text)>;

  virtual ~DesktopClipboard() = default;

  // `text` (cut by clipboardText) becomes the selection's content.
  virtual void setText(ClipboardSelection which, const std::string& text) = 0;
  // Reads the selection; `done` gets its text, empty when it holds none or its owner did not
  // answer in time. `done` runs exactly once, on the caller's thread or the clipboard's own, never
  // under a lock of the clipboard's.
  virtual void readText(ClipboardSelection which, TextCallback done) = 0;
};

// The clipboard without a display: two texts under one lock. Thread safety: safe, all state
// under `lock`.
class MemoryClipboard : public DesktopClipboard {
 public:
  void setText(ClipboardSelection which, const std::string& text) override;
  // Answers at once, on the caller's thread.
  void readText(ClipboardSelection which, TextCallback done) override;

 private:
  std::mutex lock;
  std::string texts[2];  // by ClipboardSelection
};

// The X clipboard when DISPLAY names a display, the in-memory one otherwise. A display that cannot
// be reached is only found out on the X clipboard's thread (connecting must not hold up the
// engine's start); that clipboard then serves from memory, as MemoryClipboard does.
std::shared_ptr<DesktopClipboard> openDesktopClipboard();

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_DESKTOPCLIPBOARD_H_
