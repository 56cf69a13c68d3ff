// A pane's connection: attaching on a background worker, the outcome of the attach, the stream
// loop and the output pump, titles, and the rule that decides when output redraws the pane.
#include <algorithm>
#include <utility>
#include <vector>

#include "src/mrc/core.h"
#include "src/mrc/rpc_error.h"
#include "src/settings/effective.h"
#include "src/terminal/paste.h"
#include "src/terminal/stream_wait.h"
#include "src/terminal/terminal_view.h"
#include "support/error.h"
#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/base/utf8.h"
#include "zoda/platform/platform.h"

namespace mirvo_app::terminal {

namespace {

namespace json = support::json;
using zoda::AsyncApp;
using zoda::WeakEntity;

using AttachResult = std::expected<mrc::Attached, support::Error>;

// Output redraws the pane at once this soon after the person's input (typed characters echo
// without delay); later output waits for the shared coalescing timer.
constexpr int64_t echo_window_ns = 200'000'000;
constexpr zoda::Duration coalesce = zoda::Duration::milliseconds(33);

bool is_status_glyph(char32_t c) {
  return (c >= 0x2800 && c <= 0x28FF) || c == 0x2722 || c == 0x2733 || c == 0x2736 || c == 0x273B || c == 0x273D ||
         c == 0x00B7 || (c >= 0x25D0 && c <= 0x25D3);
}

// The member "/data/kind" of the core's JSON-RPC error inside `error`, if any.
const std::string* rpc_kind(const support::Error& error) {
  const mrc::RpcError* rpc = error.find<mrc::RpcError>();
  const json::Value* data = rpc ? rpc->value.find("data") : nullptr;
  const json::Value* kind = data ? data->find("kind") : nullptr;
  return kind ? kind->as_string() : nullptr;
}

// Views waiting for the coalesced redraw, each once; one list per application, on the UI thread.
struct PendingRedraws {
  std::vector<std::pair<zoda::EntityId, WeakEntity<TerminalView>>> views;
};

// After the coalescing delay, redraws every view still waiting and still alive, all together.
void redraw_soon(zoda::App& app) {
  app.spawn([](AsyncApp cx) -> zoda::Async<void> {
       zoda::Task<void> pause = cx.background_executor().timer(coalesce);
       co_await pause;
       cx.update([](zoda::App& inner) {
         std::vector<std::pair<zoda::EntityId, WeakEntity<TerminalView>>> waiting =
             std::exchange(inner.default_global<PendingRedraws>().views, {});
         for (auto& [id, view] : waiting)
           if (view.upgrade()) inner.notify(id);
       });
     }).detach();
}

// The connection's task: attach on a background worker, then pump the stream while the view lives.
zoda::Async<void> run_connection(WeakEntity<TerminalView> self, AsyncApp cx, std::shared_ptr<mrc::Core> core,
                                 std::string address, GridSize size, json::Value facts, bool reattach) {
  zoda::Task<AttachResult> attach = cx.background_executor().spawn(
      [core, address = std::move(address), size, facts = std::move(facts)]() mutable -> zoda::Async<AttachResult> {
        co_return core->attach(address, size.cols, size.rows, std::move(facts));
      });
  AttachResult result = co_await attach;
  support::log::startup_step("terminal attached");
  auto outcome = self.update(cx, [&](TerminalView& view, TerminalView::Context& vcx) {
    return view.attached(std::move(result), size, reattach, vcx);
  });
  if (!outcome || !*outcome) co_return;

  StreamWait stream(std::move(**outcome));
  std::deque<mrc::Stream> items;
  for (;;) {
    if (items.empty()) {
      std::optional<mrc::Stream> first = co_await stream.next();
      if (!first) {
        if (stream.closed()) co_return;
        continue;
      }
      items.push_back(std::move(*first));
    }
    while (std::optional<mrc::Stream> more = stream.try_next()) items.push_back(std::move(*more));
    static bool output_noted = false;  // the process's first, for the start-up timeline
    if (!std::exchange(output_noted, true)) support::log::startup_step("first terminal output arrived");
    auto answer = self.update(cx, [&](TerminalView& view, TerminalView::Context& vcx) { return view.pump(items, vcx); });
    if (!answer || *answer == Pump::Stop) co_return;
    // A backlog longer than one pass: let frames and keys in before the next pass.
    if (!items.empty()) co_await zoda::task::YieldNow{};
  }
}

}  // namespace

std::string_view shown_title(std::string_view title) {
  size_t end = 0;  // of the leading run of status glyphs and blanks
  bool has_glyph = false;
  bool ends_blank = false;
  while (end < title.size()) {
    const zoda::utf8::Decoded d = zoda::utf8::decode(title, end);
    const bool glyph = is_status_glyph(d.ch);
    const bool blank = zoda::utf8::is_white_space(d.ch);
    if (!glyph && !blank) break;
    has_glyph |= glyph;
    ends_blank = blank;
    end += d.len;
  }
  if (end == title.size() || !has_glyph || !ends_blank) return title;
  return title.substr(end);
}

TerminalView::TerminalView(std::string address_in, zoda::FocusHandle focus_in, zoda::Rc<zoda::RefCell<Grid>> grid_in)
    : address(std::move(address_in)), title(address), focus(std::move(focus_in)), grid(std::move(grid_in)) {}

TerminalView::TerminalView(TerminalView&&) noexcept = default;
TerminalView& TerminalView::operator=(TerminalView&&) noexcept = default;
TerminalView::~TerminalView() = default;

TerminalView TerminalView::attach(std::shared_ptr<mrc::Core> core, std::string address, uint16_t cols, uint16_t rows,
                                  Context& cx, std::optional<zoda::FocusHandle> focus) {
  return attach(core, std::move(address), std::make_unique<vt::Vt>(std::max<uint16_t>(cols, 2), std::max<uint16_t>(rows, 1)),
                cx, std::move(focus));
}

TerminalView TerminalView::attach(std::shared_ptr<mrc::Core> core, std::string address, std::unique_ptr<vt::Vt> vt,
                                  Context& cx, std::optional<zoda::FocusHandle> focus) {
  auto grid = zoda::make_rc<zoda::RefCell<Grid>>(std::move(vt), core);
  TerminalView view(std::move(address), focus ? std::move(*focus) : cx.app().focus_handle(), std::move(grid));
  view.connect(std::move(core), false, cx);
  return view;
}

void TerminalView::connect(std::shared_ptr<mrc::Core> core, bool reattach, Context& cx) {
  GridSize size;
  json::Value facts;
  {
    auto g = grid->borrow_mut();
    // A replay of an earlier connection that never came whole holds the size no longer.
    g->end_replay();
    size = {g->vt->cols, g->vt->rows};
    g->cell_px = g->device_cell();
    // The first connection's emulator is new; a later one gets a fresh emulator once the
    // terminal is attached, so the last screen stays shown when it cannot be.
    if (!reattach) g->vt->resize(size.cols, size.rows, g->cell_px.width, g->cell_px.height);
    g->facts = {};
    facts = *display_update(g->facts, vt::theme(), g->cell_px.width, g->cell_px.height);
    g->core = core;
    g->channel.reset();
  }
  if (!reattach) ensure_search_task(cx);
  attaching = true;
  connection.reset();
  connection = cx.spawn([core = std::move(core), address = address, size, facts = std::move(facts), reattach](
                            WeakEntity<TerminalView> self, AsyncApp acx) mutable {
    return run_connection(std::move(self), std::move(acx), std::move(core), std::move(address), size,
                          std::move(facts), reattach);
  });
}

std::optional<support::Receiver<mrc::Stream>> TerminalView::attached(AttachResult result, GridSize asked,
                                                                     bool reattach, Context& cx) {
  cx.notify();
  attaching = false;
  // Input typed meanwhile goes to this connection's program, or nowhere when there is none.
  std::string typed = std::exchange(pending_input, {});
  if (!result) {
    const support::Error& error = result.error();
    const std::string text = error.detailed();
    const std::string* kind = rpc_kind(error);
    if ((kind && *kind == "unavailable") || text.find("lost the core") != std::string::npos ||
        text.find("no reply") != std::string::npos) {
      lost = true;
    } else if (kind && *kind == "finished") {
      ended = "finished";
      cx.emit(TerminalEvent{TerminalEvent::Ended{}});
    } else {
      ended = text;
      if (reattach) cx.emit(TerminalEvent{TerminalEvent::Ended{}});
    }
    return std::nullopt;
  }

  mrc::Attached& ok = *result;
  if (reattach && !fresh_emulator()) {
    grid->borrow()->core->detach(ok.channel);
    ended = std::string(no_emulator);
    cx.emit(TerminalEvent{TerminalEvent::Ended{}});
    return std::nullopt;
  }
  if (reattach) ensure_search_task(cx);
  lost = false;
  {
    auto g = grid->borrow_mut();
    g->channel = ok.channel;
    // The replay is written for the size asked; a size the pane took while attaching follows it.
    const GridSize shown = g->size_taken();
    g->take_replay(asked, ok.replay_bytes);
    const CellPx px = g->device_cell();
    g->refresh_theme(vt::theme(), px.width, px.height);
    if (shown != asked) g->core->resize(ok.channel, shown.cols, shown.rows);
    // A focus change seen while there was no channel was not told to anyone: the program that
    // asked for focus reports learns the state now.
    g->core->focus(ok.channel, focus_sent);
    // After the size and the focus, so the program reads the keys as it will be shown.
    if (!typed.empty()) {
      g->vt->scroll_to_bottom();
      send_input(*g->core, ok.channel, typed);
    }
  }
  const json::Value* title_value = ok.terminal.find("title");
  if (const std::string* text = title_value ? title_value->as_string() : nullptr; text && !text->empty())
    set_title(*text, cx);
  return std::move(ok.receiver);
}

void TerminalView::reattach(std::shared_ptr<mrc::Core> core, Context& cx) {
  if (ended && (*ended == "exited" || *ended == "killed" || *ended == "finished")) return;
  ended.reset();
  lost = false;
  connect(std::move(core), true, cx);
  cx.notify();
}

bool TerminalView::fresh_emulator() {
  auto g = grid->borrow_mut();
  // Every connection after the first starts from a fresh emulator: it shows only what the core
  // sends on the new channel (the attach asks for history).
  std::unique_ptr<vt::Vt> made = vt::Vt::make(g->vt->cols, g->vt->rows);
  if (!made) return false;
  g->vt = std::move(made);
  // What was drawn of the old emulator's rows and images means nothing to the new one.
  g->row_ops.reset();
  g->images = vt::ImageCache{};
  g->cell_px = g->device_cell();
  g->vt->resize(g->vt->cols, g->vt->rows, g->cell_px.width, g->cell_px.height);
  // An open find bar searches the new emulator for its needle as the output arrives.
  if (search_open) g->vt->start_search(search_query);
  return true;
}

void TerminalView::end_here(std::string why, Context& cx) {
  connection.reset();
  attaching = false;
  lost = false;
  ended = std::move(why);
  {
    auto g = grid->borrow_mut();
    if (std::optional<uint32_t> open = std::exchange(g->channel, std::nullopt); open && g->core) g->core->detach(*open);
    g->end_replay();
  }
  cx.notify();
}

void TerminalView::forget_frame() {
  auto g = grid->borrow_mut();
  g->vt->forget_frame();
  g->row_ops.reset();
}

void TerminalView::set_title(std::string_view text, Context& cx) {
  const std::string_view shown = text.empty() ? std::string_view(address) : shown_title(text);
  if (shown == title && titled == !text.empty()) return;
  title = std::string(shown);
  titled = !text.empty();
  cx.emit(TerminalEvent{TerminalEvent::Changed{}});
}

Pump TerminalView::pump(std::deque<mrc::Stream>& items, Context& cx) {
  bool end_seen = false;
  std::optional<std::string> new_title;
  {
    auto g = grid->borrow_mut();
    size_t fed = 0;
    while (!items.empty() && (fed < pump_pass_bytes || end_seen)) {
      mrc::Stream item = std::move(items.front());
      items.pop_front();
      if (auto* output = std::get_if<mrc::Stream::Bytes>(&item.item)) {
        vt::Shared& shared = *g->vt->shared;
        shared.allow_clipboard_write = settings::get()->clipboard_write;
        g->feed(output->data);
        fed += output->data.size();
        if (std::optional<std::string> text = std::exchange(g->vt->shared->clipboard, std::nullopt))
          cx.app().write_to_clipboard(zoda::platform::ClipboardItem::new_string(std::move(*text)));
        if (g->channel) {
          g->core->acknowledge(*g->channel, static_cast<uint32_t>(output->data.size()));
          g->core->automatic_input(*g->channel, std::exchange(g->vt->shared->replies, {}));
        }
      } else if (auto* end = std::get_if<mrc::Stream::Json>(&item.item)) {
        g->channel.reset();
        g->end_replay();
        const json::Value* reason = end->value.find("reason");
        const std::string* text = reason ? reason->as_string() : nullptr;
        ended = text ? *text : std::string("ended");
        end_seen = true;
      } else {
        g->channel.reset();
        g->end_replay();
        lost = true;
        items.clear();
        cx.notify();
        return Pump::Stop;
      }
    }
    new_title = g->vt->take_title();
  }
  if (new_title) set_title(*new_title, cx);
  if (end_seen) cx.emit(TerminalEvent{TerminalEvent::Ended{}});
  redraw(cx);
  return end_seen ? Pump::Stop : Pump::Continue;
}

void TerminalView::redraw(Context& cx) {
  if (shown_frame != FRAME) return;  // off screen: fed, never redrawn from here
  if (!grid->borrow_mut()->vt->shows_change()) return;
  const zoda::Instant now = cx.app().background_executor().now();
  if (last_input_at && (now - *last_input_at).nanos < echo_window_ns) {
    cx.notify();
    return;
  }
  std::vector<std::pair<zoda::EntityId, WeakEntity<TerminalView>>>& waiting =
      cx.app().default_global<PendingRedraws>().views;
  const zoda::EntityId id = cx.entity_id();
  if (std::ranges::any_of(waiting, [&](const auto& entry) { return entry.first == id; })) return;
  waiting.emplace_back(id, cx.weak_entity());
  // Only the first view to wait starts the timer; the others ride along with it.
  if (waiting.size() == 1) redraw_soon(cx.app());
}

}  // namespace mirvo_app::terminal
