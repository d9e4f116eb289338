// The synthetic engine: no web content, but deterministic pixels and load results, so that tests
// can predict every pixel of a frame and see that input, resizes and reloads arrived.
//
// Frame. Width = round(view width x scale), height = round(view height x scale), each at least 1
// and at most kMaxFrameSide; the view rectangle and the device scale come from the render handler
// (asked at creation and on every resize). Pixels are BGRA; below, a colour is written as the
// little-endian 32-bit word 0xAARRGGBB, which is what a uint32_t read of the four bytes gives.
// Painted in this order, later layers over earlier ones:
//
// 1. Background: every pixel is 0xFF000000 | (fnv1a32(url) & 0x007F7F7F), where `url` is the UTF-8
//    text of the URL last navigated to (also after a failed load) and fnv1a32 is 32-bit FNV-1a
//    (offset basis 0x811C9DC5, prime 0x01000193) over its bytes.
//
// 2. Cursor marker, only while the mouse is inside the view (after a move or click, until a move
//    with mouseLeave): a square of frame pixels centred on cx = floor(mouseX x scale),
//    cy = floor(mouseY x scale), covering cx - r .. cx + r and cy - r .. cy + r inclusive, with
//    r = max(1, round(2 x scale)), clipped to the frame. Its colour shows the held buttons:
//    no button 0xFFFFFFFF (white); otherwise 0xFF000000 | 0xFF0000 if the left button is held |
//    0x00FF00 if the middle one is | 0x0000FF if the right one is. A button is held from a click
//    with mouseUp false until a click of that button with mouseUp true. Wheel events record their
//    position but neither show nor hide the marker.
//
// 3. Data row: frame row 0 carries the engine's state, one value per pixel, slot i at x = i (slots
//    beyond the frame width are left out). A value v is stored as 0xFF000000 | (v & 0x00FFFFFF):
//    blue = bits 0-7, green = bits 8-15, red = bits 16-23 (negative values in two's complement).
//    The slots are listed in DataSlot; the rest of row 0 shows layers 1 and 2.
//
// Keys and focus. Every key event, of any type and with or without focus, counts in
// kSlotKeyEvents and leaves its fields in the kSlotLastKey* slots. The view also holds the text of
// one text field, which the page keeps focused: it starts empty and is emptied by every load.
// Only while the view has the focus (SetFocus(true) until SetFocus(false); a new view has none):
// a char event or a key down (type 1, which carries its text as Chromium's key downs do) whose
// character is at least 0x20 and not 0x7F appends that UTF-16 code unit (up to kMaxTextUnits,
// further ones are dropped); a raw key down or key down with windows_key_code 8
// (Backspace) removes the last code unit; one with windows_key_code 13 (Enter) submits: it counts
// in kSlotSubmits and keeps the text. The text shows as its length in code units and
// fnv1a32 of its UTF-16LE bytes (two per code unit, low byte first).
//
// Input methods. Only while the view has the focus: ImeSetComposition puts its text (the ranges
// are ignored) at the end of the field's text in place of the composition before it, if any (an
// empty text just removes that one); ImeCommitText puts its text there instead and ends the
// composition; ImeFinishComposingText keeps the composition as text; ImeCancelComposition removes
// it. The kMaxTextUnits limit holds. Each change (and each commit) reports
// OnImeCompositionRangeChanged: the composition's range of the text in UTF-16 code units (an empty
// range at the end of the text once there is none) and for each of its code units the rectangle
// (kImeCharWidth * index, h / 2, kImeCharWidth, kImeCharHeight), index counted from the start of
// the text, h the view height.
//
// Loads. navigate(), reload(), goBack() and goForward() run the load at once:
// OnLoadingStateChange(true), OnAddressChange(url), then either OnLoadStart, OnTitleChange(title),
// OnLoadEnd(200) for a well-formed URL, or OnLoadError for a failed one, then
// OnLoadingStateChange(false), then a repaint. The title is the percent-decoded value of the URL's
// first "title" query parameter, or the URL itself when it has none (see pageTitle). stopLoad() has
// nothing to stop (loads complete at once) and is only counted.
//
// History. navigate() drops the entries after the current one and appends its URL (failed loads
// too, as browsers keep error pages); reload() keeps the history; goBack() and goForward() move to
// the neighbouring entry and load it (transition TT_EXPLICIT | TT_FORWARD_BACK_FLAG), and do
// nothing at either end. OnLoadingStateChange reports canGoBack and canGoForward of the history as
// it is after the move.
//
// Cursor. Every mouse event except a leave places the pointer over a region of the view (view
// coordinates, w x h the view rectangle): x >= w / 2 is a link (CT_HAND); x < w / 2 and
// y >= h / 2 a text field (CT_IBEAM); the rest plain page (CT_POINTER). OnCursorChange reports a
// region's type when it differs from the last one reported (a new view starts at CT_POINTER).
//
// Scripts. executeJavaScript() runs nothing but the page scripts below; every script is counted in
// the data row.
//
// Dialogs and windows. A script whose whole text starts with one of these prefixes acts as the page
// would (texts are UTF-8, "|" separates fields):
//   "alert:<message>", "confirm:<message>", "prompt:<message>|<default>": opens that dialog (origin:
//     the view's URL). While it is open kSlotDialogOpen is 1 and a second dialog script is ignored.
//     Its answer counts in kSlotDialogsAnswered, kSlotLastDialogSuccess and
//     kSlotLastDialogInputHash; a load while it is open drops it (the dialog state is reset, a
//     later answer is ignored). Dismissed without a handler: alert OK, confirm and prompt Cancel.
//   "beforeunload:<message>": arms a leave-page question. The next navigate(), reload(), goBack() or
//     goForward() asks it first (is_reload for reload()); OK goes on with that load, Cancel stays,
//     counted in kSlotLeavePagesRefused. Every load disarms it.
//   "open:<url>|<frameName>|<t: user gesture>|<x,y,width,height>": asks for a new window (the last
//     three fields optional; with features the disposition is CEF_WOD_NEW_POPUP, else
//     CEF_WOD_NEW_FOREGROUND_TAB). A browser that takes it gets a synthetic view loading <url>
//     whose opener is this view; kSlotPopupsTaken counts them.
//   "post:<text>": a page opened by another posts <text> to its opener (kSlotMessagesReceived,
//     kSlotLastMessageHash there); nothing without a living opener.
//   "close:": window.close(). Only a page opened by another may close its window (the browser asks
//     DoClose, then closes); elsewhere it is ignored, as browsers do.
//
// Scripts that trigger file choosers and downloads are listed in SyntheticFiles.h.
// Mouse buttons and modifiers. The data row shows the held buttons (kSlotButtons, and the
// marker's colour) and the flags of the last mouse event (kSlotLastModifiers) as the browser sent
// them: the client adds the held buttons to moves and wheel events itself.
//
// Drags (SyntheticDrag.cpp). Into the page: the left half of the view (x < width / 2) accepts a
// drag with the first of DRAG_OPERATION_COPY, LINK and MOVE the allowed operations hold (none when
// they hold none of them); the right half refuses it (DRAG_OPERATION_NONE). Enter and every move
// report the operation through UpdateDragCursor when it changed since the drag entered (the first
// is always reported). A drop where the drag is accepted sets the title to "drop files <display
// names joined by ','>" when files are dragged, else "drop link <URL>", else "drop text <fragment
// text>", else "drop html <fragment HTML>"; a refused drop sets it to "drop refused". Leave, over
// and drop without an entered drag do nothing.
// Out of the page: a left press in the link region followed by a move with the left button held
// at least kDragThreshold pixels away (either axis) starts dragging the link: StartDragging with
// link kLinkUrl, link title kLinkTitle, fragment text kLinkUrl, DRAG_OPERATION_COPY |
// DRAG_OPERATION_LINK, at the press point. While it runs, moves start nothing. A drag the client
// declines (StartDragging false) ends at once and sets the title to "dragend 0"; one it runs
// ends at DragSourceSystemDragEnded, setting the title to "dragend <operation>" with the operation
// of the DragSourceEndedAt before it (0 without one). A release or a load forgets a press.
//
// Tooltip and status text (SyntheticMouse.cpp). Over the link region the tooltip is kLinkTitle
// and the status text kLinkUrl; anywhere else, and after a leave, both are empty. Each is reported
// (OnTooltip, OnStatusMessage) when it changes, after the cursor.
//
// Context menu. A right-button press (mouseUp false) asks for a context menu at the pointer,
// unless the URL holds kNoContextMenuMarker (the page cancels its context menus). The spot: the
// page (CM_TYPEFLAG_PAGE); over the link region also CM_TYPEFLAG_LINK with link URL kLinkUrl and
// title kLinkTitle; over the text field region CM_TYPEFLAG_EDITABLE, editable, with
// CM_TYPEFLAG_SELECTION and the text as selection text while the whole text is selected, and the
// edit flags: can undo / redo while there is something to undo / redo, can cut, copy and delete
// while text is selected, can paste while the clipboard holds text, can select all while there is
// text.
//
// Edit commands (CEF's frame commands and the menu's) act on the text field whether or not the
// view has the focus. Select All selects the whole text (when there is any); a left press, typing
// and every edit end the selection (typed text and Backspace replace a selected text). Copy puts
// a selected text on the clipboard, Cut also removes it, Delete removes it, Paste replaces the
// selection by the clipboard's text or appends that text (up to kMaxTextUnits). Every change of
// the text by typing or an edit can be undone and redone (up to 100 steps; a new edit drops what
// could be redone; a load forgets both). The clipboard is the engine's, shared by all its views;
// "Copy link address" puts the link's URL on it.
//
// Scripts. executeJavaScript() runs nothing; it is counted in the data row.
//
// Queries (the message router's renderer side). A script that reads exactly
// "cefQuery:" mode ":" request, with mode "o" (answered once) or "p" (persistent) and the request
// percent-encoded UTF-8, sends a query as the page's window.cefQuery would: its request id is
// the document's next number from 1 (every load starts a new document with new numbers). A
// script "cefQueryCancel:" n cancels the document's open query n as window.cefQueryCancel would;
// other n are ignored. Each answer to an open query of the current document sets the title
// (OnTitleChange) to "query <n> success: <response>" or "query <n> failure <code>: <message>";
// a success closes a query that is not persistent, a failure closes any. Answers for another
// document or a closed query are dropped. A malformed trigger (bad mode or escape) is ignored.
//
// Questions of trust (SyntheticTrust.cpp). A script "permission:" n asks a permission prompt for
// the cef_permission_request_types_t bits n (decimal) of the page's origin (scheme://host[:port]);
// "media:" n asks media access for cef_media_access_permission_types_t bits n. The answer sets the
// title to "permission <origin> <result>" (accept, deny, dismiss) or "media <origin> <allowed
// bits>"; answers for an earlier document are dropped. Loads: a URL whose query has "certerror=" n
// (a negative ERR_CERT_* code) first asks about the certificate (subject CN the URL's host, issuer
// "Synthetic Test CA", valid from 2025-01-01 to 2035-01-01 UTC, DER bytes the UTF-8 of "synthetic
// certificate " + host, status CERT_STATUS_AUTHORITY_INVALID); refused, the load fails with
// OnLoadError(n, "net::ERR_CERT_...", url). A URL whose query has "auth=" realm then asks for a
// login (host and port of the URL, scheme "basic", not a proxy): credentials with a non-empty user
// load it with the title "auth <user> <password length in bytes>" and status 200; a cancel commits
// the server's refusal: title "401", OnLoadEnd(401). The password itself is never shown or kept.
//
// Resources. A URL for which the application registered a scheme handler factory (its scheme and
// host, or its scheme alone) loads through that factory's handler on a resource thread: after
// OnLoadingStateChange(true) and OnAddressChange comes OnLoadStart at once; the body is read in
// pieces of 64 KiB and kept only as its length and fnv1a32 hash; once it has ended, a UI task sets
// the title to "resource <status> <MIME type> <bytes> <hash as 8 lower-case hex digits>" and
// reports OnLoadEnd(status), or OnLoadError(error, "net::ERR_FAILED", url) when the handler failed
// or declined, then OnLoadingStateChange(false). A new load or closing the view cancels it.
//
// Load failures: an unparsable URL (empty, no scheme, a
// hierarchical scheme such as http without a host) fails with ERR_INVALID_URL
// "net::ERR_INVALID_URL"; a file: URL whose file does not exist with ERR_FILE_NOT_FOUND
// "net::ERR_FILE_NOT_FOUND" (on Windows "file:///C:/dir/page.html" names C:/dir/page.html); one that cannot be read with ERR_ACCESS_DENIED
// "net::ERR_ACCESS_DENIED".
//
// Dropdown. A page whose URL has a "select" query parameter (1 to kMaxSelectRows digits' worth:
// select=N, N clamped to kMaxSelectRows; none, 0 or anything else: no dropdown) has one select of
// N rows. In view coordinates (w x h the view rectangle, integer division): its box is
// x = w / 8, y = h / 8, width max(1, w / 4), height max(1, h / 8); the list below it is a popup of
// N rows of the box's height, as wide as the box, at y = box bottom, or above the box (y = box top -
// list height) when it would pass the view's bottom and fits above. The list is a popup widget
// (OnPopupShow, OnPopupSize, OnPaint(PET_POPUP)) of frameSide(width) x frameSide(height) pixels,
// rows top to bottom: pixel row y shows row min(N - 1, floor(y / (rowHeight x scale))), coloured
// kPopupHighlightColour for the highlighted row and kPopupRowColour | r (blue = row index) for the
// others. The selected row starts at 0 and every load resets it and closes the list.
// Opening: a left press inside the box opens the list (a press inside the box while open closes
// it); with the focus, F4 or Alt+Down / Alt+Up (raw key down or key down) open it too. Opening
// highlights the selected row. While open: a mouse move inside the list highlights the row under
// it, a left release inside chooses that row; a press outside the list and box, or a wheel outside
// the list, closes it unchosen; Up/Down move the highlight (not past the ends), Home/End/PageUp/
// PageDown go to the first/last row, Enter chooses the highlighted row, Escape closes unchosen, and
// key events type nothing and submit nothing. Choosing closes the list and sets the selected row;
// when it differs from before, kSlotSelectChanges counts one change. Mouse and key events keep their
// usual effects on the data row besides.
// On such a page the data row carries kSelectSlotCount slots (the select's below); other pages
// keep kSlotCount.
//
// Repaints. Every input, navigation, reload, resize and invalidation asks for a repaint; the paint
// itself runs as a posted UI task, so several requests before it runs become one frame showing the
// latest state.
#ifndef TAVREL_STANDIN_ENGINE_SYNTHETICENGINE_H_
#define TAVREL_STANDIN_ENGINE_SYNTHETICENGINE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Engine.h"

