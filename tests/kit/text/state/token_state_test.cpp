// Inline tokens in a live field: installing them with a value, keeping ranges and carets whole,
// inserting a token as an edit (its checks, in order), undo and redo bringing tokens back, and
// the activation of a pressed token on release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::InlineToken;
using dedo_rive::input::InlineTokenError;
using dedo_rive::input::InlineTokenSpan;
using dedo_rive::input::InputContent;
using dedo_rive::input::MaskPattern;

// The text is four bytes long, so a range holding this token spans exactly four bytes, such as
// 4..8 in "see #ann now".
InlineToken ann() { return InlineToken::make("u1", "#ann"); }

// The result of with_token is dereferenced without a check, so the range has to match the token's
// text: bytes 4 to 7 of "see #ann now" are "#ann", and 8 is the exclusive end.
InputContent see_ann_now() { return *InputContent::from("see #ann now").with_token({4, 8}, ann()); }

template <class M>
std::vector<ByteRange> spans(StateFixture<M>& f) {
  // A field with no token store and a store holding no spans both come out as an empty list, so
  // callers can expect "no tokens" without knowing which of the two a mode has.
  return f.read([](const auto& s) {
    std::vector<ByteRange> out;
    if (s.inline_tokens)
      for (const InlineTokenSpan& span : s.inline_tokens->spans()) out.push_back(span.range());
    return out;
  });
}

template <class M>
void set_content(StateFixture<M>& f, InputContent c) {
  // The content goes to the state's own set_value, since the tokens travel with the text in an
  // InputContent, while the fixture's set_value is given plain text here.
  f.with([&](auto& s, Window& w, auto& cx) { s.set_value(std::move(c), w, cx); });
}

template <class M>
std::expected<void, InlineTokenError> put(StateFixture<M>& f, ByteRange range, InlineToken token) {
  // A default std::expected<void, E> holds success, so this is only meaningful once the callback
  // has assigned it. That works because the fixture runs the callback before with returns.
  std::expected<void, InlineTokenError> out;
  f.with([&](auto& s, Window& w, auto& cx) { out = s.replace_range_with_token(range, std::move(token), w, cx); });
  return out;
}

TEST(TokenState, SetValueInstallsTokensOnlyWhereTheyFit) {
  StateFixture<InputMode> input;
  set_content(input, see_ann_now());
  EXPECT_EQ(spans(input), (std::vector<ByteRange>{{4, 8}}));
  EXPECT_EQ(input.read([](const auto& s) { return s.content().tokens.size(); }), 1u);

  StateFixture<TextareaMode> area;
  set_content(area, see_ann_now());
  EXPECT_EQ(spans(area), (std::vector<ByteRange>{{4, 8}}));
  // The plain value brings no spans, and the old 4..8 must not survive: it would point past the
  // end of a five-byte text.
  area.set_value("plain");
  EXPECT_EQ(spans(area), std::vector<ByteRange>{}) << "a new value drops the old tokens";

  // The code editor takes the text of the same content but none of its tokens, and the call does
  // not fail.
  StateFixture<EditorMode> editor;
  set_content(editor, see_ann_now());
  EXPECT_EQ(editor.text(), "see #ann now");
  EXPECT_EQ(spans(editor), std::vector<ByteRange>{});

  // A mask that changes the text leaves the content's tokens out.
  StateFixture<InputMode> masked;
  // The mask puts a dash after the third letter, so "abcdefg" becomes "abc-defg". Bytes 0..3 still
  // read "abc" afterwards, yet the token goes: what counts is that the text changed as a whole,
  // not whether this one range still matches.
  masked.with([](auto& s, Window&, auto&) { s.mask_pattern = MaskPattern::parse("aaa-aaaa"); });
  set_content(masked, *InputContent::from("abcdefg").with_token({0, 3}, InlineToken::make("x", "abc")));
  EXPECT_EQ(masked.text(), "abc-defg");
  EXPECT_EQ(spans(masked), std::vector<ByteRange>{});

  // Spans that break the rules (from outside) bring no tokens rather than a store out of step.
  StateFixture<InputMode> broken;
  InputContent bad = InputContent::from("see #ann now");
  // Pushing the span directly skips the checks in with_token. Bytes 5..9 read "ann ", not "#ann",
  // so set_value has to notice the mismatch itself.
  bad.tokens.push_back({ann(), 5, 9});
  set_content(broken, bad);
  EXPECT_EQ(spans(broken), std::vector<ByteRange>{});
}

