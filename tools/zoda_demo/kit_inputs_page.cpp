/*
 * Shows a number input, a code input and a date picker in one window, with their values held in
 * state entities that the view's constructor creates and subscribes to. `render` draws the page
 * from those states; the handlers change a state or the open flag, and a notification brings the
 * next render. The code cells and the calendar grid are drawn by this page, so the view also has
 * to follow the changes behind them. On request, changes and choices are printed as JSON lines.
 * `parse_month` checks a year and month given as text.
 */
#include "tools/zoda_demo/kit_inputs_page.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/button/button.h"
#include "kit/base/date_picker/calendar.h"
#include "kit/base/date_picker/date_picker.h"
#include "kit/base/element_ext.h"
#include "kit/base/init.h"
#include "kit/base/input/input.h"
#include "kit/base/number_input/number_input.h"
#include "kit/base/otp_input/otp_input.h"
#include "kit/base/overlay/popup.h"
#include "kit/base/theme/theme.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace zoda_demo::kit_inputs_page {

namespace {

using dedo_rive::Button;
using dedo_rive::CalendarDate;
using dedo_rive::CalendarState;
using dedo_rive::OtpEvent;
using dedo_rive::OtpState;
using dedo_rive::calendar::Date;
using dedo_rive::number_input::NumberState;
using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Div;
using zoda::Entity;
using zoda::Hsla;
using zoda::SharedString;
using zoda::StyleRefinement;
using zoda::WeakEntity;
using zoda::Window;
using zoda::px;

constexpr float kPageWidth = 640;
constexpr float kPageHeight = 480;
// Sets both the length of the code state and the number of cells drawn. The width of the code
// input in `render` spells out 6 cells and 5 gaps, so it has to change with this.
constexpr size_t kCodeLength = 6;
constexpr float kCell = 32;
constexpr float kDayWidth = 32;
constexpr float kDayHeight = 28;

// Flushed line by line, so a program reading the output through a pipe gets each event as it
// happens.
void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

zoda::style::Fill paint(Hsla colour) { return zoda::style::Fill{zoda::Background::from(colour)}; }

void border(StyleRefinement& s, float width, Hsla colour) {
  s.border_widths.top = s.border_widths.right = s.border_widths.bottom = s.border_widths.left = px(width);
  s.border_color = colour;
}
// The two alignments take effect only on a flex container, hence the display mode is set along
// with them.
void centred(StyleRefinement& s) {
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.justify_content = zoda::style::JustifyContent::Center;
}

// Pads with zeros, so 7 March 2024 becomes "2024-03-07". That takes 11 bytes with the terminator,
// and `snprintf` never writes beyond the buffer.
std::string date_text(const Date& d) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(d.year), int(d.month), int(d.day));
  return text;
}

struct KitInputsView {
  bool print_events = false;
  Entity<NumberState> number;
  Entity<OtpState> code;
  Entity<CalendarState> calendar;
  zoda::FocusHandle picker_focus;
  // The one record of whether the calendar shows. The trigger flips it, the picker sets it through
  // its callback, and choosing a date clears it.
  bool calendar_open = false;
  // Keeps the subscriptions together with the view, so their handlers last as long as it does.
  std::vector<zoda::Subscription> subscriptions;