namespace cefstandin {
namespace synthetic {

// The frame's largest side in pixels: larger views or scales are cut down to this.
constexpr int kMaxFrameSide = 16384;
// The longest text the view's text field holds, in UTF-16 code units.
constexpr size_t kMaxTextUnits = 4096;
// The link region's link and title, and what in a URL makes its page cancel context menus.
constexpr char kLinkUrl[] = "https://synthetic.test/link";
constexpr char kLinkTitle[] = "Synthetic link";
constexpr char kNoContextMenuMarker[] = "nocontextmenu";
// How far a press in the link region moves before it drags the link.
constexpr int kDragThreshold = 4;
// The size of a text field character in the composition bounds the view reports.
constexpr int kImeCharWidth = 8;
constexpr int kImeCharHeight = 16;

// Slots of the data row (frame row 0, slot i at x = i).
enum DataSlot : int {
  kSlotPressCount = 0,  // clicks with mouseUp false, all buttons
  kSlotButtons = 1,     // held buttons: bit 0 left, bit 1 middle, bit 2 right
  kSlotMouseX = 2,      // last mouse position of any mouse event, view coordinates
  kSlotMouseY = 3,
  kSlotScrollX = 4,  // sum of all wheel deltaX
  kSlotScrollY = 5,  // sum of all wheel deltaY
  kSlotReloads = 6,  // reload() without ignoring the cache
  kSlotReloadsIgnoringCache = 7,
  kSlotViewWidth = 8,  // view rectangle as last asked (at least 1x1)
  kSlotViewHeight = 9,
  kSlotScalePercent = 10,  // round(device scale x 100)
  kSlotLoadResult = 11,    // 200 after a good load, the (negative) error code after a failed one
  kSlotScreenPointX = 12,  // GetScreenPoint's answer for the last press (0, 0 when it gave none)
  kSlotScreenPointY = 13,
  kSlotRootRectX = 14,  // GetRootScreenRect's answer when last asked (0, 0 when it gave none)
  kSlotRootRectY = 15,
  kSlotMouseInside = 16,     // 1 while the cursor marker is shown, else 0
  kSlotLastClickCount = 17,  // clickCount of the last click event
  kSlotLastModifiers = 18,   // modifiers of the last mouse event (move, click or wheel)
  kSlotKeyEvents = 19,       // key events of any type
  kSlotLastKeyType = 20,     // the last key event's cef_key_event_type_t
  kSlotLastKeyModifiers = 21,
  kSlotLastKeyWindowsCode = 22,
  kSlotLastKeyNativeCode = 23,
  kSlotLastKeyIsSystem = 24,  // 1 or 0
  kSlotLastKeyCharacter = 25,
  kSlotLastKeyUnmodifiedCharacter = 26,
  kSlotFocused = 27,        // 1 while the view has the focus, else 0
  kSlotTextLength = 28,     // the text field's length in UTF-16 code units
  kSlotTextHash = 29,       // fnv1a32 of the text's UTF-16LE bytes
  kSlotSubmits = 30,        // Enter presses while focused
  kSlotScripts = 31,        // executeJavaScript() calls
  kSlotStopLoads = 32,      // stopLoad() calls
  kSlotHistoryIndex = 33,   // index of the current history entry (-1 before the first load)
  kSlotHistoryLength = 34,  // entries in the history
  kSlotCursor = 35,         // the cursor type last reported (CT_POINTER at first)
  // Page scripts (see "Dialogs and windows" above).
  kSlotDialogsAnswered = 36,      // dialogs (alert, confirm, prompt) answered
  kSlotLastDialogSuccess = 37,    // 1 when the last answered dialog got OK, else 0
  kSlotLastDialogInputHash = 38,  // fnv1a32 of its UTF-8 user input (the empty text's hash too)
  kSlotLeavePagesRefused = 39,    // leave-page questions answered "stay"
  kSlotPopupsTaken = 40,          // windows the page opened that a browser took
  kSlotMessagesReceived = 41,     // messages posted to this page by pages it opened
  kSlotLastMessageHash = 42,      // fnv1a32 of the last one's UTF-8 text
  kSlotDialogOpen = 43,           // 1 while a dialog or leave-page question waits, else 0
  kSlotCount = 44,
  // Only on a page with a dropdown:
  kSlotPopupOpen = 44,        // 1 while the list is open
  kSlotSelectedRow = 45,      // the selected row (0 at first)
  kSlotSelectChanges = 46,    // choices that changed the selected row
  kSlotHighlightedRow = 47,   // the highlighted row
  kSelectSlotCount = 48,
};

// The most rows a dropdown has.
constexpr int kMaxSelectRows = 50;
// Popup row colours (0xAARRGGBB): the highlighted row, and the others with the row index in blue.
constexpr uint32_t kPopupHighlightColour = 0xFF2050C0u;
constexpr uint32_t kPopupRowColour = 0xFFE0E000u;

inline uint32_t fnv1a32(const std::string& text) {
  uint32_t hash = 0x811C9DC5u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x01000193u;
  }
  return hash;
}

// fnv1a32 over the UTF-16LE bytes of `text`: how the text field's content shows.
inline uint32_t fnv1a32(const std::u16string& text) {
  uint32_t hash = 0x811C9DC5u;
  for (char16_t unit : text) {
    for (unsigned char byte :
         {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)}) {
      hash ^= byte;
      hash *= 0x01000193u;
    }
  }
  return hash;
}

// The data-row encoding of `value`.
inline uint32_t encodeValue(int64_t value) {
  return 0xFF000000u | (static_cast<uint32_t>(value) & 0x00FFFFFFu);
}

// Classifies `url` as a load would: ERR_NONE for a page that loads with status 200, otherwise the
// error code; `errorText` receives the error's name ("net::ERR_...").
cef_errorcode_t classifyUrl(const std::string& url, std::string& errorText);

// The title of a page at `url` that loads: the percent-decoded value of the first "title"
// parameter of its query (before any "#"), or `url` itself when there is none.
std::string pageTitle(const std::string& url);

// The percent-decoded value of the first `name` parameter of the URL's query; false without one.
bool urlParameter(const std::string& url, const std::string& name, std::string& value);

// The rows of the page's dropdown: the "select" parameter of the URL's query, 0 when it has none.
int selectRows(const std::string& url);

// The cursor over view point (x, y) of a `width` x `height` view, by the regions above.
cef_cursor_type_t cursorAt(int x, int y, int width, int height);

}  // namespace synthetic
}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_SYNTHETICENGINE_H_
