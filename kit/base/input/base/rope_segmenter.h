// ICU segmenters over a rope. The segmenter reads the rope through a text adapter that decodes a
// few hundred bytes around wherever it looks, so a step in a huge text costs what the nearby
// characters cost: nothing is copied past them. One segmenter of each kind per thread, opened on
// first use (opening one costs far more than a step) and attached to a rope only while a
// `RopeSegmenter` lives, so that it never holds on to a rope that may go away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

struct UBreakIterator;
struct UText;

namespace dedo_rive::input {

class Rope;

enum class SegmentKind : uint8_t { Word, Grapheme };

// Ranges handed to ICU are at most this long (its positions are 32-bit).
inline constexpr size_t kMaxSegmentedBytes = size_t(std::numeric_limits<int32_t>::max()) - 1;

// This thread's segmenter of the kind, attached to nothing between uses.
UBreakIterator* thread_segmenter(SegmentKind kind);

// The thread's segmenter of the kind over the rope's bytes [begin, end) (character edges, at most
// `kMaxSegmentedBytes` apart) while this lives; its positions are byte offsets from `begin`.
class RopeSegmenter {
 public:
  RopeSegmenter(SegmentKind kind, const Rope& rope, size_t begin, size_t end);
  ~RopeSegmenter();
  RopeSegmenter(const RopeSegmenter&) = delete;
  RopeSegmenter& operator=(const RopeSegmenter&) = delete;

  UBreakIterator* get() const { return bi_; }

 private:
  UText* text_ = nullptr;
  UBreakIterator* bi_ = nullptr;
};

}  // namespace dedo_rive::input
