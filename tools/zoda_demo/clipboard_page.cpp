#include "tools/zoda_demo/clipboard_page.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "support/json.h"
#include "tools/zoda_demo/app_window.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/text.h"
#include "zoda/platform/clipboard_format.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::clipboard_page {

namespace {

using namespace zoda;

// The item as one JSON line: its entries in order.
support::json::Value describe(const std::optional<ClipboardItem>& item) {
  support::json::Value entries = support::json::Value::array();
  if (item)
    for (const platform::ClipboardEntry& entry : item->entries) {
      support::json::Value described = support::json::Value::object();
      if (const auto* text = std::get_if<platform::ClipboardString>(&entry)) {
        described.set("type", "string");
        described.set("text", text->text);
        if (text->metadata) described.set("metadata", *text->metadata);
      } else if (const auto* picture = std::get_if<image::Image>(&entry)) {
        std::string_view media = platform::clipboard_format::image_media_type(picture->format);
        described.set("type", "image");
        described.set("format", std::string(media.substr(media.find('/') + 1)));
        described.set("bytes", static_cast<unsigned long long>(picture->bytes.size()));
      } else {
        support::json::Value paths = support::json::Value::array();
        for (const std::string& path : std::get<ExternalPaths>(entry).paths) paths.push_back(path);
        described.set("type", "paths");
        described.set("paths", std::move(paths));
      }
      entries.push_back(std::move(described));
    }
  support::json::Value line = support::json::Value::object();
  line.set("entries", std::move(entries));
  return line;
}

style::TextStyleRefinement shown_style() {
  style::TextStyleRefinement style;
  style.font_family = SharedString("DejaVu Sans");
  style.font_size = AbsoluteLength(px(18));
  style.color = color::black();
  return style;
}

// White, with the text at (16, 18).
struct ClipboardElement : element::ElementDefaults {
  using RequestLayoutState = element::NoState;
  using PrepaintState = element::NoState;
  AnyElement text;

  std::pair<LayoutId, element::NoState> request_layout(const GlobalElementId*, const inspector::InspectorElementId*,
                                                       Window& window, App& app) {
    return {window.request_layout(Style{}, {}, app), {}};
  }
  element::NoState prepaint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels> bounds,
                            element::NoState&, Window& window, App& app) {
    style::TextStyleRefinement text_style = shown_style();
    window.with_text_style(&text_style, [&](Window& styled) {
      Point<Pixels> at{bounds.origin.x + px(16), bounds.origin.y + px(18)};
      (void)text.prepaint_as_root(at, {AvailableSpace::max_content(), AvailableSpace::max_content()}, styled, app);
    });
    return {};
  }
  void paint(const GlobalElementId*, const inspector::InspectorElementId*, Bounds<Pixels> bounds, element::NoState&,
             element::NoState&, Window& window, App& app) {
    window.paint_quad(QuadParams{bounds, {}, Background::from(Hsla{0, 0, 1, 1})});
    style::TextStyleRefinement text_style = shown_style();
    window.with_text_style(&text_style, [&](Window& styled) { text.paint(styled, app); });
  }
};

struct ClipboardView {
  std::string shown;
  AnyElement render(Window&, Context<ClipboardView>&) {
    return element::into_any(ClipboardElement{{}, element::into_any_element(SharedString(shown))});
  }
};

// The first line of the text, at most 60 characters of it.
std::string first_line(std::string text) {
  text = text.substr(0, text.find('\n'));
  if (text.size() > 60) text = text.substr(0, 60) + "…";
  return text;
}

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    std::string shown;
    if (o.write) {
      app.write_to_clipboard(ClipboardItem::new_string(*o.write));
      shown = "wrote: " + first_line(*o.write);
    }
    if (o.read) {
      std::optional<ClipboardItem> item = app.read_from_clipboard();
      std::printf("%s\n", support::json::to_string(describe(item)).c_str());
      std::fflush(stdout);
      std::optional<std::string> text = item ? item->text() : std::nullopt;
      shown = text ? "read: " + first_line(*text) : std::string("read: nothing");
    }
    auto opened = app.open_window<ClipboardView>(
        page_window_options("clipboard", {px(480), px(60)}, o.position), [&](Window&, App& inner) {
          return inner.new_entity<ClipboardView>([&](Context<ClipboardView>&) { return ClipboardView{shown}; });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::clipboard_page
