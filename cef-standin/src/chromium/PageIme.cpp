// Input-method composition of a chromium page: Input.imeSetComposition shows the composition in the
// focused element (Chromium underlines it and fires compositionstart/update), Input.insertText
// commits text and ends it. UI thread.
#include <cstdint>

#include "chromium/ChromiumPage.h"

namespace cefstandin {

using nlohmann::json;

namespace {

// Offsets go to Chromium as ints; CEF's "none" (UINT32_MAX) and anything past int range as -1.
int offset(uint32_t value) {
  return value > INT32_MAX ? -1 : static_cast<int>(value);
}

}  // namespace

void ChromiumPage::imeSetComposition(const std::string& text,
                                     uint32_t selectionFrom,
                                     uint32_t selectionTo,
                                     bool hasReplacement,
                                     uint32_t replacementFrom,
                                     uint32_t replacementTo) {
  if (text.empty()) {
    imeCancelComposition();
    return;
  }
  json params = {{"text", text},
                 {"selectionStart", std::max(0, offset(selectionFrom))},
                 {"selectionEnd", std::max(0, offset(selectionTo))}};
  if (hasReplacement && offset(replacementFrom) >= 0 && offset(replacementTo) >= 0) {
    params["replacementStart"] = offset(replacementFrom);
    params["replacementEnd"] = offset(replacementTo);
  }
  compositionText = text;
  sendOnSession("Input.imeSetComposition", params);
}

void ChromiumPage::imeCommitText(const std::string& text) {
  compositionText.clear();
  sendOnSession("Input.insertText", {{"text", text}});
}

void ChromiumPage::imeFinishComposingText(bool) {
  if (compositionText.empty())
    return;
  std::string text;
  text.swap(compositionText);
  sendOnSession("Input.insertText", {{"text", text}});
}

void ChromiumPage::imeCancelComposition() {
  if (compositionText.empty())
    return;
  compositionText.clear();
  sendOnSession("Input.imeSetComposition",
                {{"text", ""}, {"selectionStart", 0}, {"selectionEnd", 0}});
}

}  // namespace cefstandin
