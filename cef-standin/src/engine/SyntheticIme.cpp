// Input-method composition in a synthetic page's text field (SyntheticEngine.h): the composition is
// part of the field's text while it lasts, and each change reports its characters' bounds.
#include <algorithm>

#include "engine/SyntheticEngine.h"
#include "engine/SyntheticView.h"

namespace cefstandin {
namespace synthetic {

namespace {

// UTF-16 of UTF-8 `text`; a malformed byte stands for U+FFFD.
std::u16string utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the lead byte's high bits: 1 for ASCII, 2, 3 or 4 for the
    // 110, 1110 and 11110 prefixes, and 0 for a continuation or other byte.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 7);
    bool ok = length > 0 && i + length <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // A malformed byte becomes U+FFFD and decoding resumes at the very next byte, so one bad byte
    // costs one unit.
    if (!ok) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // Code points past U+FFFF become a surrogate pair: U+1F600 gives D83D DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

}  // namespace

void ViewCore::dropComposition() {
  // The min keeps erase in range should compositionStart lie past the end of the text.
  if (composing)
    text.erase(std::min(compositionStart, text.size()));
  composing = false;
}

void ViewCore::reportComposition() {
  if (!host)
    return;
  std::vector<CefRect> bounds;
  // Without a composition the range is empty, at the end of the text. Each UTF-16 unit gets a box
  // kImeCharWidth wide at x = unit * kImeCharWidth.
  const uint32_t from = static_cast<uint32_t>(composing ? compositionStart : text.size());
  const uint32_t to = static_cast<uint32_t>(text.size());
  for (uint32_t unit = from; unit < to; ++unit)
    bounds.emplace_back(static_cast<int>(unit) * kImeCharWidth, viewHeight / 2, kImeCharWidth,
                        kImeCharHeight);
  host->imeCompositionRangeChanged(from, to, bounds);
}

void ViewCore::imeSetComposition(const std::string& composition) {
  // Keeps the view alive while the host is called back during this method.
  std::shared_ptr<ViewCore> keep = shared_from_this();
  if (!focused)
    return;
  dropComposition();
  const std::u16string units = utf16(composition);
  if (!units.empty()) {
    compositionStart = text.size();
    // Only the room left under kMaxTextUnits is appended. The min keeps the subtraction from
    // wrapping when the text is already at the limit.
    text.append(units, 0, kMaxTextUnits - std::min(kMaxTextUnits, text.size()));
    composing = true;
  }
  reportComposition();
  requestPaint();
}

void ViewCore::imeCommitText(const std::string& committed) {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  if (!focused)
    return;
  dropComposition();
  text.append(utf16(committed), 0, kMaxTextUnits - std::min(kMaxTextUnits, text.size()));
  reportComposition();
  requestPaint();
}

void ViewCore::imeFinishComposingText() {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  if (!composing)
    return;
  // The composed text stays in the field as ordinary text; only its marking as a composition ends.
  composing = false;
  reportComposition();
  requestPaint();
}

void ViewCore::imeCancelComposition() {
  std::shared_ptr<ViewCore> keep = shared_from_this();
  if (!composing)
    return;
  // Unlike finishing, cancelling removes the composed characters from the text.
  dropComposition();
  reportComposition();
  requestPaint();
}

}  // namespace synthetic
}  // namespace cefstandin