TEST(TokenState, RangesAndCaretsNeverSplitAToken) {
  struct Case {
    ByteRange given;
    ByteRange widened;
  };
  StateFixture<InputMode> f;
  set_content(f, see_ann_now());
  // The token is 4..8. A caret inside it moves to its end (6 becomes 8), while carets on either
  // edge stay. A real range grows outwards at whichever end cuts the token, so 2..6 gives 2..8 and
  // 5..10 gives 4..10. The reversed 6..5 collapses to the token's end like a caret.
  for (const Case& c : std::vector<Case>{
           {{6, 6}, {8, 8}}, {{4, 4}, {4, 4}}, {{8, 8}, {8, 8}}, {{2, 6}, {2, 8}}, {{5, 10}, {4, 10}}, {{6, 5}, {8, 8}}}) {
    EXPECT_EQ(f.read([&](const auto& s) { return s.normalize_token_range(c.given.start, c.given.end); }), c.widened)
        << c.given.start << ".." << c.given.end;
  }
  // The setters apply the same widening on their own: a selection of 5..6 takes in the whole
  // token, and a cursor set to 6 lands on 8.
  f.with([](auto& s, Window& w, auto& cx) { s.set_selected_range({5, 6}, w, cx); });
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{4, 8}}));
  f.with([](auto& s, Window&, auto&) { s.set_cursor_to(6); });
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{8, 8}}));
}

TEST(TokenState, EditsMoveAndDeleteTokensWhole) {
  StateFixture<TextareaMode> f;
  set_content(f, see_ann_now());
  f.set_selections({caret(1, 0)});
  // Two bytes typed at offset 0 shift the token from 4..8 to 6..10.
  f.type("ab");
  EXPECT_EQ(spans(f), (std::vector<ByteRange>{{6, 10}}));
  // A deletion reaching into the token takes all of it.
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{8, 11}, ""}}, w, cx); });
  // The given range 8..11 starts inside the token, so it is widened to 6..11 and "#ann " with its
  // trailing space is removed, not just three bytes.
  EXPECT_EQ(f.text(), "absee now");
  EXPECT_EQ(spans(f), std::vector<ByteRange>{});
  f.undo();
  EXPECT_EQ(f.text(), "absee #ann now");
  EXPECT_EQ(spans(f), (std::vector<ByteRange>{{6, 10}})) << "undo brings the token back";
  f.redo();
  EXPECT_EQ(spans(f), std::vector<ByteRange>{});
  // The first undo takes back the deletion that was redone, the second the typed "ab". The token
  // has to return to 6..10 and then move back to 4..8.
  f.undo();
  f.undo();
  EXPECT_EQ(f.text(), "see #ann now");
  EXPECT_EQ(spans(f), (std::vector<ByteRange>{{4, 8}}));
}

