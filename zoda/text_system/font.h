// The records that describe text before it is shaped: `Font` (family, OpenType features, family
// fallbacks, weight, style), the ids the platform issues (`FontId`, `GlyphId`), decorations,
// `TextRun` (how a run of bytes looks) and `FontRun` (which font a run of bytes is shaped in).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"

namespace zoda::text_system {

// One concrete face, as issued by the platform text system.
struct FontId {
  size_t value = 0;
  friend constexpr bool operator==(FontId, FontId) = default;
};

struct GlyphId {
  uint32_t value = 0;
  friend constexpr bool operator==(GlyphId, GlyphId) = default;
};

// 400 is normal, 700 bold. Compares as a float.
struct FontWeight {
  float value = 400;
  static constexpr FontWeight normal() { return FontWeight{400}; }
  static constexpr FontWeight bold() { return FontWeight{700}; }
  friend constexpr bool operator==(FontWeight, FontWeight) = default;
};

enum class FontStyle : uint8_t { Normal = 0, Italic = 1, Oblique = 2 };

struct FontFeature {
  SharedString tag;  // "calt", "liga", ...
  uint32_t value = 0;
  friend bool operator==(const FontFeature&, const FontFeature&) = default;
};

// A shared, immutable list: copying shares it (counted atomically); equal when it is the same
// list or holds equal entries in order. An empty list holds no allocation.
template <class T>
class SharedList {
 public:
  SharedList() = default;
  explicit SharedList(std::vector<T> items) {
    if (!items.empty()) block_ = new Block{1, std::move(items)};
  }
  SharedList(const SharedList& other) : block_(other.block_) {
    if (block_) __atomic_fetch_add(&block_->count, 1, __ATOMIC_RELAXED);
  }
  SharedList(SharedList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedList& operator=(SharedList other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedList() {
    if (block_ && __atomic_sub_fetch(&block_->count, 1, __ATOMIC_ACQ_REL) == 0) delete block_;
  }

  const T* begin() const { return block_ ? block_->items.data() : nullptr; }
  const T* end() const { return block_ ? block_->items.data() + block_->items.size() : nullptr; }
  size_t size() const { return block_ ? block_->items.size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](size_t i) const { return block_->items[i]; }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    if (a.block_ == b.block_) return true;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  struct Block {
    uint32_t count;  // changed only through the atomic builtins
    std::vector<T> items;
  };
  Block* block_ = nullptr;
};

using FontFeatures = SharedList<FontFeature>;
using FontFallbacks = SharedList<SharedString>;

struct Font {
  SharedString family;
  FontFeatures features;
  std::optional<FontFallbacks> fallbacks;
  FontWeight weight;
  FontStyle style = FontStyle::Normal;

  // ".SystemUIFont", no features, no fallbacks, weight 400, normal style.
  static Font default_font();
  friend bool operator==(const Font&, const Font&) = default;
};

// A font of the family with no features, no fallbacks, weight 400 and normal style.
Font font(SharedString family);

struct UnderlineStyle {
  Pixels thickness;
  std::optional<Hsla> color;  // none: the colour of the run it decorates
  bool wavy = false;
  friend bool operator==(const UnderlineStyle& a, const UnderlineStyle& b) {
    return a.thickness.value == b.thickness.value && a.color == b.color && a.wavy == b.wavy;
  }
};

struct StrikethroughStyle {
  Pixels thickness;
  std::optional<Hsla> color;
  friend bool operator==(const StrikethroughStyle& a, const StrikethroughStyle& b) {
    return a.thickness.value == b.thickness.value && a.color == b.color;
  }
};

// How `len` bytes of a text look. A list of runs describes a text from its start.
struct TextRun {
  size_t len = 0;
  Font font;
  Hsla color;
  std::optional<Hsla> background_color;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// `len` bytes of text shaped in one font.
struct FontRun {
  size_t len = 0;
  FontId font_id;
  friend constexpr bool operator==(FontRun, FontRun) = default;
};

}  // namespace zoda::text_system

template <>
struct std::hash<zoda::text_system::Font> {
  size_t operator()(const zoda::text_system::Font& font) const;
};
template <>
struct std::hash<zoda::text_system::FontId> {
  size_t operator()(zoda::text_system::FontId id) const { return std::hash<size_t>()(id.value); }
};

namespace zoda {
using text_system::Font;
using text_system::font;
using text_system::FontId;
using text_system::FontRun;
using text_system::FontStyle;
using text_system::FontWeight;
using text_system::GlyphId;
using text_system::StrikethroughStyle;
using text_system::TextRun;
using text_system::UnderlineStyle;
}  // namespace zoda
