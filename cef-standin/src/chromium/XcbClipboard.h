// X's CLIPBOARD and PRIMARY selections for the chromium engine's pages, spoken over XCB by one
// owned thread with its own connection and a small unmapped window.
//
// Owning: setText keeps the text and takes the selection (at a server time read from a property
// change on the window, as ICCCM asks); other clients' requests are answered with TARGETS,
// TIMESTAMP, UTF8_STRING, TEXT, text/plain;charset=utf-8 (as UTF-8) and STRING, text/plain (as
// Latin-1), in one property (no INCR: the text is at most kMaxClipboardBytes, which a server with
// BIG-REQUESTS takes at once; a larger request is refused with a WARNING). Losing the selection
// (SelectionClear) forgets the text.
// Reading: a selection this clipboard owns is answered from its text; otherwise it converts the
// selection to UTF8_STRING (then STRING) into a property of its window, reading INCR transfers
// chunk by chunk; an owner silent for kReadTimeout gives "". Reads are served one at a time.
#ifndef TAVREL_STANDIN_CHROMIUM_XCBCLIPBOARD_H_
#define TAVREL_STANDIN_CHROMIUM_XCBCLIPBOARD_H_

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "chromium/DesktopClipboard.h"

namespace cefstandin {

// Thread safety: safe. The public methods queue work under `lock` and wake the X thread through a
// pipe; everything X (the connection, the window, ownership times, the read under way) belongs to
// the X thread alone. Callbacks run on the X thread, outside `lock`. Destruction stops the thread
// and answers every read still queued with "", then disconnects (which gives up the selections).
class XcbClipboard : public DesktopClipboard {
 public:
  static constexpr auto kReadTimeout = std::chrono::seconds(2);

  // Connects to `display` on its own thread. When that fails (or the connection breaks later) a
  // WARNING is logged once and the clipboard serves from memory from then on.
  explicit XcbClipboard(const std::string& display);
  ~XcbClipboard() override;

  XcbClipboard(const XcbClipboard&) = delete;
  XcbClipboard& operator=(const XcbClipboard&) = delete;

  void setText(ClipboardSelection which, const std::string& text) override;
  void readText(ClipboardSelection which, TextCallback done) override;

 private:
  struct Read {
    ClipboardSelection which;
    TextCallback done;
  };
  class Session;  // the X side, on the X thread (XcbClipboard.cpp)

  void run(const std::string& display);
  void wake();

  std::mutex lock;
  // Under `lock`:
  std::string texts[2];          // by ClipboardSelection: what this side set last
  bool owned[2] = {false, false};  // the X selection is (to be) ours and holds texts[i]
  bool ownPending[2] = {false, false};  // set by setText, taken by the X thread
  std::deque<Read> reads;
  bool stopping = false;
  bool broken = false;  // no X: served from `texts`

  int wakeRead = -1, wakeWrite = -1;  // the pipe that wakes the X thread
  std::thread thread;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_XCBCLIPBOARD_H_
