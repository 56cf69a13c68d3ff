/*
 * Shows the setup screen until a usable core connects, then gives way to the main window. A button
 * runs a job or the file chooser, and a successful one leads to start(), which connects in the
 * background and passes the outcome to connected(): that shows a failure, shows the new need, or
 * hands the connection and the pending requests to open_main. Slow work runs on the background
 * executor and comes back through a weak handle, so it does nothing once the view is gone.
 * `status` and `need` decide what render() draws, so each change to them is followed by notify().
 */
#include "src/setup/window.h"

#include <span>
#include <utility>

#include "src/control/standby.h"
#include "src/core_bin/core_bin.h"
#include "src/mrc/check.h"
#include "src/mrc/core.h"
#include "src/settings/effective.h"
#include "src/settings/person.h"
#include "src/setup/shipped.h"
#include "src/setup/texts.h"
#include "support/text.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/elements/img.h"
#include "zoda/elements/text.h"
#include "zoda/image/image.h"
#include "zoda/platform/platform.h"
#include "zoda/window/window.h"

namespace mirvo_app::setup {

namespace {

using zoda::px;

// The column is centred by the root element, which leaves 50 pixels on either side at the opening
// width: (620 - 520) / 2.
constexpr float window_width = 620, window_height = 460;
constexpr float column_width = 520;

// The settings and the toolkit each have their own Hsla type, so the four parts are copied across
// by name.
zoda::Hsla themed(std::string_view name) {
  settings::Hsla c = settings::color(name);
  return zoda::Hsla{c.h, c.s, c.l, c.a};
}

zoda::style::Fill fill(std::string_view name) { return zoda::style::Fill{zoda::Background::from(themed(name))}; }

zoda::style::TextStyleRefinement text_style(float size, std::optional<float> line_height, std::string_view color) {
  zoda::style::TextStyleRefinement text;
  text.font_size = zoda::AbsoluteLength(px(size));
  // Without a line height the refinement leaves it unset, as the title, the status line and the
  // buttons do.
  if (line_height) text.line_height = zoda::DefiniteLength(px(*line_height));
  text.color = themed(color);
  return text;
}

// A block of text in the column's full width.
zoda::Div paragraph(std::string text, zoda::style::TextStyleRefinement style) {
  zoda::Div block = zoda::div();
  block.style().text = std::move(style);
  return std::move(block).child(zoda::SharedString(std::move(text)));
}

zoda::Div row(float gap) {
  zoda::Div r = zoda::div();
  zoda::StyleRefinement& s = r.style();
  s.display = zoda::style::Display::Flex;
  s.flex_direction = zoda::style::FlexDirection::Row;
  s.align_items = zoda::style::AlignItems::Center;
  s.gap.width = zoda::DefiniteLength(px(gap));
  return r;
}

// Gives null when no shipped file has that name, and render() then draws the header without a
// picture. The bytes are copied, so the image does not depend on the shipped data.
std::shared_ptr<const zoda::image::Image> shipped_icon() {
  for (const ShippedFile& file : shipped_files())
    if (file.name == "icon.png")
      return std::make_shared<const zoda::image::Image>(zoda::image::Image::from_bytes(
          zoda::image::ImageFormat::Png, std::vector<uint8_t>(file.bytes.begin(), file.bytes.end())));
  return nullptr;
}

}  // namespace

std::vector<Button> buttons(const Need& need) {
  // The numbers are positions in Need's variant: 0 is Missing, 2 is TooNew, and the default covers
  // Outdated and MissingMethods. Reordering the alternatives would put the wrong buttons on the
  // screen without a compile error.
  switch (need.reason.index()) {
    case 0:
      return {{"install", "Install it for me", true, Act::Install},
              {"choose", "I have it somewhere\u2026", false, Act::Choose}};
    case 2: return {{"quit", "Quit", false, Act::Quit}};
    default: return {{"update", "Update mirvo-core", true, Act::Update}};
  }
}

// Both jobs run off the main thread through finish_job(), so they touch no view state and report
// only through their result. A path in the result means a core to switch to; an empty optional
// means success with nothing to switch.
Fixes default_fixes() {
  Fixes fixes;
  fixes.install = []() -> JobResult {
    std::expected<std::string, std::string> installed = core_bin::install();
    if (!installed) return std::unexpected(installed.error());
    // The installed path travels back so that finish_job() can pass it to use_core().
    return std::optional<std::string>(*installed);
  };
  fixes.update = []() -> JobResult {
    std::expected<std::string, std::string> updated = core_bin::update_to(std::nullopt);
    if (!updated) return std::unexpected(updated.error());
    return std::optional<std::string>();
  };
  return fixes;
}

namespace {

// Takes the job by value, so the callable lives in the coroutine's own frame until it has run. The
// blocking call happens wherever the coroutine is resumed, here on the background executor.
zoda::Async<JobResult> call_job(Job job) { co_return job(); }

// The job on the background executor, then its result applied to the view, if it is still there.
zoda::Async<void> finish_job(zoda::WeakEntity<Setup> self, zoda::app::AsyncWindowContext async, Job job) {
  // Named, not a temporary of the awaited expression: g++ 12 may destroy those twice.
  zoda::Task<JobResult> running = async.background_executor().spawn(call_job(std::move(job)));
  JobResult result = co_await running;
  (void)self.update_in(async, [&](Setup& setup, zoda::Window& w, zoda::Context<Setup>& inner) {
    // The Failed status ends the Working one, so the buttons act again and the person can retry.
    if (!result) {
      setup.status = Status{Status::Kind::Failed, result.error()};
      inner.notify();
      return;
    }
    // The new path must be in place before start(), whose connection attempt follows.
    if (*result) core_bin::use_core(**result);
    // The status stays Working while the connection is made; connected() replaces it or closes the
    // window.
    setup.start(w, inner);
  });
}

}  // namespace

// Working is set before the job is spawned, so the next render leaves the click handlers off and
// no second install or update can be started beside this one.
void Setup::run(std::string message, Job job, zoda::Window& window, zoda::Context<Setup>& cx) {
  status = Status{Status::Kind::Working, std::move(message)};
  cx.notify();
  // The lambda is mutable because the job is moved out of it into the coroutine; it can therefore
  // be called only once with a usable job.
  cx.spawn_in(window, [job = std::move(job)](zoda::WeakEntity<Setup> self, zoda::app::AsyncWindowContext async) mutable {
      return finish_job(std::move(self), std::move(async), std::move(job));
    }).detach();
}

namespace {

using Connected = std::expected<std::shared_ptr<mrc::Core>, support::Error>;

zoda::Async<Connected> call_connect() { co_return mrc::Core::connect(); }

// Connecting may start the core's server, which can take a while on a busy machine: it happens
// on the background executor, and the window stays responsive meanwhile.
zoda::Async<void> finish_start(zoda::WeakEntity<Setup> self, zoda::app::AsyncWindowContext async) {
  zoda::Task<Connected> connecting = async.background_executor().spawn(call_connect());
  Connected connected = co_await connecting;
  (void)self.update_in(async, [&](Setup& setup, zoda::Window& w, zoda::Context<Setup>& inner) {
    // The lambda captures by reference, which works because the locals of this coroutine outlive
    // the update_in() call.
    setup.connected(std::move(connected), w, inner);
  });
}

}  // namespace

// Leaves the status as it is, so the text set by run() stays on screen until connected() has an
// answer. choose() comes straight here, without a job.
void Setup::start(zoda::Window& window, zoda::Context<Setup>& cx) {
  cx.spawn_in(window, [](zoda::WeakEntity<Setup> self, zoda::app::AsyncWindowContext async) {
      return finish_start(std::move(self), std::move(async));
    }).detach();
}

// Ends in one of three ways: a failed connection shows its error, a core that still falls short
// replaces the need, and a suitable core opens the main window.
void Setup::connected(std::expected<std::shared_ptr<mrc::Core>, support::Error> connected, zoda::Window& window,
                      zoda::Context<Setup>& cx) {
  if (!connected) {
    status = Status{Status::Kind::Failed, "mirvo-core is there but didn't start: " + connected.error().detailed()};
    cx.notify();
    return;
  }
  // The check may name another reason than before: a chosen core can turn Missing into Outdated.
  // Replacing `need` changes the words and the buttons together, and the cleared status brings the
  // buttons back to life.
  if (std::optional<Need> still = mrc::check((*connected)->hello)) {
    need = std::move(*still);
    status = Status{};
    cx.notify();
    return;
  }
  // Taking the standby out of the view makes the hand-over happen once: if two connection attempts
  // both succeed, the second finds null and returns below.
  std::shared_ptr<control::Standby> answering = std::exchange(standby, nullptr);
  if (!answering) return;  // handed over already: the connection is released
  // The receiver is taken back from the standby before the main window is opened, which then gets
  // it together with the connection.
  mods::RequestReceiver receiver = answering->hand_over();
  window.remove_window();
  if (open_main) (*open_main)(std::move(*connected), std::move(receiver), cx.app());
}

void Setup::choose(const std::string& path, zoda::Window& window, zoda::Context<Setup>& cx) {
  // The program is asked for its version before anything is saved, so a wrong file leaves both the
  // settings and the core in use untouched.
  if (!core_bin::version(path)) {
    status = Status{Status::Kind::Failed, path + " isn't mirvo-core (it should answer `--version` with `mrc \u2026`)"};
    cx.notify();
    return;
  }
  std::expected<settings::Person, std::string> loaded = settings::load_person();
  settings::Person person = loaded ? std::move(*loaded) : settings::Person{};
  // A path may hold bytes that are not UTF-8, while the saved setting is text; use_core() below
  // gets the path exactly as chosen.
  person.core = support::text::from_utf8_lossy(path);
  (void)settings::write_person(person);
  core_bin::use_core(path);
  start(window, cx);
}

void Setup::prompt_for_core(zoda::Window& window, zoda::Context<Setup>& cx) {
  zoda::platform::PathPromptOptions options;
  options.files = true;
  options.directories = false;
  options.multiple = false;
  options.prompt = "Use this mirvo-core";
  auto prompt = cx.app().prompt_for_paths(std::move(options));
  // The answer has three layers: whether the prompt was answered at all, whether a chooser could
  // be shown, and whether the person picked something.
  cx.spawn_in(window, [answer = std::move(prompt)](zoda::WeakEntity<Setup> self,
                                                   zoda::app::AsyncWindowContext async) mutable -> zoda::Async<void> {
      auto chosen = co_await answer;
      if (chosen && !*chosen) {
        // No file chooser to ask (no desktop portal): the settings file is the other way.
        std::string why = "There is no file chooser here (" + chosen->error().to_string() +
                          "). Put the path of mirvo-core as \"core\" in " + settings::path() +
                          " and start Mirvo again.";
        (void)self.update_in(async, [&](Setup& setup, zoda::Window&, zoda::Context<Setup>& inner) {
          setup.status = Status{Status::Kind::Failed, std::move(why)};
          inner.notify();
        });
        co_return;
      }
      // Reached when the prompt went away, the person cancelled, or the list is empty: the screen
      // stays as it was. The tests go from the outer layer inwards, since each one dereferences
      // what the one before it checked.
      if (!chosen || !**chosen || (**chosen)->empty()) co_return;
      // The prompt allows a single choice, so the first path is the whole answer.
      std::string path = (**chosen)->front();
      (void)self.update_in(async, [&](Setup& setup, zoda::Window& w, zoda::Context<Setup>& inner) {
        setup.choose(path, w, inner);
      });
    }).detach();
}

// Builds only the look, the hover effect and the accessible name. The click handler is added by
// render(), which leaves it off while a job runs.
zoda::element::Stateful<zoda::Div> button(std::string_view id, std::string_view label, bool primary) {
  zoda::element::Stateful<zoda::Div> b = zoda::div().id(zoda::SharedString(std::string(id)));
  zoda::StyleRefinement& s = b.style();
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.justify_content = zoda::style::JustifyContent::Center;
  s.size.height = px(38);
  s.padding.left = zoda::DefiniteLength(px(18));
  s.padding.right = zoda::DefiniteLength(px(18));
  s.corner_radii = {px(9), px(9), px(9), px(9)};
  s.mouse_cursor = zoda::style::CursorStyle::Pointer;
  s.text = text_style(14, std::nullopt, primary ? "accent_foreground" : "foreground");
  s.text.font_weight = zoda::FontWeight{600};
  if (primary) {
    // The main action is filled with the accent colour; the others get a border instead, and on
    // hover a raised background where the main one fades slightly.
    s.background = fill("accent");
  } else {
    s.border_widths = {px(1), px(1), px(1), px(1)};
    s.border_color = themed("border");
  }
  return std::move(b)
      .role(zoda::accessibility::Role::Button)
      .aria_label(zoda::SharedString(std::string(label)))
      .hover([primary](zoda::StyleRefinement hovered) {
        if (primary) hovered.opacity = 0.9f;
        else hovered.background = fill("raised");
        return hovered;
      })
      .child(zoda::SharedString(std::string(label)));
}

// Draws from `need` and `status` alone and changes neither, so it can run again after each
// notify().
zoda::AnyElement Setup::render(zoda::Window&, zoda::Context<Setup>& cx) {
  const Texts words = texts(need);

  std::vector<zoda::AnyElement> header;
  if (icon) {
    zoda::element::img::Img picture = zoda::element::img::img(zoda::element::ImageSource(icon));
    picture.style().size.width = px(48);
    picture.style().size.height = px(48);
    header.push_back(zoda::element::into_any(std::move(picture)));
  }
  zoda::style::TextStyleRefinement title_style = text_style(22, std::nullopt, "foreground");
  title_style.font_weight = zoda::FontWeight{600};
  header.push_back(zoda::element::into_any(paragraph(words.title, std::move(title_style))));

  // The line is part of the column even when idle, then without text; its colour tells progress
  // ("accent") from failure ("blocked").
  zoda::Div status_line = zoda::div();
  std::vector<zoda::SharedString> status_text;
  if (status.kind != Status::Kind::Idle) {
    status_line.style().text = text_style(13, std::nullopt, status.kind == Status::Kind::Working ? "accent" : "blocked");
    status_text.emplace_back(status.message);
  }

  std::vector<zoda::AnyElement> button_row;
  const bool working = status.kind == Status::Kind::Working;
  for (const Button& spec : buttons(need)) {
    zoda::element::Stateful<zoda::Div> b = button(spec.id, spec.label, spec.primary);
    // While a job runs only Quit acts.
    if (working && spec.act != Act::Quit) {
      // The button is drawn as usual but gets no listener, so a click on it does nothing.
      button_row.push_back(zoda::element::into_any(std::move(b)));
      continue;
    }
    button_row.push_back(zoda::element::into_any(std::move(b).on_click(cx.template listener<zoda::ClickEvent>(
        [act = spec.act](Setup& setup, const zoda::ClickEvent&, zoda::Window& window, zoda::Context<Setup>& inner) {
          switch (act) {
            case Act::Install:
              // The job holds its own share of `fixes`, so the function it calls still exists if
              // the window closes while it runs.
              setup.run("Installing mirvo-core\u2026", [fixes = setup.fixes] { return fixes->install(); }, window,
                        inner);
              break;
            case Act::Update:
              setup.run("Updating mirvo-core\u2026 your terminals keep running.",
                        [fixes = setup.fixes] { return fixes->update(); }, window, inner);
              break;
            case Act::Choose: setup.prompt_for_core(window, inner); break;
            case Act::Quit: inner.app().quit(); break;
          }
        }))));
  }

  zoda::Div column = zoda::div();
  {
    zoda::StyleRefinement& s = column.style();
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Column;
    s.size.width = px(column_width);
    s.gap.height = zoda::DefiniteLength(px(18));
  }
  zoda::Div root = zoda::div();
  zoda::StyleRefinement& s = root.style();
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.justify_content = zoda::style::JustifyContent::Center;
  s.size.width = zoda::relative(1.0f);
  s.size.height = zoda::relative(1.0f);
  s.background = fill("background");
  s.text.color = themed("foreground");
  s.text.font_family = zoda::SharedString(settings::get()->ui_font_family);
  return zoda::element::into_any(std::move(root).child(
      std::move(column)
          .child(row(14).children(std::move(header)))
          .child(paragraph(words.body, text_style(14, 21, "muted")))
          .child(paragraph(words.detail, text_style(12.5f, 19, "dim")))
          .child(std::move(status_line).children(std::move(status_text)))
          .child(row(10).children(std::move(button_row)))));
}

// The order matters: the window creates the view, the close handler and the standby need that
// view, and only then is the application brought forward. Requests that arrive meanwhile are
// answered by the standby until connected() takes it away.
void open(Need need, mods::RequestReceiver requests, zoda::App& app, OpenMain open_main, Fixes fixes) {
  zoda::WindowOptions options;
  zoda::Size<zoda::Pixels> size{px(window_width), px(window_height)};
  std::shared_ptr<zoda::platform::PlatformDisplay> primary = app.primary_display();
  // Centred on the visible part of the primary display when there is one; otherwise only the size
  // is passed on.
  options.window_bounds = zoda::platform::WindowBounds::windowed(zoda::geometry::centered_in(
      primary ? std::optional(primary->visible_bounds()) : std::nullopt, size));
  options.title = "Mirvo";
  options.app_id = "mirvo-app";
  // Shared pointers let the view and the jobs it starts hold the same functions without copying
  // them.
  auto shared_open = std::make_shared<OpenMain>(std::move(open_main));
  auto shared_fixes = std::make_shared<Fixes>(std::move(fixes));
  std::optional<zoda::WeakEntity<Setup>> made;
  auto opened = app.open_window<Setup>(std::move(options), [&](zoda::Window&, zoda::App& inner) {
    zoda::Entity<Setup> entity = inner.new_entity<Setup>([&](zoda::Context<Setup>&) {
      // The standby starts as null because it cannot exist before the view it reports on; it is
      // set near the end of this function.
      return Setup{Status{}, std::move(need), nullptr, shipped_icon(), shared_open, shared_fixes};
    });
    made = entity.downgrade();
    return entity;
  });
  // Past this point `made` is filled, since the callback ran while the window was opened; the code
  // below dereferences it without a test.
  if (!opened) zoda::fatal("cannot open the Mirvo window: " + opened.error().to_string());
  // Without this screen there is nothing to show: closing it quits, as its Quit button does.
  (void)app.update_window(*opened, [](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
    w.on_window_should_close(inner, [](zoda::Window&, zoda::App& cx) {
      cx.quit();
      // Refuses the single close, because quit() already ends the whole application.
      return false;
    });
  });
  // What only the main window answers is refused: it opens only once a core connects here.
  control::Standby::State state;
  // A weak handle, because the view owns the standby and a strong one here would keep both alive
  // in a circle. If the view is gone, the reply is built from a default Setup, whose need is
  // Missing, the first alternative.
  state.status = [weak = *made](zoda::App& inner) {
    if (std::optional<zoda::Entity<Setup>> setup = weak.upgrade()) return status_reply(setup->read(inner));
    return status_reply(Setup{});
  };
  state.refusal = "the window shows the set-up screen until mirvo-core connects: only status, raise and "
                  "app.quit are answered";
  std::shared_ptr<control::Standby> standby = control::Standby::start(std::move(requests), std::move(state), app);
  (void)made->update(app, [&](Setup& setup, zoda::Context<Setup>&) { setup.standby = std::move(standby); });
  app.activate(true);
}

// The state as data for a status request: the reason is the title on the screen and the message is
// the status text, or null when idle. A fresh start without a core gives state "setup", reason
// "Mirvo needs mirvo-core" and a null message.
support::json::Value status_reply(const Setup& setup) {
  support::json::Value out = support::json::Value::object();
  out.set("state", "setup");
  out.set("reason", texts(setup.need).title);
  const bool idle = setup.status.kind == Status::Kind::Idle;
  out.set("message", idle ? support::json::Value() : support::json::Value(setup.status.message));
  return out;
}

}  // namespace mirvo_app::setup
