/*
 * Builds the elements that stand in for a failed view: a centred card filling the given space, or
 * a strip pinned over what is already drawn. Both are rebuilt on each call, so what must outlast a
 * draw, the copied flag and the text selection, is kept in the window under fixed string keys. The
 * builders read the flag first and hand its value, together with the entity, to copy_button, whose
 * click handler fills the clipboard, sets the flag and notifies. The detail shown goes through
 * relative_error_paths, while the clipboard gets it as it came in.
 */
#include "kit/shell/failure/failure_surface.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "kit/base/button/button.h"
#include "kit/base/theme/theme.h"
#include "kit/shell/failure/detail_text.h"
#include "support/text.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/platform/platform.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::failure {

namespace {

using zoda::AnyElement;
using zoda::Hsla;
using zoda::rems;
using zoda::style::Fill;

// Goes to the clipboard only; the strip on screen shows kBannerTitle, which adds that the last
// working version is still drawn.
constexpr const char* kBannerCopyTitle = "This view could not be re-rendered";
constexpr const char* kBannerTitle = "This view could not be re-rendered; showing the last version that worked";

// The six colours both builders draw with.
struct FailureColors {
  Hsla background, surface, foreground, muted_foreground, border, destructive, primary;
};

// Without a theme in the app's globals the tokens are default-constructed, so a failure can still
// be drawn. The braces fill FailureColors by position and each member is an Hsla, so the compiler
// would not notice two swapped colours: keep both orders the same.
FailureColors failure_colors(const zoda::App& app) {
  const dedo_rive::theme::Theme* theme = app.try_global<dedo_rive::theme::Theme>();
  const dedo_rive::theme_tokens::ColorTokens c = theme ? theme->tokens.colors : dedo_rive::theme_tokens::ColorTokens();
  return {c.background, c.surface, c.foreground, c.muted_foreground, c.border, c.destructive, c.primary};
}

Fill fill(Hsla color) { return Fill{zoda::Background::from(color)}; }

void text_style(zoda::StyleRefinement& s, float size_rem, float line_height, Hsla color) {
  s.text.font_size = zoda::AbsoluteLength(rems(size_rem));
  s.text.line_height = zoda::relative(line_height);
  s.text.color = color;
}

AnyElement text_block(std::string_view text, float size_rem, float line_height, Hsla color) {
  zoda::Div block = zoda::div();
  text_style(block.style(), size_rem, line_height, color);
  return zoda::element::into_any_element(std::move(block).child(zoda::SharedString(text)));
}

// A flex row with its items centred and spread apart.
zoda::Div spread_row(float gap_rem) {
  zoda::Div row = zoda::div();
  zoda::StyleRefinement& s = row.style();
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.justify_content = zoda::style::JustifyContent::SpaceBetween;
  s.gap.width = zoda::DefiniteLength(rems(gap_rem));
  s.gap.height = zoda::DefiniteLength(rems(gap_rem));
  return row;
}

// Stacks children top to bottom. A gap of 0 lets them touch, as the accent bar and the content
// under it do in both builders.
zoda::Div column(float gap_rem) {
  zoda::Div col = zoda::div();
  zoda::StyleRefinement& s = col.style();
  s.display = zoda::style::Display::Flex;
  s.flex_direction = zoda::style::FlexDirection::Column;
  s.gap.width = zoda::DefiniteLength(rems(gap_rem));
  s.gap.height = zoda::DefiniteLength(rems(gap_rem));
  return col;
}

// The 2 px strip in `destructive` along a card's top edge.
AnyElement accent_bar(Hsla destructive) {
  zoda::Div bar = zoda::div();
  bar.style().size.width = zoda::Length::fraction(1.0f);
  bar.style().size.height = zoda::Length(zoda::px(2));
  bar.style().background = fill(destructive);
  return zoda::element::into_any_element(std::move(bar));
}

// The card and the strip pass different keys, so a click in one leaves the other's label alone.
// The callback only supplies the starting value, for when the window holds no state under the key
// yet.
zoda::Entity<CopiedFlag> copied_state(const char* key, zoda::Window& window, zoda::App& app) {
  return window.use_keyed_state<CopiedFlag>(zoda::ElementId(zoda::SharedString::from_static(key)), app,
                                            [](zoda::Window&, zoda::Context<CopiedFlag>&) { return CopiedFlag{}; });
}

// The detail's participant in the window's selection, which redraws the view drawing it when the
// selection in it changes.
struct DetailSelection {
  dedo_rive::TextSelectionHandle handle;
  zoda::Subscription redraw;
};

// Gives the same handle on each draw while the window keeps the state, so a selection survives the
// elements being rebuilt. The view's id is taken here, during drawing, because the event callback
// runs later and is given only the event and the app.
dedo_rive::TextSelectionHandle detail_selection(zoda::Window& window, zoda::App& app) {
  const zoda::EntityId view = window.current_view();
  zoda::Entity<DetailSelection> kept = window.use_keyed_state<DetailSelection>(
      zoda::ElementId(zoda::SharedString::from_static(surface_selection_key)), app,
      [view](zoda::Window&, zoda::Context<DetailSelection>& cx) {
        dedo_rive::TextSelectionHandle handle(cx.app());
        zoda::Subscription redraw = handle.subscribe(
            cx.app(), [view](const dedo_rive::text_selection::TextSelectionEvent&, zoda::App& a) { a.notify(view); });
        // Stored together so that the subscription lives as long as the handle it listens to.
        return DetailSelection{std::move(handle), std::move(redraw)};
      });
  return kept.read(app).handle;
}

// The text up to its first line end.
std::string_view first_line(std::string_view text) {
  // For "a\r\nb" the cut at index 2 leaves "a\r", and dropping the carriage return gives "a". Text
  // without a line feed is returned whole. The result points into the caller's text and must not
  // outlive it.
  size_t end = text.find('\n');
  if (end == std::string_view::npos) return text;
  text = text.substr(0, end);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Copies the pieces between matches. With /home/app as the current folder the prefix has 10
// characters; in "at /home/app/main.js:3" it is found at 3, so "at " is copied, the search resumes
// at 13 and the result is "at main.js:3".
std::string relative_error_paths(std::string_view text) {
  // Given a null buffer and size 0, getcwd allocates the string itself on Linux and macOS, so free
  // has to release it. It returns null on failure, for instance when the folder was deleted, and
  // the text then comes back unchanged.
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
  if (!cwd) return std::string(text);
  // The slash keeps a sibling such as /home/app2/ from matching. It also makes the prefix
  // non-empty, so each match moves `at` forward and the loop ends.
  const std::string prefix = support::text::from_utf8_lossy(cwd.get()) + "/";
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0;;) {
    size_t found = text.find(prefix, at);
    if (found == std::string_view::npos) {
      out += text.substr(at);
      return out;
    }
    out += text.substr(at, found - at);
    at = found + prefix.size();
  }
}

// Draws from the `copied` value passed in and does not read `state` itself, so callers read the
// flag before moving the entity in here. The label changes on the next draw after a click.
AnyElement copy_button(zoda::Entity<CopiedFlag> state, bool copied, std::string text, Hsla foreground, Hsla border,
                       Hsla muted_foreground) {
  dedo_rive::Button button(copy_id);
  zoda::StyleRefinement& s = button.style();
  text_style(s, 0.75f, 1.0f, copied ? muted_foreground : foreground);
  s.border_widths = {zoda::AbsoluteLength(zoda::px(1)), zoda::AbsoluteLength(zoda::px(1)),
                     zoda::AbsoluteLength(zoda::px(1)), zoda::AbsoluteLength(zoda::px(1))};
  s.border_color = border;
  s.padding.left = zoda::DefiniteLength(rems(0.75f));
  s.padding.right = zoda::DefiniteLength(rems(0.75f));
  s.size.height = zoda::Length(rems(1.625f));
  s.align_items = zoda::style::AlignItems::Center;
  s.justify_content = zoda::style::JustifyContent::Center;
  s.flex_shrink = 0.0f;
  // The handler runs after this call has returned, so it owns its text instead of holding a view
  // of the caller's.
  auto clicked = [state = std::move(state), text = std::move(text)](const zoda::ClickEvent&, zoda::Window&,
                                                                    zoda::App& app) {
    app.write_to_clipboard(zoda::platform::ClipboardItem::new_string(text));
    state.update(app, [](CopiedFlag& flag, zoda::Context<CopiedFlag>& cx) {
      flag.copied = true;
      cx.notify();
    });
  };
  return zoda::element::into_any_element(std::move(button)
                                             .hover([](zoda::StyleRefinement h) {
                                               h.opacity = 0.8f;
                                               return h;
                                             })
                                             .on_click(std::move(clicked))
                                             .child(zoda::SharedString::from_static(copied ? copied_label : copy_label)));
}

// Assembled from the inside out: detail box and footer, then body, card and root. Each element is
// moved into its parent, so its styles and children must be complete before that.
AnyElement failure_surface(std::string_view title, std::string_view detail, std::string_view hint, zoda::Window& window,
                           zoda::App& app) {
  const FailureColors c = failure_colors(app);
  const dedo_rive::theme::Theme* theme = app.try_global<dedo_rive::theme::Theme>();
  const zoda::SharedString mono = theme ? theme->tokens.typography.mono : dedo_rive::theme_tokens::TypographyTokens().mono;

  zoda::Div details = zoda::div();
  {
    zoda::StyleRefinement& s = details.style();
    // At 0.75 rem with a line height of 1.5 a line takes 1.125 rem, so 16 lines fit before the box
    // scrolls instead of growing the card.
    s.max_size.height = zoda::Length(rems(18));
    s.overflow.y = zoda::style::Overflow::Scroll;
    s.text.font_family = mono;
    text_style(s, 0.75f, 1.5f, c.muted_foreground);
  }
  auto detail_box =
      std::move(details)
          .child(FailureDetailText(zoda::SharedString(relative_error_paths(detail)), detail_selection(window, app), c.primary))
          .id(zoda::SharedString::from_static(detail_id));

  zoda::Entity<CopiedFlag> copied = copied_state(surface_copied_key, window, app);
  const bool is_copied = copied.read(app).copied;
  zoda::Div footer = spread_row(1.0f);
  footer.style().padding.top = zoda::DefiniteLength(rems(0.75f));
  footer.style().border_widths.top = zoda::AbsoluteLength(zoda::px(1));
  footer.style().border_color = c.border;
  std::string copy_text = std::string(title) + "\n\n" + std::string(detail);
  // The hint wraps to leave the button its room.
  AnyElement hint_block = [&] {
    zoda::Div block = zoda::div();
    text_style(block.style(), 0.75f, 1.5f, c.muted_foreground);
    // A flex item does not by default shrink below its content's minimum width. A minimum of 0
    // lifts that limit, so a long unbroken word does not take the button's room.
    block.style().min_size.width = zoda::Length(zoda::px(0));
    return zoda::element::into_any_element(std::move(block).child(zoda::SharedString(hint)));
  }();
  (void)std::move(footer)
      .child(std::move(hint_block))
               .child(copy_button(std::move(copied), is_copied, std::move(copy_text), c.foreground, c.border,
                                  c.muted_foreground));

  zoda::Div body = column(0.625f);
  body.style().padding = {zoda::DefiniteLength(rems(1.25f)), zoda::DefiniteLength(rems(1.25f)),
                          zoda::DefiniteLength(rems(1.25f)), zoda::DefiniteLength(rems(1.25f))};
  (void)std::move(body)
      .child(text_block(title, 0.875f, 1.4f, c.foreground))
             .child(zoda::element::into_any_element(std::move(detail_box)))
             .child(std::move(footer));

  zoda::Div card = column(0);
  {
    zoda::StyleRefinement& s = card.style();
    s.size.width = zoda::Length::fraction(1.0f);
    // The card takes the full width up to this cap. With root's 2 rem of padding on either side, a
    // space 30 rem wide gives a card of 26 rem, and one of 100 rem a card of 42.
    s.max_size.width = zoda::Length(rems(42));
    s.background = fill(c.surface);
    s.border_widths = {zoda::AbsoluteLength(zoda::px(1)), zoda::AbsoluteLength(zoda::px(1)),
                       zoda::AbsoluteLength(zoda::px(1)), zoda::AbsoluteLength(zoda::px(1))};
    s.border_color = c.border;
  }
  (void)std::move(card).child(accent_bar(c.destructive)).child(std::move(body));

  zoda::Div root = zoda::div();
  {
    zoda::StyleRefinement& s = root.style();
    s.size.width = zoda::Length::fraction(1.0f);
    s.size.height = zoda::Length::fraction(1.0f);
    s.display = zoda::style::Display::Flex;
    s.align_items = zoda::style::AlignItems::Center;
    s.align_content = zoda::style::AlignContent::Center;
    s.justify_content = zoda::style::JustifyContent::Center;
    s.background = fill(c.background);
    s.padding = {zoda::DefiniteLength(rems(2)), zoda::DefiniteLength(rems(2)), zoda::DefiniteLength(rems(2)),
                 zoda::DefiniteLength(rems(2))};
  }
  return zoda::element::into_any_element(std::move(root).child(std::move(card)));
}

namespace {

// `title` is drawn, while `copied_title` heads the clipboard text. Only the detail's first line is
// shown, which keeps the strip low; it is cut before the paths are shortened, so the rest of a
// long trace is not searched.
AnyElement banner_strip(std::string_view title, std::string_view copied_title, std::string_view detail,
                        zoda::Window& window, zoda::App& app) {
  const FailureColors c = failure_colors(app);
  zoda::Entity<CopiedFlag> copied = copied_state(banner_copied_key, window, app);
  const bool is_copied = copied.read(app).copied;

  zoda::Div texts = column(0.125f);
  (void)std::move(texts)
      .child(text_block(title, 0.75f, 1.4f, c.foreground))
              .child(text_block(relative_error_paths(first_line(detail)), 0.6875f, 1.45f, c.muted_foreground));
  zoda::Div row = spread_row(1.0f);
  row.style().padding = {zoda::DefiniteLength(rems(0.625f)), zoda::DefiniteLength(rems(1)),
                         zoda::DefiniteLength(rems(0.625f)), zoda::DefiniteLength(rems(1))};
  (void)std::move(row).child(std::move(texts)).child(copy_button(std::move(copied), is_copied,
                                                                 std::string(copied_title) + "\n\n" + std::string(detail),
                                                                 c.foreground, c.border, c.muted_foreground));

  zoda::Div banner = column(0);
  {
    zoda::StyleRefinement& s = banner.style();
    // Out of the normal flow, so the content underneath keeps its layout and is covered. Left and
    // right at 0 stretch the strip across its container; with no bottom set, its height follows
    // the text.
    s.position = zoda::style::Position::Absolute;
    s.inset.top = zoda::Length(zoda::px(0));
    s.inset.left = zoda::Length(zoda::px(0));
    s.inset.right = zoda::Length(zoda::px(0));
    s.background = fill(c.surface);
    s.border_widths.bottom = zoda::AbsoluteLength(zoda::px(1));
    s.border_color = c.border;
  }
  return zoda::element::into_any_element(std::move(banner).child(accent_bar(c.destructive)).child(std::move(row)));
}

}  // namespace

AnyElement error_banner(std::string_view detail, zoda::Window& window, zoda::App& app) {
  return banner_strip(kBannerTitle, kBannerCopyTitle, detail, window, app);
}

AnyElement titled_error_banner(std::string_view title, std::string_view detail, zoda::Window& window, zoda::App& app) {
  return banner_strip(title, title, detail, window, app);
}

}  // namespace rizi_vivuz::failure
