#include "tools/zoda_demo/a11y_page.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/color.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/element/view_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::a11y_page {

namespace {

using zoda::App;
using zoda::Context;
using zoda::FocusHandle;
using zoda::StyleRefinement;
using zoda::Window;
using zoda::px;
using zoda::accessibility::Role;
using zoda::accessibility::Toggled;

// The page's text: 14 px on 20 px lines.
zoda::style::TextStyleRefinement page_text(uint32_t ink) {
  zoda::style::TextStyleRefinement text;
  text.font_family = zoda::SharedString("DejaVu Sans");
  text.font_size = zoda::AbsoluteLength(px(14));
  text.line_height = zoda::DefiniteLength(px(20));
  text.color = zoda::color::rgb(ink).to_hsla();
  return text;
}

// Its children in a row, vertically centred, `gap` apart.
template <class E>
E row(E element, float gap) {
  StyleRefinement& s = element.style();
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.gap.width = zoda::DefiniteLength(px(gap));
  return element;
}

void print_line(const std::string& json) {
  std::printf("%s\n", json.c_str());
  std::fflush(stdout);
}

constexpr const char* kItems[3] = {"One", "Two", "Three"};
constexpr int kActiveItem = 1;

struct A11yView {
  bool print_events = false;
  FocusHandle button_focus, option_focus, list_focus;
  int presses = 0;
  bool checked = false;
  std::vector<zoda::Subscription> focus_printers;

  zoda::AnyElement render(Window&, Context<A11yView>& cx) {
    auto button = row(place(zoda::div().id("press"), 20, 20, 120, 40, 0x0078ff), 0)
                      .role(Role::Button)
                      .aria_label("Press me")
                      .track_focus(button_focus)
                      .on_click(cx.listener<zoda::ClickEvent>(
                          [](A11yView& view, const zoda::ClickEvent&, Window&, Context<A11yView>& inner) {
                            ++view.presses;
                            if (view.print_events) print_line("{\"pressed\":" + std::to_string(view.presses) + "}");
                            inner.notify();
                          }));
    button.style().justify_content = zoda::style::JustifyContent::Center;
    button.style().text = page_text(0xffffff);
    (void)std::move(button).child(zoda::SharedString("Press me"));

    // The check box is its square and its label, both clickable.
    auto option = row(place(zoda::div().id("option"), 20, 80, 100, 24, 0xf0f0f0), 8)
                      .role(Role::CheckBox)
                      .aria_label("Option")
                      .aria_toggled(checked ? Toggled::True : Toggled::False)
                      .track_focus(option_focus)
                      .on_click(cx.listener<zoda::ClickEvent>(
                          [](A11yView& view, const zoda::ClickEvent&, Window&, Context<A11yView>& inner) {
                            view.checked = !view.checked;
                            if (view.print_events)
                              print_line(std::string("{\"checked\":") + (view.checked ? "true" : "false") + "}");
                            inner.notify();
                          }));
    auto square = place(zoda::div(), 0, 0, 24, 24, checked ? 0x00a000 : 0xc0c0c0);
    square.style().position = zoda::style::Position::Relative;
    (void)std::move(option).child(std::move(square)).child(zoda::SharedString("Option"));

    auto list = place(zoda::div().id("list"), 180, 20, 120, 72, 0xffffff)
                    .role(Role::List)
                    .aria_label("Items")
                    .track_focus(list_focus);
    for (int i = 0; i < 3; ++i) {
      auto item = row(place(zoda::div().id(kItems[i]), 0, 24.0f * i, 120, 24, i == kActiveItem ? 0xe0e0ff : 0xffffff), 0)
                      .role(Role::ListItem)
                      .aria_label(kItems[i])
                      .aria_selected(i == kActiveItem)
                      .a11y_active_descendant(i == kActiveItem);
      item.style().padding.left = zoda::DefiniteLength(px(6));
      (void)std::move(item).child(zoda::SharedString(kItems[i]));
      (void)std::move(list).child(std::move(item));
    }
    zoda::Div page = place(zoda::div(), 0, 0, 320, 240, 0xf0f0f0);
    page.style().text = page_text(0x000000);
    return zoda::element::into_any(std::move(page)
                                       .child(std::move(button))
                                       .child(std::move(option))
                                       .child(std::move(list)));
  }
};

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    auto opened = app.open_window<A11yView>(
        page_window_options("a11y", {px(320), px(240)}, o.position), [&](Window& window, App& inner) {
          return inner.new_entity<A11yView>([&](Context<A11yView>& cx) {
            A11yView view{o.print_events, inner.focus_handle(), inner.focus_handle(), inner.focus_handle()};
            if (o.print_events) {
              std::pair<FocusHandle*, const char*> labelled[] = {
                  {&view.button_focus, "Press me"}, {&view.option_focus, "Option"}, {&view.list_focus, "Items"}};
              for (auto [handle, label] : labelled)
                view.focus_printers.push_back(cx.on_focus(*handle, window, [label](A11yView&, Window&, Context<A11yView>&) {
                  print_line(std::string("{\"focus\":\"") + label + "\"}");
                }));
            }
            return view;
          });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::a11y_page