TEST(TokenState, AMarkGluedOntoATokenEndsItUntilUndo) {
  // A combining accent typed right after the token would make its last letter "n\u0301": the
  // token no longer matches a whole stretch of text, so it goes, and undo brings it back.
  for (const bool composing : {false, true}) {
    // No caret is set here: the typed accent lands after "#ann", so a single-line field has its
    // caret at the end after a new value.
    StateFixture<InputMode> f;
    set_content(f, *InputContent::from("#ann").with_token({0, 4}, ann()));
    if (composing) {
      f.mark("\xCC\x81");
      // Ending the composition commits the marked accent. The single undo below must then restore
      // both text and token, just as it does for the typed accent.
      f.with([](auto& s, Window& w, auto& cx) { s.unmark_text(w, cx); });
    } else {
      f.type("\xCC\x81");
    }
    EXPECT_EQ(f.text(), "#an" "n\xCC\x81") << composing;
    EXPECT_EQ(spans(f), std::vector<ByteRange>{}) << composing;
    f.undo();
    EXPECT_EQ(f.text(), "#ann") << composing;
    EXPECT_EQ(spans(f), (std::vector<ByteRange>{{0, 4}})) << composing;
    f.redo();
    EXPECT_EQ(spans(f), std::vector<ByteRange>{}) << composing;
  }
  // Plain text after it leaves it alone.
  StateFixture<TextareaMode> f;
  set_content(f, *InputContent::from("#ann").with_token({0, 4}, ann()));
  // A textarea needs the caret placed by hand, because a new value leaves it at the start: typing
  // right after set_value puts the text at offset 0.
  f.set_selections({caret(1, 4)});
  f.type("!");
  EXPECT_EQ(spans(f), (std::vector<ByteRange>{{0, 4}}));
}

TEST(TokenState, ReplaceTokenIsOneUndoStepThatReplaysItsToken) {
  StateFixture<TextareaMode> f;
  f.set_value("see  now");
  f.type("x");  // a typing step the token must not merge into
  // After the "x" the text is "xsee  now", and offset 4 lies between "xsee" and the first of the
  // two spaces.
  f.set_selections({caret(1, 4)});
  f.events.clear();
  ASSERT_TRUE(put(f, {4, 4}, ann()));
  EXPECT_EQ(f.text(), "xsee#ann  now");
  EXPECT_EQ(spans(f), (std::vector<ByteRange>{{4, 8}}));
  // The caret ends behind the inserted token, at 4 + 4 = 8.
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{8, 8}}));
  // One step is the typed "x" and one the token. Setting the value adds no step of its own.
  EXPECT_EQ(f.undo_steps(), 2u);
  EXPECT_EQ(f.change_events(), 1u);
  // Both members are working state of a token edit and must be back at rest when the call returns.
  EXPECT_FALSE(f.read([](const auto& s) { return s.pending_token.has_value() || s.replacing_token; }));

  f.undo();
  EXPECT_EQ(f.text(), "xsee  now");
  EXPECT_EQ(spans(f), std::vector<ByteRange>{});
  f.redo();
  EXPECT_EQ(f.text(), "xsee#ann  now");
  EXPECT_EQ(spans(f), (std::vector<ByteRange>{{4, 8}}));
  // Redo has to bring back an equal token, not merely a span over the same bytes, so the token
  // itself is compared.
  EXPECT_EQ(f.read([](const auto& s) { return s.content().tokens.front().token; }), ann());

  // Over the selection, replacing a token that is already there by another.
  f.with([](auto& s, Window& w, auto& cx) { s.set_selected_range({5, 8}, w, cx); });
  std::expected<void, InlineTokenError> done;
  // The selection of 5..8 has been widened to 4..8, so the whole "#ann" is replaced. "@bob" has
  // the same length, which is why the id is what tells the two tokens apart below.
  f.with([&](auto& s, Window& w, auto& cx) { done = s.replace_with_token(InlineToken::make("u2", "@bob"), w, cx); });
  ASSERT_TRUE(done);
  EXPECT_EQ(f.text(), "xsee@bob  now");
  EXPECT_EQ(f.read([](const auto& s) { return s.content().tokens.front().token.id.str(); }), "u2");
  f.undo();
  EXPECT_EQ(f.read([](const auto& s) { return s.content().tokens.front().token.id.str(); }), "u1");
}