  KitInputsView(const Options& o, Window& window, Context<KitInputsView>& cx)
      : print_events(o.print_events),
        number(cx.app().new_entity<NumberState>([&](NumberState::Context& ncx) {
          NumberState state(window, ncx);
          state.number_step->step = 0.1;
          state.number_step->min = 0;
          state.number_step->max = 10;
          // Range, step and mask are in place before the value, so `set_value` works on a fully
          // configured state.
          state.mask_pattern = dedo_rive::input::MaskPattern::number();
          state.set_value("1.50", window, ncx);
          return state;
        })),
        code(cx.app().new_entity<OtpState>(
            [&](OtpState::Context& ocx) { return OtpState(kCodeLength, window, ocx); })),
        calendar(cx.app().new_entity<CalendarState>([&](CalendarState::Context& ccx) {
          CalendarState state(ccx);
          // Without a requested month the calendar stays at the one its state starts with.
          if (o.month) {
            state.current_year = o.month->year;
            state.current_month = o.month->month;
          }
          // Days this matcher accepts cannot be chosen. `calendar_grid` asks the same matcher, so
          // the greyed days and the state's rule agree.
          state.disabled = std::make_shared<const dedo_rive::Matcher>(
              dedo_rive::Matcher{dedo_rive::Matcher::DaysOfWeek{{0, 6}}});
          return state;
        })),
        picker_focus(cx.app().focus_handle().tab_stop(true)) {
    subscriptions.push_back(cx.template subscribe<dedo_rive::input::InputEvent>(number, [](KitInputsView& v, Entity<NumberState> state,
                                                    const dedo_rive::input::InputEvent& e, Context<KitInputsView>& vcx) {
      if (e.kind != dedo_rive::input::InputEvent::Kind::Change || !v.print_events) return;
      // Printed as a JSON string and not as a number, so the text keeps its exact form: "1.50"
      // does not turn into 1.5.
      print_line("{\"number\":\"" + state.read(vcx.app()).text.to_string() + "\"}");
    }));
    subscriptions.push_back(
        cx.template subscribe<OtpEvent>(code, [](KitInputsView& v, Entity<OtpState>, const OtpEvent& e, Context<KitInputsView>& vcx) {
          if (e.kind == OtpEvent::Kind::Change || e.kind == OtpEvent::Kind::Complete) {
            if (v.print_events)
              print_line(std::string("{\"code\":\"") + (e.kind == OtpEvent::Kind::Change ? "change" : "complete") +
                         "\"}");
          }
          // Redraws even when nothing is printed, since the cells belong to this view and would
          // otherwise show the old code.
          vcx.notify();
        }));
    // Covers notifications of the state that come without an event. The caret and the masking are
    // drawn here, so they need a new render too.
    subscriptions.push_back(cx.observe(code, [](KitInputsView&, Entity<OtpState>, Context<KitInputsView>& vcx) {
      vcx.notify();
    }));
    // The number input has the keyboard from the start.
    number.read(cx.app()).focus_handle.focus(window, cx.app());
  }

