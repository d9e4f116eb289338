// The page's side of the desktop clipboard: a script in the reporter's isolated world of every
// document watches copy, cut, paste and what the user selects, and calls one binding with a JSON
// message for each; pastes are made again with the desktop's text by a function of the same
// script. Pure data and functions; any thread.
#ifndef TAVREL_STANDIN_CHROMIUM_CLIPBOARDREPORTER_H_
#define TAVREL_STANDIN_CHROMIUM_CLIPBOARDREPORTER_H_

#include <string>

#include "chromium/DesktopClipboard.h"

namespace cefstandin {

// The binding (Runtime.bindingCalled, in kReporterWorld) the script calls with
//   {"kind":"copy"|"cut","text":...}  a trusted copy or cut took text (what the page put on the
//                                      event's data when it cancelled it, else the selection; a
//                                      password field's selection is never sent);
//   {"kind":"primary","text":...}     the user selected text (a trusted mouse or key release);
//   {"kind":"paste","id":n,"selection":"clipboard"|"primary"}
//                                      a trusted paste (a middle click's takes PRIMARY) was
//                                      stopped before the page saw it; pasteExpression(n, text)
//                                      in the same execution context makes it again.
// Texts are cut to kMaxClipboardBytes UTF-16 units by the script (and to bytes by the engine).
extern const char kClipboardBinding[];

// The script (Page.addScriptToEvaluateOnNewDocument in kReporterWorld).
const std::string& clipboardReporterScript();

struct ClipboardReport {
  enum class Kind { kNone, kCopy, kSelect, kPaste };
  Kind kind = Kind::kNone;  // kNone: not a message of the script
  ClipboardSelection selection = ClipboardSelection::kClipboard;
  std::string text;  // kCopy and kSelect, as clipboardText gives it
  int pasteId = 0;   // kPaste
};

// Reads one message of the script; kind kNone for anything else.
ClipboardReport parseClipboardReport(const std::string& payload);

// The expression that makes paste `pasteId` again with `text`: an (untrusted) paste event carrying
// the text goes to the element the paste was aimed at, and when the page does not cancel it the
// text is inserted as typed text would be.
std::string pasteExpression(int pasteId, const std::string& text);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_CLIPBOARDREPORTER_H_
