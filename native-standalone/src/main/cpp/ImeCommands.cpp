/*
 * Turns the four input-method command payloads into CEF values and registers, per browser id,
 * handlers that pass them to the client. Each parser splits on '|' and then on ',', checks field
 * counts and value ranges, and throws before anything reaches the client, so a bad payload becomes
 * an error response and the browser stays untouched. Registration and removal use the same four
 * name prefixes with the id appended.
 */
#include "ImeCommands.h"

#include <stdexcept>

#include "PageCommands.h"

namespace tavrel {

namespace {

// unregisterImeCommands walks this list, so it must hold exactly the names registerImeCommands
// uses, or a removed browser keeps a handler.
const char* const kImeCommandPrefixes[] = {
    "browser_ime-set-composition_",
    "browser_ime-commit-text_",
    "browser_ime-finish-composing-text_",
    "browser_ime-cancel-composition_",
};

// "-1,-1" gives the invalid range; "2,5" and "5,5" give ranges; "3,1", "-1,4" and "1," all throw.
// "1," splits into one piece because a trailing separator yields no empty piece.
CefRange parseRange(const std::string& text) {
  const std::vector<std::string> ends = splitString(text, ',');
  if (ends.size() != 2)
    throw std::invalid_argument("a range must be from,to: " + text);
  const int from = parseInt(ends[0]);
  const int to = parseInt(ends[1]);
  if (from == -1 && to == -1)
    return CefRange::InvalidRange();
  if (from < 0 || to < from)
    throw std::invalid_argument("a range must be -1,-1 or 0 <= from <= to: " + text);
  return CefRange(static_cast<uint32_t>(from), static_cast<uint32_t>(to));
}

// Stricter than parseFlag, which reads anything but "t" as false; here "x" or "" throws.
bool strictFlag(const std::string& text) {
  if (text == "t")
    return true;
  if (text == "f")
    return false;
  throw std::invalid_argument("a flag must be t or f: " + text);
}

CefCompositionUnderline parseUnderline(const std::string& text) {
  const std::vector<std::string> fields = splitString(text, ',');
  if (fields.size() != 5)
    throw std::invalid_argument("an underline must be from,to,color,backgroundColor,thick: " +
                                text);
  CefCompositionUnderline underline;
  // The two range fields are joined again so they pass the same checks as any other range.
  underline.range = parseRange(fields[0] + "," + fields[1]);
  // The colour is read as a signed int and cast to the unsigned colour type, so -16777216 becomes
  // 0xFF000000.
  underline.color = static_cast<cef_color_t>(parseInt(fields[2]));
  underline.background_color = static_cast<cef_color_t>(parseInt(fields[3]));
  underline.thick = strictFlag(fields[4]) ? 1 : 0;
  return underline;
}

}  // namespace

ImeComposition parseImeComposition(const std::string& payload) {
  const std::vector<std::string> fields = splitString(payload, '|');
  // The leading empty piece is kept, so "|0,0|0,0" is a valid composition of empty text.
  if (fields.size() < 3)
    throw std::invalid_argument(
        "composition must be text|replacementFrom,to|selectionFrom,to[|underline...]");
  ImeComposition composition;
  composition.text = percentDecode(fields[0]);
  composition.replacement = parseRange(fields[1]);
  composition.selection = parseRange(fields[2]);
  // Every field after the third is one underline, and each must read in full.
  for (size_t i = 3; i < fields.size(); ++i)
    composition.underlines.push_back(parseUnderline(fields[i]));
  return composition;
}

ImeCommit parseImeCommit(const std::string& payload) {
  const std::vector<std::string> fields = splitString(payload, '|');
  if (fields.size() != 3)
    throw std::invalid_argument("commit must be text|replacementFrom,to|relativeCursorPos");
  ImeCommit commit;
  commit.text = percentDecode(fields[0]);
  commit.replacement = parseRange(fields[1]);
  // Not range-checked: the cursor position may be negative.
  commit.relativeCursorPos = parseInt(fields[2]);
  return commit;
}

bool parseImeFinish(const std::string& payload) {
  return strictFlag(payload);
}

void registerImeCommands(MessageChannel& channel,
                         const std::string& id,
                         CefRefPtr<BrowserClient> client) {
  channel.registerHandler(
      "browser_ime-set-composition_" + id, [client](const std::string& payload, std::string&) {
        const ImeComposition c = parseImeComposition(payload);
        client->imeSetComposition(CefString(c.text), c.underlines, c.replacement, c.selection);
      });
  channel.registerHandler(
      "browser_ime-commit-text_" + id, [client](const std::string& payload, std::string&) {
        const ImeCommit c = parseImeCommit(payload);
        client->imeCommitText(CefString(c.text), c.replacement, c.relativeCursorPos);
      });
  channel.registerHandler("browser_ime-finish-composing-text_" + id,
                          [client](const std::string& payload, std::string&) {
                            client->imeFinishComposingText(parseImeFinish(payload));
                          });
  channel.registerHandler(
      "browser_ime-cancel-composition_" + id,
      [client](const std::string&, std::string&) { client->imeCancelComposition(); });
}

void unregisterImeCommands(MessageChannel& channel, const std::string& id) {
  for (const char* prefix : kImeCommandPrefixes)
    channel.unregisterHandler(prefix + id);
}

}  // namespace tavrel
