// The headless text system with what terminal painting needs to be seen: the terminal family
// "JetBrains Mono" and a "Symbols Nerd Font" that holds the private-use icons the other fonts
// lack, each drawn in a box of its own (font units, y up), and characters the terminal font can
// be told to lack.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "tests/app/forwarding_text_system.h"

namespace grid_test {


class GridTextSystem final : public mirvo_test::ForwardingTextSystem {
 public:
  GridTextSystem()
      : ForwardingTextSystem({".SystemUIFont", ".VavMono", ".VavSans", "JetBrains Mono", "Fira Code",
                              "Symbols Nerd Font"}) {}

  // The symbols font draws `c` in this box (xMin, yMin, xMax, yMax).
  void add_icon(char32_t c, float x_min, float y_min, float x_max, float y_max) {
    std::lock_guard lock(mutex_);
    icons_[c] = zoda::Bounds<float>{{x_min, y_min}, {x_max - x_min, y_max - y_min}};
  }
  // No font but the symbols font has a glyph for `c`.
  void lack(char32_t c) {
    std::lock_guard lock(mutex_);
    lacking_.insert(c);
  }

  zoda::Result<zoda::FontId> font_id(const zoda::text_system::Font& font) override {
    zoda::Result<zoda::FontId> id = ForwardingTextSystem::font_id(font);
    if (id && font.family.str() == "Symbols Nerd Font") {
      std::lock_guard lock(mutex_);
      symbols_.insert(id->value);
    }
    return id;
  }
  std::optional<zoda::GlyphId> glyph_for_char(zoda::FontId id, char32_t c) override {
    {
      std::lock_guard lock(mutex_);
      if (symbols_.contains(id.value))
        return icons_.contains(c) ? std::optional(zoda::GlyphId{uint32_t(c)}) : std::nullopt;
      if (lacking_.contains(c)) return std::nullopt;
    }
    return ForwardingTextSystem::glyph_for_char(id, c);
  }
  zoda::Result<zoda::Bounds<float>> typographic_bounds(zoda::FontId id, zoda::GlyphId glyph) override {
    {
      std::lock_guard lock(mutex_);
      if (symbols_.contains(id.value) && icons_.contains(glyph.value)) return icons_.at(glyph.value);
    }
    return ForwardingTextSystem::typographic_bounds(id, glyph);
  }

 private:
  std::mutex mutex_;
  std::map<char32_t, zoda::Bounds<float>> icons_;
  std::set<char32_t> lacking_;
  std::set<size_t> symbols_;
};

}  // namespace grid_test