TEST(TokenState, ReplaceTokenRefusalsChangeNothing) {
  struct Case {
    const char* name;
    // The setups are lambdas without captures, which convert to this plain function pointer. A
    // setup that captured something would not compile here.
    void (*setup)(StateFixture<InputMode>&);
    ByteRange range;
    InlineToken token;
    InlineTokenError error;
  };
  // The starting text opens with a two-byte combining accent at 0..2. A token inserted at 0 would
  // join with it, as the "e" row shows, so the earlier rows at 0 break the boundary rule as well.
  // They pin that composition, mode and token text are reported ahead of the boundary error.
  const std::vector<Case> cases = {
      {"while composing", [](auto& f) { f.mark("k"); }, {0, 0}, ann(), InlineTokenError::CompositionActive},
      {"a password field",
       [](auto& f) { f.with([](auto& s, Window&, auto&) { s.masked = true; }); },
       {0, 0},
       ann(),
       InlineTokenError::UnsupportedMode},
      {"tokens turned off",
       [](auto& f) { f.with([](auto& s, Window&, auto&) { s.token_presentation.tokens_unsupported = true; }); },
       {0, 0},
       ann(),
       InlineTokenError::UnsupportedMode},
      {"a number field",
       [](auto& f) { f.with([](auto& s, Window&, auto&) { s.mask_pattern = MaskPattern::number(); }); },
       {0, 0},
       InlineToken::make("n", "12"),
       InlineTokenError::UnsupportedMode},
      {"a text with a line feed", [](auto&) {}, {0, 0}, InlineToken::make("u1", "#a\nn"), InlineTokenError::InvalidToken},
      {"past the end", [](auto&) {}, {4, 40}, ann(), InlineTokenError::InvalidRange},
      {"inside a character", [](auto&) {}, {1, 1}, ann(), InlineTokenError::InvalidBoundary},
      {"a token the accent would join",
       [](auto&) {},
       {0, 0},
       InlineToken::make("e", "e"),
       InlineTokenError::InvalidBoundary},
      {"a validation that refuses",
       [](auto& f) {
         f.with([](auto& s, Window&, auto&) {
           // The starting text has no "#", so only the text with the token in it is refused. The
           // row inserts at 4, the end of the text, where no accent follows that could trigger the
           // boundary error first.
           s.validate = std::make_shared<const zoda::Callback<bool(std::string_view) const>>(
               [](std::string_view v) { return v.find('#') == std::string_view::npos; });
         });
       },
       {4, 4},
       ann(),
       InlineTokenError::ValidationRejected},
  };
  for (const Case& c : cases) {
    StateFixture<InputMode> f;
    f.set_value("\xCC\x81ok");  // a combining acute accent, then "ok"
    // The setup comes before the snapshots because it may itself change the field: marking "k"
    // alters the text. The events are cleared last, so any change event counted below comes from
    // the refused call.
    c.setup(f);
    const std::string before = f.text();
    const std::vector<Sel> sels = f.sels();
    const size_t steps = f.undo_steps();
    f.events.clear();
    const std::expected<void, InlineTokenError> done = put(f, c.range, c.token);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error(), c.error) << c.name;
    EXPECT_EQ(f.text(), before) << c.name;
    EXPECT_EQ(f.sels(), sels) << c.name;
    EXPECT_EQ(f.undo_steps(), steps) << c.name;
    EXPECT_EQ(spans(f), std::vector<ByteRange>{}) << c.name;
    EXPECT_EQ(f.change_events(), 0u) << c.name;
  }

  StateFixture<EditorMode> editor;
  std::expected<void, InlineTokenError> done;
  // The editor is asked through replace_token rather than replace_range_with_token, and it refuses
  // even a valid token at a valid place.
  editor.with([&](auto& s, Window& w, auto& cx) { done = s.replace_token({0, 0}, ann(), w, cx); });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), InlineTokenError::UnsupportedMode);
}

