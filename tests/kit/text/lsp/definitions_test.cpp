// The code editor's definitions and hovers on a laid-out editor with services the test answers or
// keeps waiting, on the virtual clock: going to a definition (in this text, on the web, through a
// location handler), the Ctrl-hover link with its hitbox, pointing hand and underline, Ctrl-click,
// and the hover popover's pause.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/input/base/actions.h"
#include "kit/base/input/editor/highlighter.h"
#include "tests/kit/text/element/field_page.h"
#include "tests/kit/text/lsp/fake_services.h"
#include "zoda_test/platform.h"

namespace kit_text_lsp_test {
namespace {

using dedo_rive::input::EditorMode;
using dedo_rive::input::HighlightStyleResolver;
using dedo_rive::input::InputHighlighter;
using kit_text_element_test::FieldPage;
using kit_text_element_test::kAdvance;
using kit_text_element_test::kLineHeight;
using kit_text_element_test::Prim;
using kit_text_element_test::Sel;
using zoda::App;
using zoda::Modifiers;
using zoda::Pixels;
using zoda::Window;
using Links = std::vector<lsp::LocationLink>;

// Styles nothing itself, so the language services' styles show over plain text.
struct PlainHighlighter final : InputHighlighter {
  zoda::SharedString language() const override { return zoda::SharedString("test"); }
  void update(const std::optional<dedo_rive::input::InputEdit>&, const dedo_rive::input::Rope&, bool, Window&,
              App&) override {}
  std::vector<zoda::style::Highlight> styles(zoda::style::Range, const HighlightStyleResolver&) override { return {}; }
  std::vector<dedo_rive::input::FoldRange> fold_ranges() override { return {}; }
  std::vector<dedo_rive::input::FoldRange> fold_ranges_for_edit(size_t, size_t, const dedo_rive::input::Rope&) override {
    return {};
  }
};

// Knows the link style only.
struct LinkStyles final : HighlightStyleResolver {
  std::optional<zoda::style::HighlightStyle> style(std::string_view name) const override {
    if (name != "link_text") return std::nullopt;
    zoda::style::HighlightStyle link;
    link.underline = zoda::UnderlineStyle{zoda::px(2.0f), zoda::Hsla{0.6f, 1, 0.5f, 1}, true};
    return link;
  }
};

// "alpha beta" over "beta gamma" in a focused, laid-out editor with a definition and a hover
// service.
struct Page : FieldPage<EditorMode> {
  std::shared_ptr<FakeDefinitions> definitions = std::make_shared<FakeDefinitions>();
  std::shared_ptr<FakeHover> hovers = std::make_shared<FakeHover>();

  Page()
      : FieldPage<EditorMode>(300, 200, [](State& s, Window&, Cx&) {
          s.layout_mode.editor_mut()->language.set_name("test");
          s.layout_mode.set_highlighter_factory(
              std::make_shared<const zoda::Callback<std::unique_ptr<InputHighlighter>(std::string_view) const>>(
                  [](std::string_view) -> std::unique_ptr<InputHighlighter> {
                    return std::make_unique<PlainHighlighter>();
                  }));
          dedo_rive::input::InputEditorStyle style;
          style.highlight_styles = std::make_shared<LinkStyles>();
          s.set_editor_style(std::move(style));
        }) {
    set_value("alpha beta\nbeta gamma");
    with([&](State& s, Window&, Cx&) {
      s.extras.lsp.definition_provider = definitions;
      s.extras.lsp.hover_provider = hovers;
      s.rehighlight_pending = true;
    });
    focus();
    settle();
  }

