// The standalone program's input-method commands: the payloads of a composition, a commit, a finish
// and a cancel, read whole before the browser is called.
#ifndef TAVREL_NATIVE_STANDALONE_IMECOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_IMECOMMANDS_H_

#include <string>
#include <vector>

#include "BrowserClient.h"
#include "MessageChannel.h"

namespace tavrel {

// A range is "from,to": two ints, both -1 for none (CefRange::InvalidRange()), else 0 <= from <=
// to. Texts are percent-encoded UTF-8. Underlines are "from,to,color,backgroundColor,thick": the
// range, the two ARGB colours as signed 32-bit decimals (as a Java int prints them), thick t or f.
//
// "browser_ime-set-composition_" + id: `text|replacementRange|selectionRange[|underline...]`.
struct ImeComposition {
  std::string text;
  CefRange replacement;
  CefRange selection;
  std::vector<CefCompositionUnderline> underlines;
};
ImeComposition parseImeComposition(const std::string& payload);

// "browser_ime-commit-text_" + id: `text|replacementRange|relativeCursorPos`.
struct ImeCommit {
  std::string text;
  CefRange replacement;
  int relativeCursorPos = 0;
};
ImeCommit parseImeCommit(const std::string& payload);

// "browser_ime-finish-composing-text_" + id: keepSelection, t or f.
bool parseImeFinish(const std::string& payload);

// Each parser throws std::invalid_argument or std::out_of_range for a payload that does not read.

// Registers "browser_ime-set-composition_", "browser_ime-commit-text_",
// "browser_ime-finish-composing-text_" and "browser_ime-cancel-composition_" (payload ignored) of
// browser `id`; each handler holds a reference to the client. Reader thread.
void registerImeCommands(MessageChannel& channel,
                         const std::string& id,
                         CefRefPtr<BrowserClient> client);
// Removes them again; absent names are ignored.
void unregisterImeCommands(MessageChannel& channel, const std::string& id);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_IMECOMMANDS_H_
