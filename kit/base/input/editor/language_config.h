// What a code editor knows about the language of its text: the bracket pairs, the pairs it closes
// by itself when the opener is typed (and the syntax contexts where it must not), the characters
// in front of which closing is allowed, and the patterns that say when a line opens or closes an
// indentation level. Immutable once built; shared by handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/text_pattern.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::input {

// Where an offset of the text lies: 0 code (also whenever nobody can tell), 1 inside a string
// literal, 2 inside a comment. Other codes are a language's own.
using SyntaxContext = uint8_t;
inline constexpr SyntaxContext kSyntaxCode = 0;
inline constexpr SyntaxContext kSyntaxString = 1;
inline constexpr SyntaxContext kSyntaxComment = 2;

struct BracketPair {
  zoda::SharedString open;
  zoda::SharedString close;
};

struct AutoClosingPair {
  zoda::SharedString open;
  zoda::SharedString close;
  std::vector<SyntaxContext> not_in;  // contexts where typing the opener does not close it
};

// Pattern-based indentation; either pattern may be absent.
struct IndentationRules {
  std::optional<TextPattern> indent_pattern;
  std::optional<TextPattern> outdent_pattern;

  // Compiles the two sources (an empty source: no pattern). A pattern that does not compile is
  // refused with the reason, naming which of the two it was.
  static std::expected<IndentationRules, std::string> compile(std::string_view indent, std::string_view outdent);
};

// One pair as the typing aids walk them: views into the configuration.
struct ClosingPair {
  std::string_view open;
  std::string_view close;
  std::span<const SyntaxContext> not_in;
};

struct LanguageConfig {
  std::vector<BracketPair> bracket_pairs;
  std::optional<std::vector<AutoClosingPair>> auto_closing_pairs;
  zoda::SharedString auto_close_before;
  std::optional<IndentationRules> indentation_rules;

  // ( ) [ ] { }; those three and the two quote pairs closed outside strings and comments;
  // closing allowed before ";:.,=}])>"; no indentation rules.
  static LanguageConfig defaults();

  // Whether a line's text opens an indentation level: the indent pattern matches anywhere in it
  // when there is one; otherwise the text, trailing white space removed, ends with the opener of
  // a bracket pair.
  bool opens_indent(std::string_view line) const;
  // Whether the outdent pattern matches anywhere in the line; false without one.
  bool closes_indent(std::string_view line) const;

  // The pairs the editor closes and steps over, in order: the auto-closing pairs when the list is
  // present (even empty), else the bracket pairs with nothing excluded; pairs with an empty side
  // are left out. Walks the configuration in place.
  class ClosingPairs {
   public:
    class Iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = ClosingPair;
      using difference_type = std::ptrdiff_t;

      Iterator() = default;
      ClosingPair operator*() const;
      Iterator& operator++();
      Iterator operator++(int) {
        Iterator old = *this;
        ++*this;
        return old;
      }
      friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

     private:
      friend class ClosingPairs;
      Iterator(const LanguageConfig* config, size_t index);
      void skip_empty();
      size_t size() const;
      const LanguageConfig* config_ = nullptr;
      size_t index_ = 0;
    };

    Iterator begin() const { return Iterator(config_, 0); }
    Iterator end() const;

   private:
    friend struct LanguageConfig;
    explicit ClosingPairs(const LanguageConfig* config) : config_(config) {}
    const LanguageConfig* config_;
  };
  ClosingPairs closing_pairs() const { return ClosingPairs(this); }
};

}  // namespace dedo_rive::input