TEST(TokenState, TheSameTokenAgainChangesNothing) {
  StateFixture<InputMode> f;
  set_content(f, see_ann_now());
  f.events.clear();
  const uint64_t version = f.read([](const auto& s) { return s.text_version; });
  // The call succeeds although nothing is edited: 5..6 widens to 4..8, where an equal token
  // already stands. Text version, undo history and change events all have to stay as they were.
  ASSERT_TRUE(put(f, {5, 6}, ann())) << "widened to the stored token's range";
  EXPECT_EQ(f.read([](const auto& s) { return s.text_version; }), version);
  EXPECT_EQ(f.undo_steps(), 0u);
  EXPECT_EQ(f.change_events(), 0u);
  // The same range with another label is a new token.
  ASSERT_TRUE(put(f, {4, 8}, ann().with_label("Ann")));
  // The id and the text are unchanged here, so a differing label alone is enough to count as an
  // edit with its own undo step.
  EXPECT_EQ(f.undo_steps(), 1u);
  EXPECT_EQ(f.read([](const auto& s) { return s.content().tokens.front().token.label.str(); }), "Ann");
}

TEST(TokenState, ReplaceTokenEditsADisabledOrReadOnlyField) {
  StateFixture<InputMode> f;
  f.set_value("hi ");
  f.with([](auto& s, Window&, auto&) {
    s.disabled = true;
    s.read_only = true;
  });
  // Neither flag stops an edit made by the program. Both must still be set afterwards, so the edit
  // may not leave the field unlocked.
  ASSERT_TRUE(put(f, {3, 3}, ann()));
  EXPECT_EQ(f.text(), "hi #ann");
  EXPECT_EQ(spans(f), (std::vector<ByteRange>{{3, 7}}));
  EXPECT_TRUE(f.read([](const auto& s) { return s.disabled && s.read_only; }));
}

TEST(TokenState, ReleaseActivatesThePressedTokenOnly) {
  struct Case {
    const char* name;
    size_t pressed;
    size_t released;
    bool edit_between;
    zoda::Modifiers modifiers;
    bool activates;
  };
  // The offsets are token starts: 4 is "#ann" and 0 is "see". Press and release must name the same
  // token, and Shift or Ctrl held at the release prevents the activation while Super does not.
  const std::vector<Case> cases = {
      {"a plain click", 4, 4, false, {}, true},
      {"released on another token", 4, 0, false, {}, false},
      {"an edit in between", 4, 4, true, {}, false},
      {"with Shift", 4, 4, false, {.shift = true}, false},
      {"with Ctrl", 4, 4, false, {.control = true}, false},
      {"with Super", 4, 4, false, {.platform = true}, true},
  };
  for (const Case& c : cases) {
    StateFixture<TextareaMode> f;
    set_content(f, *std::move(*InputContent::from("see #ann now").with_token({4, 8}, ann()))
                        .with_token({0, 3}, InlineToken::make("w", "see")));
    f.with([&](auto& s, Window&, auto&) { s.record_token_press(c.pressed, {}); });
    if (c.edit_between) {
      // The "!" goes to the very end, behind both tokens, so neither range moves. The edit still
      // cancels the pending press.
      f.set_selections({caret(1, 12)});
      f.type("!");
    }
    std::optional<dedo_rive::input::TokenRelease> release;
    f.with([&](auto& s, Window& w, auto& cx) { release = s.activate_token_on_release(c.released, c.modifiers, w, cx); });
    EXPECT_EQ(release.has_value(), c.activates) << c.name;
    // The press is cleared whether or not the token was activated, so a later release cannot use
    // it again.
    EXPECT_FALSE(f.read([](const auto& s) { return s.token_press.has_value(); })) << c.name << ": the press is used up";
    if (release) {
      EXPECT_EQ(release->span.range(), (ByteRange{4, 8})) << c.name;
      EXPECT_EQ(release->bounds, std::nullopt) << c.name << ": never painted";
      // After an activation the selection covers the whole token.
      EXPECT_EQ(f.sels(), (std::vector<Sel>{{4, 8}})) << c.name;
    }
  }
}

}  // namespace
}  // namespace kit_text_state_test