  AnyElement render(Window& window, Context<KitInputsView>& cx) {
    // A copy, so `c` stays valid while `cx` is handed to the calls below.
    const dedo_rive::theme::Theme theme = dedo_rive::theme::Theme::global(cx.app());
    const auto& c = theme.tokens.colors;
    const SharedString sans = theme.tokens.typography.sans;
    Div page = zoda::div();
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    page.style().background = paint(c.background);
    page.style().text = text_style(sans, 13, 18, c.foreground);
    const WeakEntity<KitInputsView> self = cx.weak_entity();

    // The number input.
    // The decorators run when the number input renders, after this render: they keep a copy.
    auto step_button = [secondary = c.secondary](Button b, const char* label) {
      b.style().size.width = px(32);
      b.style().size.height = px(32);
      b.style().background = paint(secondary);
      return Button(std::move(b).child(SharedString(label)));
    };
    // The wrapper and the text field inside it are given the same state, so the step buttons and
    // typing change one value.
    dedo_rive::NumberInput amount = dedo_rive::NumberInput(number)
                                        .input(dedo_rive::Input(number).render(window, cx.app()))
                                        .decrement_button([step_button](Button b) { return step_button(std::move(b), "-"); })
                                        .increment_button([step_button](Button b) { return step_button(std::move(b), "+"); });
    amount = place(std::move(amount), 24, 40, 200, 32);
    border(amount.style(), 1, c.input);
    page = std::move(page).child(std::move(amount));

    // The code: one cell per digit, the caret in the first empty cell while focused.
    const OtpState& otp = code.read(cx.app());
    const bool code_focused = window.focused_id() == otp.focus_handle().id();
    // Needs both the keyboard focus and the visible phase of the cursor, so the ring in the cell
    // blinks.
    const bool caret = code_focused && otp.cursor_visible(cx.app());
    Div cells = zoda::div();
    // The cells index this by byte, one per cell, which fits digits.
    const std::string value(otp.value().view());
    for (size_t i = 0; i < kCodeLength; ++i) {
      // Cells start 40 px apart, 32 for the cell and 8 for the gap. The last starts at 200 and
      // ends at 232, which is the width given to the code input below.
      Div cell = place(zoda::div(), float(i) * (kCell + 8), 0, kCell, kCell);
      centred(cell.style());
      // The caret's cell is the one just after the entered text: with "12" it is index 2, the
      // third cell. A full code has length 6, which no index reaches, so no cell is ringed.
      border(cell.style(), 1, caret && i == value.size() ? c.ring : c.input);
      if (i < value.size()) cell = std::move(cell).child(SharedString(otp.masked() ? "•" : value.substr(i, 1)));
      cells = std::move(cells).child(std::move(cell));
    }
    dedo_rive::OtpInput code_input = place(dedo_rive::OtpInput(code), 24, 120, 6 * kCell + 5 * 8, kCell);
    code_input = dedo_rive::OtpInput(std::move(code_input).child(std::move(cells)));
    // The cells are plain divs, so the box around them passes a press on to the code state as a
    // focus request.
    zoda::element::Stateful<Div> code_box =
        zoda::div().id("code-box").on_mouse_down(zoda::MouseButton::Left,
                                                 [code = code](const zoda::MouseDownEvent&, Window& w, App& app) {
                                                   code.read(app).focus(w, app);
                                                 });
    page = std::move(page).child(std::move(code_box).child(std::move(code_input)));
    Button hide = place(Button("hide-code"), 296, 120, 80, 32);
    hide.style().background = paint(otp.masked() ? c.primary : c.secondary);
    page = std::move(page).child(
        std::move(hide)
            .on_click([code = code](const zoda::ClickEvent&, Window&, App& app) {
              // Reads the masked flag inside the update, so the click inverts the current value
              // and not the one drawn.
              code.update(app, [](OtpState& s, OtpState::Context& ocx) { s.set_masked(!s.masked(), ocx); });
            })
            .child(SharedString("Hide")));

    // The date picker and its calendar.
    const CalendarState& cal = calendar.read(cx.app());
    Div trigger = place(zoda::div(), 0, 0, 180, 32);
    centred(trigger.style());
    border(trigger.style(), 1, c.input);
    // A single date is kept in `first`; while that is empty the trigger shows the prompt.
    const std::string chosen = cal.date.first ? date_text(*cal.date.first) : std::string("Choose a date");
    zoda::element::Stateful<Div> pressable =
        zoda::div().id("due-trigger").on_click([self](const zoda::ClickEvent&, Window&, App& app) {
          (void)self.update(app, [](KitInputsView& v, Context<KitInputsView>& vcx) {
            v.calendar_open = !v.calendar_open;
            vcx.notify();
          });
        });
    // Given the same size as the trigger inside it, so the element that takes the click matches
    // the drawn frame.
    pressable.style().size.width = px(180);
    pressable.style().size.height = px(32);
    dedo_rive::Popup popup("due-popup", zoda::element::into_any_element(
                                            std::move(pressable).child(std::move(trigger).child(SharedString(chosen)))));
    popup = std::move(popup).offset(px(4));
    // The grid is built only while the calendar is open, so a closed popup has no content.
    if (calendar_open) popup = std::move(popup).content(calendar_grid(cal, c, self));
    // The picker does not decide by itself whether it is open: it is told the view's flag, and
    // what it asks for comes back through the callback to change that flag for the next render.
    dedo_rive::DatePicker picker = dedo_rive::DatePicker("due", picker_focus)
                                       .open(calendar_open)
                                       .on_open_change([self](bool open, Window&, App& app) {
                                         (void)self.update(app, [open](KitInputsView& v, Context<KitInputsView>& vcx) {
                                           v.calendar_open = open;
                                           vcx.notify();
                                         });
                                       });
    picker = place(std::move(picker), 24, 200, 180, 32);
    page = std::move(page).child(std::move(picker).child(std::move(popup)));
    return zoda::element::into_any_element(std::move(page));
  }

