/*
 * Bridges a two-slot text clipboard to the X server's CLIPBOARD and PRIMARY selections. The public
 * calls setText and readText record text, ownership requests and queued reads under the shared
 * lock, then write a byte to a pipe. A Session on the worker thread drains that queue in takeWork,
 * waits in poll on both the XCB socket and the pipe, and passes X events to handlers that take
 * ownership, answer other clients' conversions and collect the conversions it started. Only one
 * read runs at a time: finishRead clears it and wakes the loop so the next queued read starts.
 * When the connection fails or breaks, run answers the queued reads and the object serves from its
 * in-memory texts.
 */
#include "chromium/XcbClipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "include/base/cef_logging.h"

namespace cefstandin {

namespace {

// Atoms the clipboard speaks, interned once per connection.
enum Atom {
  // Indexes into kAtomNames and Session::atoms; kAtomCount sizes both arrays, so a new atom needs
  // its name at the same position.
  kClipboardAtom,
  kTargets,
  kTimestamp,
  kUtf8String,
  kText,
  kTextPlainUtf8,
  kTextPlain,
  kIncr,
  kReadProperty,  // where a converted selection is put for this clipboard
  kTimeProperty,  // appended to (zero bytes) to read the server's time
  kAtomCount
};
const char* const kAtomNames[kAtomCount] = {
    "CLIPBOARD", "TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT", "text/plain;charset=utf-8",
    "text/plain", "INCR", "TAVREL_CLIPBOARD_READ", "TAVREL_CLIPBOARD_TIME"};

// Deleter for XCB replies, which libxcb allocates with malloc and the caller releases with free.
template <typename T>
struct FreeReply {
  void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

}  // namespace

// The X thread's side: the connection, the window and the selections' state. Only on the X thread.
class XcbClipboard::Session {
 public:
  Session(XcbClipboard& owner, xcb_connection_t* connection) : owner(owner), c(connection) {}
  // The window is destroyed only when open got as far as creating it; disconnecting also ends this
  // client's ownership of any selection.
  ~Session() {
    if (window != XCB_NONE)
      xcb_destroy_window(c, window);
    xcb_disconnect(c);
  }

