// Creating and freeing terminal handles, feeding them bytes, resizing them and scrolling their
// viewport, and the conversions between the interface's records and the screen model's values
// that the other modules share.
#include "terminal/c/terminal.h"

#include <cstring>
#include <new>

#include "terminal/c/sys.h"
#include "terminal/page/node_registry.h"
#include "terminal/stream/size_report.h"
#include "terminal/stream/stream_continuation.h"

namespace terminal::c {
namespace {

// Builds a terminal handle from two allocations, the handle record and then the model, both taken
// from one adapted allocator that the handle keeps for tearing them down. Bytes written by the
// caller run through the handle's stream into its handler, so creation points the handler at both
// model and handle before publishing the handle. The conversion helpers pass page addresses
// between records and pins; pin_from_ref checks such an address before reading through it, the
// others copy or compare it.
constexpr uint8_t terminal_model_align_log2 = 4;  // 16 bytes
// Both alignments are base-two logarithms and go to alloc and free alike, so a block is given back
// with the alignment it was taken with.
constexpr uint8_t terminal_handle_align_log2 = 4;

dededoz_style_color terminal_style_color(const style::Color& color) {
  dededoz_style_color out{};
  out.tag = static_cast<uint32_t>(color.tag);
  switch (color.tag) {
    case style::ColorTag::none: break;
    case style::ColorTag::palette: out.value.palette = color.index(); break;
    case style::ColorTag::rgb: out.value.rgb = dededoz_rgb{color.r(), color.g(), color.b()}; break;
  }
  return out;
}

// Tears down what `dededoz_terminal_new` built, in reverse order.
void terminal_destroy(dededoz_terminal t) {
  // Copied out of the handle because the last free below runs after the handle has been destroyed.
  const lib::Allocator alloc = t->alloc;
  // Comes first because the list of bound searches hangs off the handle, which is still whole
  // here.
  unbind_searches(t);
  // The model is null when its allocation failed in dededoz_terminal_new; placement new built it,
  // so its destructor is called by hand.
  if (t->model) {
    t->model->~Terminal();
    alloc.free(t->model, sizeof(Terminal), terminal_model_align_log2);
  }
  alloc.free(t->kitty_temp_dir.ptr, t->kitty_temp_dir.len, 0);
  t->~dededoz_terminal_impl();
  alloc.free(t, sizeof(dededoz_terminal_impl), terminal_handle_align_log2);
}

}  // namespace

void setContinuationMaxBytes(dededoz_terminal t, uint64_t max) {
  stream_terminal::Stream& s = t->stream;
  // Tracking that starts inside a sequence cannot know where it began.
  const bool in_sequence = s.parser.state != Parser::State::ground || !s.utf8.at_rest();
  // Where size_t has 32 bits, a maximum of 5,000,000,000 becomes 4,294,967,295 instead of wrapping
  // to 705,032,704.
  s.continuation.set_max_bytes(max > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(max), in_sequence);
}

// Recomputed from both inputs whenever the callback or the byte count is set, so the two options
// may come in either order.
void apply_unknown_capture(dededoz_terminal t) {
  const uint64_t keep = t->callbacks.unknown_sequence ? t->unknown_capture_bytes : 0;
  osc::Parser& osc = t->stream.parser.osc;
  osc::Config config = osc.config();
  config.unknown_capture_limit = keep;
  osc.set_config(config);
  t->handler().apc.unknown_limit = keep;
}

dededoz_string c_string(std::string_view text) {
  // Static, so the address given out for an empty text stays valid after the call; other texts are
  // referenced where they lie and must outlive the record.
  static const uint8_t c_string_empty = 0;
  if (text.empty()) return dededoz_string{&c_string_empty, 0};
  return dededoz_string{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

dededoz_string c_string(std::span<const uint8_t> bytes) {
  return c_string(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<PageList::Pin> pin_from_ref(const dededoz_grid_ref& ref) {
  // The registry is asked by address alone, before the page's size is read, because the page may
  // be gone. In a page 80 columns wide x = 79 passes and x = 80 is refused.
  if (!ref.node || !node_registry::contains(ref.node)) return std::nullopt;
  auto* node = static_cast<PageList::Node*>(ref.node);
  if (ref.y >= node->page.size.rows || ref.x >= node->page.size.cols) return std::nullopt;
  return PageList::Pin{node, ref.y, ref.x};
}

dededoz_grid_ref ref_from_pin(const PageList::Pin& pin) {
  // The record takes x before y while a pin takes y before x.
  return dededoz_grid_ref{sizeof(dededoz_grid_ref), pin.node, pin.x, pin.y, 0};
}

bool rectangle_bit(const dededoz_selection& record) {
  // Only the lowest bit counts; the byte may hold anything, so it is not read as a bool.
  uint8_t byte;
  std::memcpy(&byte, &record.rectangle, 1);
  return (byte & 1) != 0;
}

// Neither end is checked here, so a stale page address ends up in the pin; code that follows it
// has to check it first, as pin_from_ref does.
Selection selection_from_record(const dededoz_selection& record) {
  auto pin = [](const dededoz_grid_ref& ref) {
    return PageList::Pin{static_cast<PageList::Node*>(ref.node), ref.y, ref.x};
  };
  return Selection{pin(record.start), pin(record.end), rectangle_bit(record)};
}

dededoz_selection record_from_selection(const Selection& selection) {
  dededoz_selection out{};
  out.size = sizeof(dededoz_selection);
  out.start = ref_from_pin(selection.start);
  out.end = ref_from_pin(selection.end);
  out.rectangle = selection.rectangle;
  return out;
}

// Compares addresses without reading through node, so it may be asked about a page that no longer
// exists.
bool list_holds(const PageList& list, const PageList::Node* node) {
  for (const PageList::Node* n = list.first; n; n = n->next) {
    if (n == node) return true;
  }
  return false;
}

dededoz_style style_record(const style::Style& style) {
  dededoz_style out{};
  out.size = sizeof(dededoz_style);
  out.fg_color = terminal_style_color(style.fg_color);
  out.bg_color = terminal_style_color(style.bg_color);
  out.underline_color = terminal_style_color(style.underline_color);
  out.bold = style.has(style::flag::bold);
  out.italic = style.has(style::flag::italic);
  out.faint = style.has(style::flag::faint);
  out.blink = style.has(style::flag::blink);
  out.inverse = style.has(style::flag::inverse);
  out.invisible = style.has(style::flag::invisible);
  out.strikethrough = style.has(style::flag::strikethrough);
  out.overline = style.has(style::flag::overline);
  out.underline = static_cast<uint32_t>(style.underline());
  return out;
}

}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_terminal_new(const dededoz_allocator* allocator, dededoz_terminal* out,
                                                uint16_t cols, uint16_t rows) {
  using namespace terminal;  // NOLINT: the model's names read better unqualified here
  if (!out) return DEDEDOZ_INVALID_VALUE;
  *out = nullptr;
  if (cols == 0 || rows == 0) return DEDEDOZ_INVALID_VALUE;

  // The adapted allocator refers to the caller's table, which has to stay alive until the terminal
  // is freed.
  const lib::Allocator alloc = c::sys::adapt(allocator);
  void* handle_mem = alloc.alloc(sizeof(dededoz_terminal_impl), c::terminal_handle_align_log2);
  if (!handle_mem) return DEDEDOZ_OUT_OF_MEMORY;
  dededoz_terminal t = new (handle_mem) dededoz_terminal_impl{};
  // Set before the next step that can fail, because terminal_destroy frees through it.
  t->alloc = alloc;

  void* model_mem = alloc.alloc(sizeof(Terminal), c::terminal_model_align_log2);
  if (!model_mem) {
    c::terminal_destroy(t);
    return DEDEDOZ_OUT_OF_MEMORY;
  }
  // Stored in the handle before setup, so a model whose setup fails is destroyed along with it.
  t->model = new (model_mem) Terminal();
  Terminal::Options options;
  options.cols = cols;
  options.rows = rows;
  options.max_scrollback_bytes = c::default_scrollback_bytes;
  options.image_limit = c::default_image_limit;
  if (auto ok = t->model->setup(options); !ok) {
    c::terminal_destroy(t);
    return ok.error() == Error::InvalidValue ? DEDEDOZ_INVALID_VALUE : DEDEDOZ_OUT_OF_MEMORY;
  }
  // A resize leaves the shell's prompt lines alone: the shell redraws its own prompt.
  t->model->flags.prompt_redraw = 1;

  // The stream was built with a null terminal, and handle_of later casts embedder back to this
  // handle, so both are set before input can arrive.
  stream_terminal::Handler& handler = t->handler();
  handler.terminal = t->model;
  handler.embedder = t;
  c::Effects::install(handler);

  *out = t;
  return DEDEDOZ_OK;
}

DEDEDOZ_API void dededoz_terminal_free(dededoz_terminal terminal) {
  if (!terminal) return;
  terminal::c::terminal_destroy(terminal);
}

DEDEDOZ_API void dededoz_terminal_scroll_viewport(dededoz_terminal terminal, const dededoz_scroll_viewport* request) {
  if (!terminal || !request) return;
  using Kind = terminal::Terminal::ViewportScroll::Kind;
  terminal::Terminal::ViewportScroll scroll;
  switch (request->tag) {
    case DEDEDOZ_SCROLL_VIEWPORT_TOP: scroll.kind = Kind::top; break;
    case DEDEDOZ_SCROLL_VIEWPORT_BOTTOM: scroll.kind = Kind::bottom; break;
    case DEDEDOZ_SCROLL_VIEWPORT_DELTA: scroll = {Kind::delta, request->value.delta}; break;
    case DEDEDOZ_SCROLL_VIEWPORT_ROW: {
      // Row indices beyond what a signed count holds are past the end: the bottom.
      const uint64_t row = request->value.row;
      // Row 9,223,372,036,854,775,807 is passed on as it is; one more would not fit the signed
      // count and scrolls to the bottom instead.
      scroll = row > static_cast<uint64_t>(INT64_MAX) ? terminal::Terminal::ViewportScroll{Kind::bottom, 0}
                                                      : terminal::Terminal::ViewportScroll{Kind::row, static_cast<int64_t>(row)};
      break;
    }
    default: scroll = {Kind::delta_prompt, request->value.delta_prompt}; break;
  }
  terminal->model->scroll_viewport(scroll);
}

DEDEDOZ_API void dededoz_terminal_vt_write(dededoz_terminal terminal, const uint8_t* data, size_t len) {
  if (!terminal || (!data && len != 0)) return;
  const std::span<const uint8_t> input(data, len);
  terminal->stream.feedSlice(input);
  terminal::stream_continuation::trackContinuation(terminal->stream, input);
  // Scrollback pruned at its limit takes the images shown on it along.
  terminal->model->remove_discarded_placements();
}

DEDEDOZ_API dededoz_result dededoz_terminal_resize(dededoz_terminal terminal, uint16_t cols, uint16_t rows,
                                                   uint32_t cell_width_px, uint32_t cell_height_px) {
  using terminal::modes::Mode;
  if (!terminal) return DEDEDOZ_INVALID_VALUE;
  terminal::Terminal& model = *terminal->model;
  terminal::stream_terminal::Handler& handler = terminal->handler();
  const bool held = model.mode(Mode::synchronized_output);
  const auto resized = model.resize(terminal::Terminal::Size{cell_width_px, cell_height_px, true, cols, rows});
  // A resize that got part way before failing has ended synchronized output too: the caller
  // hears of it either way, or it would hold its drawing for nothing.
  if (held && !model.mode(Mode::synchronized_output) && handler.effects.renderHold) {
    handler.effects.renderHold(handler, false);
  }
  model.remove_discarded_placements();
  // The failure is reported after the hold and the images have been dealt with, since a failed
  // resize may already have changed the model.
  if (!resized) return resized.error() == terminal::Error::OutOfMemory ? DEDEDOZ_OUT_OF_MEMORY : DEDEDOZ_INVALID_VALUE;
  if (model.mode(Mode::in_band_resize)) {
    // The program learns the new size from the call itself, not from the window-size callback.
    char report[128];
    const terminal::size_report::ReportSize size{rows, cols, cell_width_px, cell_height_px};
    // One byte of the 128 is held back, so a report of 127 bytes still leaves room for the zero at
    // index 127; that zero is not counted in the length sent.
    const size_t n = terminal::size_report::encode(report, sizeof(report) - 1, terminal::size_report::Encoding::mode_2048, size);
    if (n != 0) {
      report[n] = 0;
      handler.write_reply(report, n);
    }
  }
  return DEDEDOZ_OK;
}

}  // extern "C"