  // Draws the first month that `month_days` returns, which must hold at least one. The height
  // follows the number of weeks: 5 weeks give a grid of 224 x 140. Colours are a template
  // parameter, so the type of the theme's colour set need not be named.
  template <class Colours>
  AnyElement calendar_grid(const CalendarState& cal, const Colours& c, const WeakEntity<KitInputsView>& self) {
    const auto months = cal.month_days();
    const auto& weeks = months.front();
    Div grid = zoda::div();
    grid.style().size.width = px(7 * kDayWidth);
    grid.style().size.height = px(float(weeks.size()) * kDayHeight);
    grid.style().background = paint(c.background);
    for (size_t w = 0; w < weeks.size(); ++w) {
      for (size_t d = 0; d < 7; ++d) {
        const Date day = weeks[w][d];
        if (day.month != cal.current_month) continue;  // the neighbouring months' days stay blank
        // With no matcher set, all days can be chosen.
        const bool allowed = !cal.disabled || !cal.disabled->matched(day);
        // The offset of 2^30 keeps the id positive for days before the epoch: day -1 becomes
        // 1073741823. Each cell is inset by 1 px on all sides, so the second column covers x 33 to
        // 63 and the third starts at 65, a gap of 2 px.
        zoda::element::Stateful<Div> cell =
            place(zoda::div().id(zoda::ElementId::named_integer("day", uint64_t(day.days_since_epoch() + (1 << 30)))),
                  float(d) * kDayWidth + 1, float(w) * kDayHeight + 1, kDayWidth - 2, kDayHeight - 2);
        centred(cell.style());
        // Days that can be chosen sit on a filled cell; the others are only their greyed number.
        cell.style().background = paint(allowed ? c.secondary : c.background);
        if (!allowed) cell.style().text.color = c.muted_foreground;
        // Attached to greyed days too; the answer of `set_date` decides. The day is captured by
        // value, as the loop's variable is gone by the time of the click.
        cell = std::move(cell).on_click([self, day](const zoda::ClickEvent&, Window&, App& app) {
          (void)self.update(app, [day](KitInputsView& v, Context<KitInputsView>& vcx) {
            const bool accepted = v.calendar.update(vcx.app(), [day](CalendarState& s, CalendarState::Context& ccx) {
              return s.set_date(CalendarDate::single(day), ccx);
            });
            // A refused date leaves the calendar open and prints nothing.
            if (!accepted) return;
            if (v.print_events) print_line("{\"date\":\"" + date_text(day) + "\"}");
            v.calendar_open = false;
            vcx.notify();
          });
        });
        grid = std::move(grid).child(std::move(cell).child(SharedString(std::to_string(day.day))));
      }
    }
    return zoda::element::into_any_element(std::move(grid));
  }
};

}  // namespace

// Accepts a year and a month joined by a dash, such as "2024-02" or "2024-2", and answers nothing
// for other text. The search for the dash starts at index 1, so a leading minus sign is not taken
// for the separator; an empty text finds no dash.
std::optional<Month> parse_month(std::string_view text) {
  const size_t dash = text.find('-', 1);
  if (dash == std::string_view::npos) return std::nullopt;
  int year = 0, month = 0;
  const auto y = std::from_chars(text.data(), text.data() + dash, year);
  const auto m = std::from_chars(text.data() + dash + 1, text.data() + text.size(), month);
  // Both numbers have to use up their whole part, which the end pointers show. "2024-02-01" fails
  // because the month stops at the second dash, and "2024-" fails because there is no digit to
  // read.
  if (y.ec != std::errc() || y.ptr != text.data() + dash || m.ec != std::errc() ||
      m.ptr != text.data() + text.size())
    return std::nullopt;
  // Checked while the month is still an int: narrowed first, 258 would wrap to 2 and pass as
  // February.
  if (month < 1 || month > 12 || year < dedo_rive::calendar::kMinYear || year > dedo_rive::calendar::kMaxYear)
    return std::nullopt;
  return Month{year, static_cast<uint8_t>(month)};
}

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    dedo_rive::init(app);
    auto opened = app.open_window<KitInputsView>(
        page_window_options("kit-inputs", {px(kPageWidth), px(kPageHeight)}, o.position),
        [&](Window& window, App& inner) {
          // The view is constructed inside the window's builder, as its states and the initial
          // focus need the window.
          return inner.new_entity<KitInputsView>(
              [&](Context<KitInputsView>& cx) { return KitInputsView(o, window, cx); });
        });
    // Passes the reason on to `run_application` when the window cannot be opened.
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::kit_inputs_page