  // Interns the atoms and makes the window; false (with the reason) when the server refuses.
  bool open(std::string& reason) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    // The first screen's root becomes the window's parent; an empty roots list gives a null data
    // pointer, which is caught below.
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen) {
      reason = "the display has no screen";
      return false;
    }
    // Every intern request is sent before any reply is awaited, so the round trips overlap instead
    // of running one after another.
    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i)
      cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])),
                                   kAtomNames[i]);
    for (int i = 0; i < kAtomCount; ++i) {
      Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
      if (!reply) {
        reason = std::string("interning ") + kAtomNames[i] + " failed";
        return false;
      }
      atoms[i] = reply->atom;
    }
    // Slot 0 is CLIPBOARD and slot 1 is PRIMARY, the same indexes that texts, owned and ownPending
    // use.
    selections[0] = atoms[kClipboardAtom];
    selections[1] = XCB_ATOM_PRIMARY;
    window = xcb_generate_id(c);
    // Property-change events on this window are how this side learns both the server time
    // (kTimeProperty) and each INCR chunk (kReadProperty).
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    // The largest property one request carries, in bytes (BIG-REQUESTS counts when offered).
    maxPropertyBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 32;
    xcb_flush(c);
    // The flush sends the queued window creation, and any protocol or socket failure up to this
    // point shows as a connection error.
    return !xcb_connection_has_error(c);
  }

  // Runs until the clipboard stops or the connection breaks (then false).
  bool loop() {
    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
      // Queued work is taken first on every turn, so a wake from setText or readText is acted on
      // before poll sleeps again.
      if (!takeWork())
        return true;
      // Only events already read from the socket are handled here; xcb_poll_for_event does not
      // block.
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        handle(event);
        std::free(event);
      }
      // The deadline is checked after the events are handled, so an answer that arrived in time
      // wins over the timeout.
      if (read.active && std::chrono::steady_clock::now() >= read.deadline) {
        VLOG(1) << "chromium engine: clipboard: the selection's owner did not answer in time";
        finishRead(std::string());
      }
      xcb_flush(c);
      if (xcb_connection_has_error(c))
        return false;
      // poll sleeps without a limit unless a read is pending. Otherwise it wakes just after the
      // deadline: 1499.6 ms left truncates to 1499 and becomes 1500, and a deadline already past
      // gives 1.
      int timeout = -1;
      if (read.active) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            read.deadline - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<int64_t>(1, left.count() + 1));
      }
      // The pipe in the second slot only wakes the loop. Its bytes carry no meaning and are
      // drained until read fails, which the non-blocking pipe does once it is empty.
      pollfd fds[2] = {{fd, POLLIN, 0}, {owner.wakeRead, POLLIN, 0}};
      ::poll(fds, 2, timeout);
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(owner.wakeRead, drain, sizeof(drain)) > 0) {
        }
      }
    }
  }

  // Fails the read under way, if any ("" to its caller).
  void abandonRead() {
    // run calls this after the loop ends, so a caller whose read was under way still gets its
    // callback.
    if (read.active)
      finishRead(std::string());
  }

 private:
  // The one conversion under way. Resetting it to a default instance marks no read as active;
  // `which` indexes selections, and `deadline` moves forward with each step of progress.
  struct ActiveRead {
    bool active = false;
    int which = 0;
    xcb_atom_t target = XCB_NONE;
    bool incremental = false;
    xcb_atom_t type = XCB_NONE;  // of the data read so far
    std::string data;
    std::chrono::steady_clock::time_point deadline;
    TextCallback done;
  };

  // Takes what the public side queued: ownership to take, the next read. False when stopping.
  bool takeWork() {
    // The shared state is copied under the lock, and X requests and callbacks are issued after the
    // lock is released, so neither runs while holding owner.lock.
    bool own[2] = {false, false};
    std::optional<Read> next;
    std::string ownedText;
    bool answerFromText = false;
    {
      std::lock_guard<std::mutex> guard(owner.lock);
      if (owner.stopping)
        return false;
      for (int i = 0; i < 2; ++i) {
        own[i] = owner.ownPending[i];
        owner.ownPending[i] = false;
      }
      // A new read is taken only when none is active, which keeps reads strictly one at a time.
      if (!read.active && !owner.reads.empty()) {
        next = std::move(owner.reads.front());
        owner.reads.pop_front();
        const int i = static_cast<int>(next->which);
        // When this side owns the selection, the queued read is answered from the stored text
        // without asking X.
        if (owner.owned[i]) {
          answerFromText = true;
          ownedText = owner.texts[i];
        }
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (own[i]) {
        // The server's time comes with the PropertyNotify of this empty append.
        wantOwnership[i] = true;
        // A zero-length append changes nothing, but it still produces a PropertyNotify whose time
        // field is a server timestamp, and propertyChanged hands that timestamp to takeOwnership.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, atoms[kTimeProperty], XCB_ATOM_STRING,
                            8, 0, nullptr);
      }
    }
    if (next) {
      if (answerFromText) {
        next->done(std::move(ownedText));
        // Only one queued read is taken per turn, so waking again lets the loop take the next one.
        owner.wake();  // more reads may wait
      } else {
        startRead(static_cast<int>(next->which), std::move(next->done));
      }
    }
    return true;
  }

  // UTF8_STRING is tried first; converted falls back to STRING when the owner gives no property.
  void startRead(int which, TextCallback done) {
    read = ActiveRead();
    read.active = true;
    read.which = which;
    read.done = std::move(done);
    convert(atoms[kUtf8String]);
  }

  // Each conversion attempt restarts the timeout. The read property is deleted first so a value
  // left by an earlier read is not taken as this one's answer.
  void convert(xcb_atom_t target) {
    read.target = target;
    read.deadline = std::chrono::steady_clock::now() + kReadTimeout;
    xcb_delete_property(c, window, atoms[kReadProperty]);
    xcb_convert_selection(c, window, selections[read.which], target, atoms[kReadProperty],
                          XCB_CURRENT_TIME);
  }

  // STRING data is Latin-1 and is converted to UTF-8, while any other type passes through. read is
  // reset before the callback runs, so a callback that calls readText only queues work for a later
  // turn.
  void finishRead(std::string raw) {
    std::string text = read.type == XCB_ATOM_STRING ? latin1ToUtf8(raw) : std::move(raw);
    TextCallback done = std::move(read.done);
    read = ActiveRead();
    owner.wake();  // the next read, if any, starts on the next turn
    done(clipboardText(text));
  }

  // Reads the read property (deleting it); false when it is gone.
  bool takeProperty(xcb_atom_t& type, std::string& bytes) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 1, window, atoms[kReadProperty], XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<uint32_t>(kMaxClipboardBytes / 4 + 1)),
        nullptr));
    if (!reply)
      return false;
    type = reply->type;
    const int length = xcb_get_property_value_length(reply.get());
    bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                 static_cast<size_t>(std::max(0, length)));
    return true;
  }

  void handle(xcb_generic_event_t* event) {
    // The top bit marks events another client sent through SendEvent and is masked off; type 0 is
    // an error, not an event.
    switch (event->response_type & 0x7f) {
      case 0:
        VLOG(1) << "chromium engine: clipboard: X error "
                << static_cast<int>(reinterpret_cast<xcb_generic_error_t*>(event)->error_code);
        break;
      case XCB_PROPERTY_NOTIFY:
        propertyChanged(*reinterpret_cast<xcb_property_notify_event_t*>(event));
        break;
      case XCB_SELECTION_REQUEST:
        serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
        break;
      case XCB_SELECTION_CLEAR:
        cleared(*reinterpret_cast<xcb_selection_clear_event_t*>(event));
        break;
      case XCB_SELECTION_NOTIFY:
        converted(*reinterpret_cast<xcb_selection_notify_event_t*>(event));
        break;
      default:
        break;
    }
  }

  // Only new values on this side's own window matter; deletions, including the ones takeProperty
  // causes, are ignored.
  void propertyChanged(const xcb_property_notify_event_t& event) {
    if (event.window != window || event.state != XCB_PROPERTY_NEW_VALUE)
      return;
    // Every selection waiting for ownership is taken with this one timestamp.
    if (event.atom == atoms[kTimeProperty]) {
      for (int i = 0; i < 2; ++i) {
        if (wantOwnership[i])
          takeOwnership(i, event.time);
      }
    } else if (event.atom == atoms[kReadProperty] && read.active && read.incremental) {
      // The next chunk of an INCR transfer; an empty one ends it.
      xcb_atom_t type = XCB_NONE;
      std::string chunk;
      if (!takeProperty(type, chunk))
        return;
      if (chunk.empty()) {
        finishRead(std::move(read.data));
        return;
      }
      read.type = type;
      // Each chunk restarts the timeout, so a long transfer that keeps progressing is not cut off.
      read.deadline = std::chrono::steady_clock::now() + kReadTimeout;
      // Data beyond kMaxClipboardBytes is dropped, but chunks are still taken so the owner can
      // finish; for example, with 10 bytes of room left, a 100-byte chunk adds 10.
      if (read.data.size() < kMaxClipboardBytes)
        read.data.append(chunk, 0, kMaxClipboardBytes - read.data.size());
    }
  }

  // SetSelectionOwner has no reply, and the server ignores it when the time is older than the
  // selection's last change, so ownership is confirmed by asking who owns the selection now.
  void takeOwnership(int i, xcb_timestamp_t time) {
    wantOwnership[i] = false;
    xcb_set_selection_owner(c, window, selections[i], time);
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selections[i]), nullptr));
    if (reply && reply->owner == window) {
      // The time is kept both to answer TIMESTAMP and to ignore requests and clears that predate
      // this ownership.
      acquired[i] = time;
      return;
    }
    LOG(WARNING) << "chromium engine: clipboard: could not own the "
                 << (i == 0 ? "CLIPBOARD" : "PRIMARY")
                 << " selection; other applications do not see the copied text";
    // 0 means the selection is not ours; serve then refuses every request for it.
    acquired[i] = 0;
  }

  void cleared(const xcb_selection_clear_event_t& event) {
    if (event.owner != window)
      return;
    for (int i = 0; i < 2; ++i) {
      // A clear stamped before the current ownership belongs to an earlier term and is skipped.
      if (event.selection != selections[i] || acquired[i] == 0 || event.time < acquired[i])
        continue;
      acquired[i] = 0;
      std::lock_guard<std::mutex> guard(owner.lock);
      // A text set meanwhile takes the selection back; otherwise another application's text is
      // the selection now.
      if (!owner.ownPending[i] && !wantOwnership[i]) {
        owner.owned[i] = false;
        owner.texts[i].clear();
      }
    }
  }

  void serve(const xcb_selection_request_event_t& request) {
    // A requestor that names no property gets the answer in a property named by the target atom.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    int which = -1;
    for (int i = 0; i < 2; ++i) {
      if (request.selection == selections[i])
        which = i;
    }
    bool answered = false;
    // Requests stamped before this side's ownership began are refused, and CurrentTime is
    // accepted.
    if (which >= 0 && acquired[which] != 0 &&
        (request.time == XCB_CURRENT_TIME || request.time >= acquired[which])) {
      std::string text;
      bool owned = false;
      {
        std::lock_guard<std::mutex> guard(owner.lock);
        owned = owner.owned[which];
        text = owner.texts[which];
      }
      if (owned)
        answered = answer(request.requestor, property, request.target, which, text);
    }
    // The reply is a SelectionNotify sent to the requestor; XCB sends 32 bytes of it.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered ? property : XCB_NONE;
    char buffer[32] = {};
    std::memcpy(buffer, &notify, sizeof(notify));
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
  }

  // Puts the selection's text as `target` on the requestor's property; false for a target it
  // does not offer or text too large for one request.
  bool answer(xcb_window_t requestor,
              xcb_atom_t property,
              xcb_atom_t target,
              int which,
              const std::string& text) {
    // TARGETS lists every target answer() accepts, as 32-bit ATOM values.
    if (target == atoms[kTargets]) {
      const xcb_atom_t offered[] = {atoms[kTargets],     atoms[kTimestamp],     atoms[kUtf8String],
                                    atoms[kText],        atoms[kTextPlainUtf8], XCB_ATOM_STRING,
                                    atoms[kTextPlain]};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                          sizeof(offered) / sizeof(offered[0]), offered);
      return true;
    }
    // Answers with the time the selection was acquired, as a single 32-bit INTEGER.
    if (target == atoms[kTimestamp]) {
      const uint32_t time = acquired[which];
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                          &time);
      return true;
    }
    std::string data;
    xcb_atom_t type = target;
    // TEXT lets the owner choose the type, so it is answered as UTF8_STRING; the other two use
    // their own target as the type.
    if (target == atoms[kUtf8String] || target == atoms[kText] || target == atoms[kTextPlainUtf8]) {
      data = text;
      if (target == atoms[kText])
        type = atoms[kUtf8String];
    } else if (target == XCB_ATOM_STRING || target == atoms[kTextPlain]) {
      data = utf8ToLatin1(text);
    } else {
      return false;
    }
    if (data.size() > maxPropertyBytes) {
      LOG(WARNING) << "chromium engine: clipboard: " << data.size()
                   << " bytes do not fit one X request (" << maxPropertyBytes
                   << "); the request is refused";
      return false;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                        static_cast<uint32_t>(data.size()), data.data());
    return true;
  }

  void converted(const xcb_selection_notify_event_t& event) {
    // Notifications for another window or selection, or arriving when no read is active, are
    // ignored.
    if (!read.active || event.requestor != window || event.selection != selections[read.which])
      return;
    if (event.property == XCB_NONE) {
      // No UTF-8 from the owner (or no owner): Latin-1 next, then nothing.
      if (read.target == atoms[kUtf8String])
        convert(XCB_ATOM_STRING);
      else
        finishRead(std::string());
      return;
    }
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    if (!takeProperty(type, bytes)) {
      finishRead(std::string());
      return;
    }
    // The INCR property's value (a size) is not used; deleting the property in takeProperty
    // already told the owner to begin sending chunks.
    if (type == atoms[kIncr]) {
      // The owner sends chunks as this side deletes the property (takeProperty did).
      read.incremental = true;
      read.deadline = std::chrono::steady_clock::now() + kReadTimeout;
      return;
    }
    read.type = type;
    finishRead(std::move(bytes));
  }

  XcbClipboard& owner;
  xcb_connection_t* const c;
  xcb_window_t window = XCB_NONE;
  xcb_atom_t atoms[kAtomCount] = {};
  xcb_atom_t selections[2] = {XCB_NONE, XCB_NONE};  // by ClipboardSelection
  size_t maxPropertyBytes = 0;
  xcb_timestamp_t acquired[2] = {0, 0};  // when each selection became this window's; 0: not ours
  bool wantOwnership[2] = {false, false};  // waiting for the server's time to take it
  ActiveRead read;
};