  // A point over the character at `column` of `line`, nearer its start.
  zoda::Point<Pixels> over(uint32_t line, uint32_t column) {
    return at(layout().gutter_width.value + (float(column) + 0.25f) * kAdvance, (float(line) + 0.5f) * kLineHeight);
  }
  void input(zoda::PlatformInput event) {
    (void)t.platform_window(*handle).simulate_input(std::move(event));
    t.run_until_parked();
  }
  void move(zoda::Point<Pixels> p, Modifiers m = {}) { input(zoda::MouseMoveEvent{p, std::nullopt, m}); }
  void click(zoda::Point<Pixels> p, Modifiers m = {}) {
    input(zoda::MouseDownEvent{zoda::MouseButton::Left, p, m, 1, false});
    input(zoda::MouseUpEvent{zoda::MouseButton::Left, p, m, 1});
  }
  void go_to_definition() {
    in_window([](Window& w, App& app) {
      w.dispatch_action(std::make_unique<dedo_rive::input::state::GoToDefinition>(), app);
    });
    t.run_until_parked();
  }
  Sel selection() {
    return read([](const State& s) {
      const auto& a = s.selections.active();
      return Sel{a.start, a.end};
    });
  }
  bool reversed() {
    return read([](const State& s) { return s.selections.active().reversed; });
  }
  const std::vector<std::string>& opened() { return t.platform().opened_urls(); }
  zoda::style::CursorStyle cursor() {
    zoda::style::CursorStyle style{};
    in_window([&](Window& w, App&) { style = w.resolved_cursor_style(); });
    return style;
  }
};

Modifiers ctrl() {
  Modifiers m;
  m.control = true;
  return m;
}

Modifiers alt(bool control = false) {
  Modifiers m;
  m.alt = true;
  m.control = control;
  return m;
}

TEST(Definitions, GoingToADefinitionSelectsOpensOrHandsItOver) {
  struct Case {
    const char* name;
    lsp::LocationLink link;
    std::optional<bool> handler_takes;  // none: no handler installed
    Sel selection;                      // after
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"a target in this text", target("file:///other.txt", 1, 0, 4), std::nullopt, {11, 15}, {}},
      {"a web target", target("https://example.com/a", 1, 0, 4), std::nullopt, {2, 2}, {"https://example.com/a"}},
      {"a plain web target", target("http://example.com", 0, 0, 1), std::nullopt, {2, 2}, {"http://example.com"}},
      {"a handler that takes it", target("https://example.com/a", 1, 0, 4), true, {2, 2}, {}},
      {"a handler that declines", target("file:///x", 1, 5, 99), false, {16, 21}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    auto handler = std::make_shared<FakeLocations>();
    if (c.handler_takes) {
      handler->takes = *c.handler_takes;
      p.with([&](auto& s, Window&, auto&) { s.extras.lsp.location_handler = handler; });
    }
    p.set_selection(2, 2);
    p.go_to_definition();
    ASSERT_EQ(p.definitions->asked, (std::vector<size_t>{2}));
    p.definitions->replies.answer(Links{c.link, target("file:///second", 0, 0, 5)});
    p.t.run_until_parked();
    EXPECT_EQ(p.selection(), c.selection);
    EXPECT_FALSE(p.reversed()) << "the head is at the target's end";
    EXPECT_EQ(p.opened(), c.opened);
    if (c.handler_takes) EXPECT_EQ(handler->offered, std::vector<std::string>{c.link.target_uri});
  }
}

TEST(Definitions, AGoToDefinitionAnswerIsDroppedOnceItNoLongerFits) {
  struct Case {
    const char* name;
    std::function<void(Page&)> meanwhile;
    bool cancelled;
  };
  const Case cases[] = {
      {"the caret moved", [](Page& p) { p.set_selection(3, 3); }, false},
      {"the text changed",
       [](Page& p) { p.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, "x", w, cx); }); },
       false},
      {"the editor lost the focus",
       [](Page& p) {
         p.in_window([](Window& w, App&) { w.blur(); });
         p.draw();
       },
       true},
      {"the service failed", [](Page&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    p.set_selection(2, 2);
    p.go_to_definition();
    c.meanwhile(p);
    EXPECT_EQ(p.definitions->replies.cancelled(), c.cancelled);
    const Sel now = p.selection();
    if (!c.cancelled) {
      if (std::string(c.name) == "the service failed") p.definitions->replies.answer(service_failure());
      else p.definitions->replies.answer(Links{target("file:///x", 1, 0, 4)});
      p.t.run_until_parked();
    }
    EXPECT_EQ(p.selection(), now);
  }
}

TEST(Definitions, CtrlOverAWordShowsItsLinkAndCtrlClickFollowsIt) {
  Page p;
  p.move(p.over(0, 7), ctrl());  // "beta"
  ASSERT_EQ(p.definitions->asked, (std::vector<size_t>{7}));
  // Moving within the word while the answer is pending asks again.
  p.move(p.over(0, 8), ctrl());
  EXPECT_EQ(p.definitions->asked, (std::vector<size_t>{7, 8}));
  EXPECT_TRUE(p.definitions->replies.cancelled() == false);
  p.definitions->replies.answer(Links{target("file:///x", 1, 0, 4)});  // the first request: cancelled
  p.definitions->replies.answer(Links{target("file:///x", 1, 0, 4)});
  p.t.run_until_parked();
  p.settle();
  p.read([](const auto& s) {
    EXPECT_EQ(s.extras.hover_definition.range, (zoda::IndexRange{6, 10}));
    return 0;
  });
  // Resolved: moving within it asks nothing more.
  p.move(p.over(0, 7), ctrl());
  p.settle();
  EXPECT_EQ(p.definitions->asked, (std::vector<size_t>{7, 8}));

  // The word is a link: a hitbox a word wide and a line high, the pointing hand, an underline.
  EXPECT_EQ(p.cursor(), zoda::style::CursorStyle::Pointer);
  const std::vector<Prim> underlines = [&] {
    std::vector<Prim> all = p.painted();
    std::erase_if(all, [](const Prim& x) { return x.kind != Prim::Kind::Underline; });
    return all;
  }();
  ASSERT_EQ(underlines.size(), 1u);
  EXPECT_EQ(underlines[0].bounds.origin.x.value, p.over(0, 6).x.value - kAdvance / 4);
  EXPECT_EQ(underlines[0].bounds.size.width.value, 4 * kAdvance);

  // Ctrl-Alt-click does not follow it; Ctrl-click does.
  p.click(p.over(0, 8), alt(true));
  EXPECT_NE(p.selection(), (Sel{11, 15}));
  p.click(p.over(0, 8), ctrl());
  EXPECT_EQ(p.selection(), (Sel{11, 15}));

  // Without Ctrl the link goes.
  p.move(p.over(0, 8));
  p.settle();
  EXPECT_TRUE(p.read([](const auto& s) { return s.extras.hover_definition.locations->empty(); }));
  EXPECT_NE(p.cursor(), zoda::style::CursorStyle::Pointer);
}

TEST(Definitions, ACtrlClickBeforeTheAnswerIsAnOrdinaryClick) {
  Page p;
  p.move(p.over(1, 1), ctrl());
  p.click(p.over(1, 2), ctrl());
  EXPECT_EQ(p.selection(), (Sel{13, 13}));
}

TEST(Definitions, TheHoverPopoverWaitsFromPlainTextButFollowsFromWordToWord) {
  Page p;
  p.move(p.over(0, 1));  // "alpha"
  p.t.advance_clock(zoda::Duration::milliseconds(149));
  p.t.run_until_parked();
  EXPECT_TRUE(p.hovers->asked.empty());
  p.t.advance_clock(zoda::Duration::milliseconds(1));
  p.t.run_until_parked();
  ASSERT_EQ(p.hovers->asked, (std::vector<size_t>{1}));
  lsp::Hover hover;
  hover.contents.value = "alpha: 1";
  p.hovers->replies.answer(std::optional<lsp::Hover>(hover));
  p.t.run_until_parked();
  EXPECT_EQ(p.read([](const auto& s) { return s.extras.hover_popover->range; }), (zoda::IndexRange{0, 5}));

  p.move(p.over(0, 3));  // within the shown word
  p.t.advance_clock(zoda::Duration::milliseconds(150));
  p.t.run_until_parked();
  EXPECT_EQ(p.hovers->asked.size(), 1u);

  p.move(p.over(0, 7));  // the next word: at once
  EXPECT_EQ(p.hovers->asked, (std::vector<size_t>{1, 7}));
  hover.range = lsp::Range{{0, 6}, {0, 8}};
  p.hovers->replies.answer(std::optional<lsp::Hover>(hover));
  p.t.run_until_parked();
  EXPECT_EQ(p.read([](const auto& s) { return s.extras.hover_popover->range; }), (zoda::IndexRange{6, 8}));
  // The element marks the hover's range.
  p.settle();
  const std::vector<Prim> marked = [&] {
    std::vector<Prim> all = p.painted();
    std::erase_if(all, [](const Prim& x) { return x.kind != Prim::Kind::Path; });
    return all;
  }();
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].bounds.size.width.value, 2 * kAdvance);

  // Leaving the editor drops the popover and a pending request.
  p.move(p.over(1, 1));
  ASSERT_FALSE(p.hovers->replies.cancelled());
  p.with([](auto& s, Window& w, auto& cx) {
    s.on_mouse_move(zoda::MouseMoveEvent{{Pixels(390), Pixels(390)}, std::nullopt, {}}, w, cx);
  });
  EXPECT_TRUE(p.hovers->replies.cancelled());
  EXPECT_FALSE(p.read([](const auto& s) { return s.extras.hover_popover.has_value(); }));
  p.hovers->replies.waiting.clear();
  p.move(p.over(0, 1));
  p.t.advance_clock(zoda::Duration::milliseconds(150));
  p.t.run_until_parked();
  p.hovers->replies.answer(std::optional<lsp::Hover>(hover));
  p.t.run_until_parked();
  ASSERT_TRUE(p.read([](const auto& s) { return s.extras.hover_popover.has_value(); }));

  // No hover clears the popover.
  p.move(p.over(1, 12));  // past "gamma": the line's end
  p.hovers->replies.answer(std::optional<lsp::Hover>());
  p.t.run_until_parked();
  EXPECT_FALSE(p.read([](const auto& s) { return s.extras.hover_popover.has_value(); }));
}

