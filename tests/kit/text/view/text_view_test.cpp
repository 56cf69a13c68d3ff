// The text view element in a headless window: one state per id, shared by views of one id, line
// clamps with `truncated`, link clicks by button with and without a handler (and the schemes
// opened without one), an equal style that measures nothing again, the copy and select-all keys,
// parse errors in place of the document, touch handles, and selections that run across views and
// labels, out of a scrolled view and into Markdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/text/format/markdown_ast.h"
#include "kit/base/text/link_click.h"
#include "kit/base/text/markdown_ext.h"
#include "tests/kit/text/view/view_window.h"
#include "tools/zoda_demo/selection_page.h"

namespace text_view_test {
namespace {

using dedo_rive::text::LinkClickFn;
using dedo_rive::text::make_shared_fn;
using dedo_rive::text::MarkdownExtensions;
using dedo_rive::text::MarkdownNode;
using dedo_rive::text::TextViewStyle;

struct TextViews : ViewWindow {
  void long_press(zoda::TouchPhase phase, Point<Pixels> p) {
    in_window([&](Window& window, App& app) {
      window.dispatch_recognized_touch_gesture(zoda::LongPressEvent{p, p, phase}, app);
    });
    t.run_until_parked();
    settle();
  }
};

// Every block of the document becomes a 20 px high custom block whose renderer counts its calls:
// a block is rendered once a frame while it is in view (or in the list's overdraw), and once
// more whenever it is measured again.
std::shared_ptr<MarkdownExtensions> counted_blocks(std::shared_ptr<int> rendered) {
  auto ext = std::make_shared<MarkdownExtensions>();
  using Parser = std::optional<MarkdownNode>(const dedo_rive::text::markdown_ext::SyntaxNode&,
                                             const dedo_rive::text::MarkdownParseContext&);
  ext->block_parsers.push_back(
      make_shared_fn<Parser>([](const dedo_rive::text::markdown_ext::SyntaxNode&, const dedo_rive::text::MarkdownParseContext&) {
        MarkdownNode n;
        n.kind = "row";
        return std::optional(n);
      }));
  using Renderer = std::optional<AnyElement>(const MarkdownNode&, Window&, App&);
  ext->block_renderers.emplace("row", make_shared_fn<Renderer>([rendered](const MarkdownNode&, Window&, App&) {
                                 ++*rendered;
                                 zoda::Div d = zoda::div();
                                 d.style().size.height = zoda::Length(px(20));
                                 return std::optional(zoda::element::into_any_element(std::move(d)));
                               }));
  ext->version = 1;
  return ext;
}

AnyElement view(TextView v) { return zoda::element::into_any_element(std::move(v)); }

TEST_F(TextViews, ViewsOfOneIdShareOneState) {
  // Rows of 20 px, one per view; the two "twin" views keep one state, "other" a state of its own.
  show([](Window&, App&) {
    return zoda::element::into_any_element(zoda::div()
                                               .child(TextView::markdown("twin", "Shared words"))
                                               .child(TextView::markdown("twin", "Shared words"))
                                               .child(TextView::markdown("other", "Other words")));
  });
  click(at(4, 10));  // focuses the first view's state
  key("ctrl-a");
  settle();
  std::vector<float> rows;
  for (const Bounds<Pixels>& q : quads_of(selection_color())) rows.push_back(q.origin.y.value);
  // Selecting all of the first view's state selects the second view's text too, not the third.
  EXPECT_EQ(rows, (std::vector<float>{0, kLine}));
}

TEST_F(TextViews, AClampOnlyWithoutScrolling) {
  show([this](Window& w, App& a) {
    TextView v = TextView::markdown("scrolls", "first");
    v.max_lines = 2;
    v.scrollable = true;
    return tracked(std::move(v), "scrolls", false, w, a);
  });
  EXPECT_FALSE(read_state("scrolls", [](const TextViewState& s) { return s.max_lines; }));
  EXPECT_TRUE(read_state("scrolls", [](const TextViewState& s) { return s.scrollable; }));
}

TEST_F(TextViews, AClampShowsWholeLinesAndTellsWhetherTextWasCut) {
  // Five rows of 50 characters at 8 px in 400 px.
  std::string text;
  for (int i = 0; i < 5; ++i) text += std::string(49, char('a' + i)) + " ";
  auto clamped = [&](std::string body) {
    show([this, body](Window& w, App& a) {
      TextView v = TextView::markdown("clamped", zoda::SharedString(body));
      v.max_lines = 3;
      return tracked(std::move(v), "clamped", false, w, a);
    });
  };
  clamped(text);
  EXPECT_TRUE(read_state("clamped", [](const TextViewState& s) { return s.truncated; }));
  // Glyphs of rows 4 and 5 lie under a mask that ends after row 3.
  size_t shown = 0;
  in_window([&](Window& window, App&) {
    for (const auto& sprite : window.rendered_frame().scene.monochrome_sprites()) {
      const float top = sprite.bounds.origin.y.value;
      const float mask_bottom = sprite.content_mask.bounds.origin.y.value + sprite.content_mask.bounds.size.height.value;
      if (top < 3 * kLine) ++shown;
      else EXPECT_LE(mask_bottom, 3 * kLine) << "a glyph at " << top << " shows";
    }
  });
  EXPECT_EQ(shown, 3u * 49u);

  clamped("short");
  EXPECT_FALSE(read_state("clamped", [](const TextViewState& s) { return s.truncated; }));
}

TEST_F(TextViews, LinkClicksByButtonWithAndWithoutAHandler) {
  struct Case {
    const char* name;
    const char* url;
    zoda::MouseButton button;
    bool handler;
    std::vector<std::string> opened;
    std::vector<std::string> handled;
  };
  const Case cases[] = {
      {"left opens", "https://example.com/a", zoda::MouseButton::Left, false, {"https://example.com/a"}, {}},
      {"middle opens", "https://example.com/a", zoda::MouseButton::Middle, false, {"https://example.com/a"}, {}},
      {"right does nothing", "https://example.com/a", zoda::MouseButton::Right, false, {}, {}},
      {"mailto opens", "mailto:me@example.com", zoda::MouseButton::Left, false, {"mailto:me@example.com"}, {}},
      {"a file link is never opened", "file:///etc/passwd", zoda::MouseButton::Left, false, {}, {}},
      {"a scheme handler is never started", "vscode://open?x", zoda::MouseButton::Left, false, {}, {}},
      {"the handler takes every button", "file:///etc/passwd", zoda::MouseButton::Right, true, {},
       {"file:///etc/passwd right"}},
      {"the handler gets left clicks", "https://example.com/a", zoda::MouseButton::Left, true, {},
       {"https://example.com/a left"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto handled = std::make_shared<std::vector<std::string>>();
    const std::string id = "links" + std::to_string(n++);
    const std::string text = std::string("[go](") + c.url + ") on";
    show([&, handled](Window&, App&) {
      TextView v = TextView::markdown(zoda::SharedString(id), zoda::SharedString(text));
      if (c.handler) {
        v = std::move(v).on_link_click(make_shared_fn<void(std::string_view, const zoda::ClickEvent&, Window&, App&)>(
            [handled](std::string_view url, const zoda::ClickEvent& click, Window&, App&) {
              const char* names[] = {"left", "right", "middle", "back", "forward"};
              handled->push_back(std::string(url) + " " + names[int(click.mouse()->up.button)]);
            }));
      }
      return view(std::move(v));
    });
    const size_t before = t.platform().opened_urls().size();
    click(at(6, 10), 1, c.button);
    settle();
    std::vector<std::string> opened(t.platform().opened_urls().begin() + before, t.platform().opened_urls().end());
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(*handled, c.handled);
  }
}

TEST_F(TextViews, AnEqualStyleMeasuresNothingAgain) {
  // 200 blocks of 32 px (with the gap) in a 200 px view.
  auto rendered = std::make_shared<int>(0);
  std::shared_ptr<MarkdownExtensions> ext = counted_blocks(rendered);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "b\n\n";
  auto gap = std::make_shared<float>(0.75f);
  show([this, ext, text, gap](Window& w, App& a) {
    // A style of its own every frame, equal to the last one until the gap changes.
    TextViewStyle style = TextViewStyle::from_theme(dedo_rive::theme::Theme::global(a));
    style.block_gap = *gap;
    TextView v = TextView::markdown("styled", zoda::SharedString(text)).style(std::move(style));
    v.extensions = ext;
    v.scrollable = true;
    v.style_refinement().size.height = zoda::Length(px(200));
    return tracked(std::move(v), "styled", false, w, a);
  });
  auto frozen = [&] { return read_state("styled", [](const TextViewState& s) { return s.selection_frozen; }); };
  drag(at(1, 5), at(1, 40));  // a new selection is not frozen
  ASSERT_FALSE(frozen());
  int before = *rendered;
  ASSERT_TRUE(redraw());
  EXPECT_LT(*rendered - before, 100) << "an equal style measured the blocks out of view";
  EXPECT_FALSE(frozen());

  *gap = 0.5f;
  before = *rendered;
  ASSERT_TRUE(redraw());
  EXPECT_GE(*rendered - before, 200) << "a changed style left blocks unmeasured";
  EXPECT_TRUE(frozen());
}

TEST_F(TextViews, CopyAndSelectAllKeysAndWhenTheyPassOn) {
  auto views = [&](bool selectable) {
    show([this, selectable](Window& w, App& a) {
      TextView v = TextView::markdown("keys", "Alpha beta\n\n   \n\nGamma");
      v.selectable = selectable;
      return tracked(std::move(v), "keys", false, w, a);
    });
    zoda::FocusHandle focus = read_state("keys", [](const TextViewState& s) { return s.focus_handle; });
    in_window([&](Window& w, App& app) { focus.focus(w, app); });
    settle();
  };
  views(true);
  key("ctrl-a");
  settle();
  EXPECT_TRUE(read_state("keys", [](const TextViewState& s) { return s.all_selected; }));
  key("ctrl-c");
  EXPECT_EQ(clipboard(), std::optional<std::string>("Alpha beta\nGamma"));
  EXPECT_TRUE(page_actions.empty());

  // Nothing but white space selected: the copy goes on to the page, the clipboard stays.
  t.platform().write_to_clipboard(zoda::ClipboardItem::new_string("kept"));
  in_window([](Window& w, App& app) { dedo_rive::TextSelection::clear(w, app); });
  settle();
  drag(at(100, 26), at(120, 40));  // the blank paragraph's gap
  key("ctrl-c");
  EXPECT_EQ(clipboard(), std::optional<std::string>("kept"));
  EXPECT_EQ(page_actions, std::vector<std::string>{"copy"});

  page_actions.clear();
  views(false);
  key("ctrl-a");
  EXPECT_EQ(page_actions, std::vector<std::string>{"select-all"});
  EXPECT_FALSE(read_state("keys", [](const TextViewState& s) { return s.all_selected; }));
}

TEST_F(TextViews, AFailedParseShowsTheMessageUntilTheNextValidText) {
  auto with_text = [&](std::string text) {
    show([this, text](Window& w, App& a) {
      return tracked(TextView::markdown("broken", zoda::SharedString(text)), "broken", false, w, a);
    });
  };
  with_text("# Title");
  const size_t title_glyphs = glyphs().size();
  EXPECT_EQ(title_glyphs, 5u);
  with_text("bad \xff byte");
  EXPECT_EQ(read_state("broken", [](const TextViewState& s) { return s.parse_error; }),
            std::optional<zoda::SharedString>("invalid UTF-8 at byte 4"));
  // "Failed to parse content" and the message, white space unpainted.
  EXPECT_EQ(glyphs().size(), std::string("Failedtoparsecontent").size() + std::string("invalidUTF-8atbyte4").size());
  with_text("# Title again");
  EXPECT_FALSE(read_state("broken", [](const TextViewState& s) { return s.parse_error; }));
  EXPECT_EQ(glyphs().size(), 10u);
}

TEST_F(TextViews, ASelectionRunsAcrossViewsAndALabelInPaintOrder) {
  auto label_handle = std::make_shared<std::optional<dedo_rive::TextSelectionHandle>>();
  auto redraws = std::make_shared<std::optional<zoda::Subscription>>();
  show([label_handle, redraws](Window& window, App& app) {
    if (!*label_handle) {
      label_handle->emplace(app);
      // The label's view draws again whenever its part of the selection changes.
      redraws->emplace((*label_handle)->subscribe(
          app, [view = window.current_view()](const dedo_rive::text_selection::TextSelectionEvent&, App& a) {
            a.notify(view);
          }));
    }
    TextView first = TextView::markdown("first", "Alpha one");
    TextView second = TextView::markdown("second", "Beta two");
    zoda::Div label = zoda::div();
    label.style().size.height = zoda::Length(px(kLine));
    return zoda::element::into_any_element(
        zoda::div()
            .child(std::move(first))
            .child(std::move(label).child(zoda_demo::selection_page::SelectionLabel(
                zoda::SharedString("a label"), **label_handle, zoda::Hsla{})))
            .child(std::move(second)));
  });
  // The first view's first letter to past the end of the second view.
  drag(at(1, 10), at(300, 75));
  // Each view gives its blocks' text, each block ending in a line feed; parts are joined by one.
  EXPECT_EQ(selected(), "Alpha one\n\na label\nBeta two\n");
  // The views paint their part of the selection in the selection colour.
  EXPECT_FALSE(quads_of(selection_color()).empty());
}

TEST_F(TextViews, ANonSelectableViewTakesNoPartInTheSelection) {
  show([](Window&, App&) {
    TextView v = TextView::markdown("inert", "Nothing to select here");
    v.selectable = false;
    return view(std::move(v));
  });
  drag(at(1, 10), at(150, 10));
  EXPECT_EQ(selected(), "");
  EXPECT_TRUE(quads_of(selection_color()).empty());
}

TEST_F(TextViews, APartialSelectionCopiesAsMarkdown) {
  show([this](Window& w, App& a) {
    TextView v = TextView::markdown("md", "Some **bold** words");
    v.copy_as_markdown = true;
    return tracked(std::move(v), "md", false, w, a);
  });
  zoda::FocusHandle focus = read_state("md", [](const TextViewState& s) { return s.focus_handle; });
  // From "bold" (x 40) to the end of the text.
  drag(at(41, 10), at(300, 10));
  in_window([&](Window& w, App& app) { focus.focus(w, app); });
  key("ctrl-c");
  EXPECT_EQ(clipboard(), std::optional<std::string>("**bold** words"));
}

TEST_F(TextViews, ASelectionOverBlocksScrolledOutOfViewStillCopiesThem) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "block " + std::to_string(i) + "\n\n";
  show([text](Window&, App&) {
    TextView v = TextView::markdown("scrolled", zoda::SharedString(text));
    v.scrollable = true;
    v.style_refinement().size.height = zoda::Length(px(200));
    return view(std::move(v));
  });
  drag(at(1, 10), at(60, 42));  // blocks 0 and 1
  EXPECT_EQ(selected(), "block 0\nblock 1\n");
  // Scroll block 0 out of view; the selection keeps it.
  send(zoda::ScrollWheelEvent{at(50, 100), zoda::ScrollDelta::pixels(0, -400), {}, zoda::TouchPhase::Moved});
  settle();
  EXPECT_EQ(selected(), "block 0\nblock 1\n");
}

TEST_F(TextViews, ATouchSelectionShowsHandlesInSelectableViewsOnly) {
  // A long press on "words" (x 40 to 80 of the 20 px row at y 40) selects it and shows a handle at
  // each end: a 2 px stem along the caret and a 10 px knob, above the start and below the end, in
  // the selection colour at full opacity.
  zoda::Hsla solid = selection_color();
  solid.a = 1;
  for (const bool selectable : {true, false}) {
    SCOPED_TRACE(selectable ? "selectable" : "not selectable");
    show([selectable](Window&, App&) {
      TextView v = TextView::markdown(selectable ? "touch" : "inert", "Some words to select");
      v.selectable = selectable;
      zoda::Div page = zoda::div();
      page.style().padding.top = zoda::DefiniteLength(px(40));
      return zoda::element::into_any_element(std::move(page).child(std::move(v)));
    });
    long_press(zoda::TouchPhase::Started, at(44, 50));
    long_press(zoda::TouchPhase::Ended, at(44, 50));
    std::vector<std::vector<float>> handles;
    for (const Bounds<Pixels>& q : quads_of(solid))
      handles.push_back({q.origin.x.value, q.origin.y.value, q.size.width.value, q.size.height.value});
    std::sort(handles.begin(), handles.end());
    if (!selectable) {
      EXPECT_EQ(selected(), "");
      EXPECT_TRUE(handles.empty());
      continue;
    }
    EXPECT_EQ(selected(), "words\n");
    EXPECT_EQ(handles, (std::vector<std::vector<float>>{
                           {35, 30, 10, 10}, {39, 40, 2, kLine}, {75, 60, 10, 10}, {79, 40, 2, kLine}}));
    // A press 20 px right of the end caret takes the end handle, which then follows the pointer
    // at the distance it was taken from: 80 px further right, the caret is at the text's end.
    down(at(100, 65));
    EXPECT_EQ(selected(), "words\n");
    move(at(180, 65));
    up(at(180, 65));
    EXPECT_EQ(selected(), "words to select\n");
    in_window([](Window& w, App& app) { dedo_rive::TextSelection::clear(w, app); });
  }
}

}  // namespace
}  // namespace text_view_test