// The pipe is non-blocking so that wake never blocks and the loop's drain stops when the pipe is
// empty. Without it the thread is never started and broken stays true, so the public calls use
// texts.
XcbClipboard::XcbClipboard(const std::string& display) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    LOG(WARNING) << "chromium engine: clipboard: no wake pipe (" << std::strerror(errno)
                 << "); the clipboard is kept in memory";
    broken = true;
    return;
  }
  wakeRead = fds[0];
  wakeWrite = fds[1];
  thread = std::thread([this, display] { run(display); });
}

// stopping is set under the lock before the wake so takeWork sees it on the next turn; joining
// before closing keeps the pipe's descriptors valid while the thread still polls them.
XcbClipboard::~XcbClipboard() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  wake();
  if (thread.joinable())
    thread.join();
  if (wakeRead >= 0)
    ::close(wakeRead);
  if (wakeWrite >= 0)
    ::close(wakeWrite);
}

void XcbClipboard::wake() {
  const char byte = 1;
  // A full pipe wakes the thread as well.
  [[maybe_unused]] ssize_t written = ::write(wakeWrite, &byte, 1);
}

// The text is stored and marked owned even without X, so later reads in this process see it; an
// ownership request is queued only while the thread is live.
void XcbClipboard::setText(ClipboardSelection which, const std::string& text) {
  std::string value = clipboardText(text);
  const int i = static_cast<int>(which);
  {
    std::lock_guard<std::mutex> guard(lock);
    texts[i] = std::move(value);
    owned[i] = true;
    if (broken || stopping)
      return;
    ownPending[i] = true;
  }
  wake();
}

