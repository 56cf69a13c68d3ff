// Arbitrary ids, texts, labels and ranges through the inline tokens of a single-line field and a
// text area: contents built with `with_token` and given as the value, tokens installed directly,
// `replace_token`, then edits, compositions, undo and redo. Nothing crashes, and after every
// operation the token store is sorted, disjoint, on grapheme boundaries and equal to the text.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/input/base/inline_tokens.h"
#include "kit/base/input/base/state.h"
#include "tests/fuzz/field_under_fuzz.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

using dedo_rive::input::ByteRange;
using dedo_rive::input::InlineToken;
using dedo_rive::input::InlineTokenSpan;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputContent;
using dedo_rive::input::InputMode;
using dedo_rive::input::TextareaMode;

struct TokensFuzzRoot : zoda_test::DrawsNothing<TokensFuzzRoot> {};

void tokens_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

// Turns the front of the input into arguments. No value is checked here, so the field's own
// handling of bad ranges is what gets exercised.
struct TokensFuzzReader : fuzz::FuzzBytes {
  // Runs from 0 to 39, whatever the field holds, so offsets past the end of a short text are
  // common.
  size_t offset() { return byte() % 40; }
  ByteRange range() {
    const size_t a = offset();
    return {a, offset()};  // may be reversed or empty
  }
  std::string text() { return FuzzBytes::text(10); }
  InlineToken token() {
    // Separate locals fix the order: the id's bytes are read before the body's. As two arguments
    // of one call, either could come first.
    std::string id = text();
    std::string body = text();
    InlineToken t = InlineToken::make(id, body);
    if (byte() % 2) return std::move(t).with_label(text());
    return t;
  }
};

template <class M>
void tokens_fuzz_invariants(const InputBaseState<M>& s) {
  if (!s.inline_tokens) return;
  const std::string all = s.text.to_string();
  size_t previous_end = 0;
  for (const InlineTokenSpan& span : s.inline_tokens->spans()) {
    // Must come before the `substr` below, which throws for a start past the end and relies on
    // `end - start` not wrapping.
    tokens_fuzz_check(span.start < span.end && span.end <= all.size());
    // Spans may touch but not overlap: after 0 to 3, a span 3 to 5 passes and 2 to 5 aborts. As no
    // span is empty, this one comparison proves both order and disjointness.
    tokens_fuzz_check(span.start >= previous_end);
    tokens_fuzz_check(dedo_rive::input::validate_range(all, span.range()).has_value());
    tokens_fuzz_check(std::string_view(all).substr(span.start, span.end - span.start) == span.token.text.view());
    previous_end = span.end;
  }
}

template <class M>
void tokens_fuzz_run(zoda_test::TestApp& t, zoda::WindowHandle<TokensFuzzRoot> window, std::string_view input) {
  using State = InputBaseState<M>;
  TokensFuzzReader r{{input}};
  auto field = fuzz::field_under_fuzz<State>(t, window, [](State& s) { tokens_fuzz_invariants(s); });
  auto in_state = [&](auto&& f) { field.run(f); };
  in_state([](State&, zoda::Window&, auto&) {});
  // The cap of 64 operations bounds the time a long input can take.
  for (size_t ops = 0; !r.in.empty() && ops < 64; ++ops) {
    const uint8_t op = r.byte() % 10;
    in_state([&](State& s, zoda::Window& w, auto& cx) {
      switch (op) {
        case 0: {
          // A content with a few tokens (those that fit) as the value.
          std::expected<InputContent, dedo_rive::input::InlineTokenError> c = InputContent::from(r.text() + r.text());
          for (size_t n = r.byte() % 3; n > 0 && c; --n) {
            // `with_token` is called on a moved content, so a refused token would lose the text
            // and the tokens already accepted. The copy is put back then, and `c` holds a value
            // again for the next round and for `set_value`.
            InputContent kept = *c;
            c = std::move(*c).with_token(r.range(), r.token());
            if (!c) c = std::move(kept);
          }
          s.set_value(std::move(*c), w, cx);
          break;
        }
        case 1: {
          // The content's text is the field's own, so only the token's range or text can disagree
          // with it.
          InputContent c = InputContent::from(s.text.to_string());
          const ByteRange range = r.range();
          c.tokens.push_back({r.token(), range.start, range.end});  // unchecked, as from outside
          s.install_tokens(c);
          break;
        }
        case 2:
        case 3: (void)s.replace_token(r.range(), r.token(), w, cx); break;
        case 4: {
          const ByteRange range = r.range();
          // Offsets are clamped before the conversion to UTF-16 units, but may still be reversed
          // or inside a character: with 5 bytes of text, 30 and 2 become 5 and 2.
          const ByteRange units = s.range_to_utf16({std::min(range.start, s.text.len()), std::min(range.end, s.text.len())});
          s.replace_text_in_range(zoda::Utf16Range{units.start, units.end}, r.text(), w, cx);
          break;
        }
        case 5: s.replace_text_in_range(std::nullopt, r.text(), w, cx); break;
        case 6: s.replace_and_mark_text_in_range(std::nullopt, r.text(), std::nullopt, w, cx); break;
        case 7: s.unmark_text(w, cx); break;
        case 8: s.replay_history(r.byte() % 2 == 0, w, cx); break;
        // Passed on as drawn, without the clamping of case 4.
        default: s.set_selected_range(r.range(), w, cx);
      }
    });
    t.run_until_parked();
  }
  // The app and window outlive this run, so the field is released and pending work finished before
  // the next input.
  field.state.reset();
  t.run_until_parked();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and shared by all later inputs.
  static zoda_test::TestApp t;
  static zoda::WindowHandle<TokensFuzzRoot> window = t.open_window<TokensFuzzRoot>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<TokensFuzzRoot>([](zoda::Context<TokensFuzzRoot>&) { return TokensFuzzRoot{}; });
  });
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2) tokens_fuzz_run<InputMode>(t, window, input);
  else tokens_fuzz_run<TextareaMode>(t, window, input);
  return 0;
}
