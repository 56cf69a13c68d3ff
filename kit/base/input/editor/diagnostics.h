// The diagnostics of a code editor: messages on byte ranges of its text, shaped like a language
// server's. The set is emptied by every change of the text, so no entry outlives the text it was
// made for; nothing in the application adds entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/base/sum_tree.h"
#include "support/json.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::input {

// Lines and characters as language servers count them.
struct DiagnosticRange {
  uint32_t start_line = 0;
  uint32_t start_character = 0;
  uint32_t end_line = 0;
  uint32_t end_character = 0;
  friend bool operator==(const DiagnosticRange&, const DiagnosticRange&) = default;
};

// Another place a diagnostic involves.
struct DiagnosticRelated {
  zoda::SharedString uri;
  DiagnosticRange range;
  zoda::SharedString message;
  friend bool operator==(const DiagnosticRelated&, const DiagnosticRelated&) = default;
};

struct Diagnostic {
  DiagnosticRange range;
  std::optional<uint8_t> severity;  // 1 error, 2 warning, 3 information, 4 hint
  std::optional<zoda::SharedString> code;
  std::optional<zoda::SharedString> code_description;  // a link, compared by its text
  std::optional<zoda::SharedString> source;
  zoda::SharedString message;
  std::optional<std::vector<DiagnosticRelated>> related_information;
  std::optional<std::vector<uint32_t>> tags;
  std::optional<support::json::Value> data;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct DiagnosticSummary {
  size_t count = 0;
  size_t max_end = 0;  // the greatest end
  void add(const DiagnosticSummary& right) {
    count += right.count;
    max_end = std::max(max_end, right.max_end);
  }
};

// A diagnostic and its byte range in the text.
struct DiagnosticEntry {
  Diagnostic diagnostic;
  ByteRange range;
  DiagnosticSummary summary() const { return {1, range.end}; }
};

class DiagnosticSet {
 public:
  using Entries = SumTree<DiagnosticEntry, DiagnosticSummary>;

  explicit DiagnosticSet(Rope text) : text_(std::move(text)) {}

  // A new text: no entries.
  void reset(Rope text);
  // Adds an entry, kept in order of range start (after those with an equal start).
  void insert(DiagnosticEntry entry);
  // The first entry, in start order, whose range holds the offset, both ends included.
  const DiagnosticEntry* for_offset(size_t offset) const;
  // The entries that share at least one byte with `range`, in start order.
  std::vector<const DiagnosticEntry*> overlapping(ByteRange range) const;

  const Rope& text() const { return text_; }
  const Entries& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }

 private:
  Rope text_;
  Entries entries_;
};

}  // namespace dedo_rive::input
