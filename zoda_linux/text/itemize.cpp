#include "zoda_linux/text/itemize.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "zoda/base/utf8.h"

namespace zoda_linux::text {

namespace {

// Common, inherited and unassigned characters have no script of their own.
bool has_own_script(UScriptCode script) { return script > USCRIPT_INHERITED && script != USCRIPT_UNKNOWN; }

UScriptCode script_of(char32_t ch) {
  UErrorCode error = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(UChar32(ch), &error);
  return U_SUCCESS(error) ? script : USCRIPT_COMMON;
}

// Whether the character can make any part of a line right to left.
bool turns_right_to_left(char32_t ch) {
  switch (u_charDirection(UChar32(ch))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE:
      return true;
    default:
      return false;
  }
}

struct BidiCloser {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

}  // namespace

bool needs_itemizing(std::string_view text) {
  UScriptCode seen = USCRIPT_INVALID_CODE;
  auto another_script = [&](UScriptCode script) {
    if (seen == USCRIPT_INVALID_CODE) seen = script;
    return script != seen;
  };
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (seen != USCRIPT_LATIN && unsigned((byte | 0x20) - 'a') < 26 && another_script(USCRIPT_LATIN)) return true;
      ++i;
      continue;
    }
    zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
    i += d.len;
    if (turns_right_to_left(d.ch)) return true;
    UScriptCode script = script_of(d.ch);
    if (has_own_script(script) && another_script(script)) return true;
  }
  return false;
}

std::vector<TextItem> itemize_line(std::string_view text) {
  std::vector<TextItem> items;
  if (text.empty()) return items;

  // The line in UTF-16 for the bidirectional algorithm, with each unit's byte offset, its
  // character's own script (common when it has none) and the script the line gives it: that of
  // the characters before it, or for those at the start the first script that follows.
  std::vector<UChar> units;
  std::vector<size_t> offsets;
  std::vector<UScriptCode> own, in_line;
  units.reserve(text.size());
  offsets.reserve(text.size() + 1);
  own.reserve(text.size());
  in_line.reserve(text.size());
  UScriptCode current = USCRIPT_COMMON;
  for (size_t i = 0; i < text.size();) {
    zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
    UScriptCode script = script_of(d.ch);
    if (!has_own_script(script)) {
      script = USCRIPT_COMMON;
    } else {
      if (current == USCRIPT_COMMON) std::fill(in_line.begin(), in_line.end(), script);
      current = script;
    }
    size_t count = d.ch > 0xFFFF ? 2 : 1;
    if (count == 2) {
      units.push_back(U16_LEAD(d.ch));
      units.push_back(U16_TRAIL(d.ch));
    } else {
      units.push_back(UChar(d.ch));
    }
    offsets.insert(offsets.end(), count, i);
    own.insert(own.end(), count, script);
    in_line.insert(in_line.end(), count, current);
    i += d.len;
  }
  offsets.push_back(text.size());

  // The units [start, end) of one level, split where the script changes, reversed when the level
  // is right to left. Inside the run a common character takes the script before it, or at the
  // run's start the first one after it, so spaces and punctuation stay with the words of their own
  // direction; a run with no script of its own (digits in right-to-left text) takes the line's.
  auto add_run = [&](size_t start, size_t end, bool rtl) {
    UScriptCode script = USCRIPT_COMMON;
    for (size_t k = start; k < end && script == USCRIPT_COMMON; ++k) script = own[k];
    if (script == USCRIPT_COMMON) script = in_line[start];
    size_t first = items.size(), piece = start;
    UScriptCode piece_script = script;
    for (size_t k = start; k < end; ++k) {
      if (own[k] != USCRIPT_COMMON) script = own[k];
      if (script == piece_script) continue;
      items.push_back({offsets[piece], offsets[k], piece_script, rtl});
      piece = k;
      piece_script = script;
    }
    items.push_back({offsets[piece], offsets[end], piece_script, rtl});
    if (rtl) std::reverse(items.begin() + ptrdiff_t(first), items.end());
  };

  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiCloser> bidi;
  int32_t runs = 0;
  if (units.size() <= size_t(INT32_MAX)) {
    bidi.reset(ubidi_openSized(int32_t(units.size()), 0, &error));
    ubidi_setPara(bidi.get(), units.data(), int32_t(units.size()), UBIDI_DEFAULT_LTR, nullptr, &error);
    runs = ubidi_countRuns(bidi.get(), &error);
  }
  if (!bidi || U_FAILURE(error)) {
    // No memory for the analysis: the line keeps its logical order, still split by script.
    add_run(0, units.size(), false);
    return items;
  }
  for (int32_t run = 0; run < runs; ++run) {
    int32_t start = 0, length = 0;
    UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), run, &start, &length);
    add_run(size_t(start), size_t(start + length), direction == UBIDI_RTL);
  }
  return items;
}

}  // namespace zoda_linux::text