TEST(Definitions, AltClearsWhatIsShownAndRedrawsOnlyThen) {
  Page p;
  p.with([](auto& s, Window&, auto&) {
    s.extras.hover_popover = dedo_rive::input::HoverPopoverState{lsp::Hover{}, {0, 5}};
    s.extras.hover_definition.update(6, 10, Links{target("file:///x", 1, 0, 4)});
  });
  size_t before = p.notifications;
  p.move(p.over(0, 1), alt());
  p.read([](const auto& s) {
    EXPECT_FALSE(s.extras.hover_popover.has_value());
    EXPECT_TRUE(s.extras.hover_definition.locations->empty());
    return 0;
  });
  EXPECT_GT(p.notifications, before);
  before = p.notifications;
  p.move(p.over(0, 2), alt());
  EXPECT_EQ(p.notifications, before);
  p.t.advance_clock(zoda::Duration::milliseconds(500));
  p.t.run_until_parked();
  EXPECT_TRUE(p.hovers->asked.empty());
}

TEST(Definitions, DraggingASelectionAsksForNoHover) {
  Page p;
  p.input(zoda::MouseDownEvent{zoda::MouseButton::Left, p.over(0, 0), {}, 1, false});
  p.input(zoda::MouseMoveEvent{p.over(0, 7), zoda::MouseButton::Left, {}});
  p.t.advance_clock(zoda::Duration::milliseconds(500));
  p.t.run_until_parked();
  EXPECT_TRUE(p.hovers->asked.empty());
}

}  // namespace
}  // namespace kit_text_lsp_test