// There are three outcomes: queued for X when the text is not owned and X is live; answered at
// once from texts when it is owned or X is broken; answered with "" when stopping. done is set to
// null after being moved, so the queued case reaches wake instead of calling it.
void XcbClipboard::readText(ClipboardSelection which, TextCallback done) {
  const int i = static_cast<int>(which);
  std::string text;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!broken && !stopping && !owned[i]) {
      reads.push_back(Read{which, std::move(done)});
      done = nullptr;
    } else if (!stopping) {
      text = texts[i];
    }
  }
  if (done)
    done(std::move(text));
  else
    wake();
}

// Session lives only inside the else block, so its destructor disconnects before the leftover
// reads are answered.
void XcbClipboard::run(const std::string& display) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  std::string reason;
  bool ok = false;
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    reason = "cannot connect to display " + display;
  } else {
    Session session(*this, connection);
    if (session.open(reason)) {
      VLOG(1) << "chromium engine: the clipboard is X's on display " << display;
      ok = session.loop();
      if (!ok)
        reason = "the connection to display " + display + " broke";
    }
    // Runs whether open failed or the loop ended, so a read under way still gets its callback.
    session.abandonRead();
  }
  std::deque<Read> left;
  bool answerEmpty = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    broken = true;
    left.swap(reads);
    for (bool& pending : ownPending)
      pending = false;
    // The loop returns true only after seeing stopping, so the leftover reads get "" whenever
    // stopping was set, even if the connection broke first.
    answerEmpty = ok || stopping;
  }
  if (!ok && !reason.empty())
    LOG(WARNING) << "chromium engine: clipboard: " << reason << "; the clipboard is kept in memory";
  // Reads queued meanwhile get "" when stopping, else what the memory clipboard would answer.
  for (Read& r : left) {
    std::string text;
    if (!answerEmpty) {
      std::lock_guard<std::mutex> guard(lock);
      text = texts[static_cast<int>(r.which)];
    }
    r.done(std::move(text));
  }
}

}  // namespace cefstandin
