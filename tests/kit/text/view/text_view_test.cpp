// The text view element in a headless window: one state per id, line clamps with `truncated`,
// link clicks by button with and without a handler (and the schemes opened without one), the
// copy and select-all keys, parse errors in place of the document, and selections that run across
// views and labels, out of a scrolled view and into Markdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base/text/link_click.h"
#include "tests/kit/text/view/view_window.h"
#include "tools/zoda_demo/selection_page.h"

namespace text_view_test {
namespace {

using dedo_rive::text::LinkClickFn;
using dedo_rive::text::make_shared_fn;

struct TextViews : ViewWindow {};

AnyElement view(TextView v) { return zoda::element::into_any_element(std::move(v)); }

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

}  // namespace
}  // namespace text_view_test
