// The handler's OSC actions: the working directory, hyperlinks, prompt marks, pointer shapes,
// the clipboard, colours, notifications, progress and program status. What programs send here
// is data: it is stored, answered or handed to the embedder, never run.
#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "terminal/handler/mouse_shape.h"
#include "terminal/handler/stream_terminal_reply.h"
#include "terminal/screen/terminal.h"
#include "terminal/simd/codepoint.h"
#include "terminal/stream/osc_encoding.h"
#include "terminal/stream/osc_parsers.h"
#include "terminal/stream/osc_program_status.h"
#include "terminal/stream/stream_log.h"

namespace terminal::stream_terminal {
namespace {

// A working directory is kept to this many bytes; longer ones are cut at a character boundary.
constexpr size_t osc_max_pwd = 4096;

// A reply ends the way its request ended, with BEL or with ESC and a backslash, so callers pass
// the request's own flag.
const char* osc_terminator(bool bel) { return bel ? "\x07" : "\x1b\\"; }

void osc_warn(std::string_view message) {
  if (stream_log::enabled()) stream_log::write(stream_log::Level::warn, "stream_terminal", message);
}

// One OSC 52 read while its effect runs: the embedder answers through `reply`, once; the
// handler answers for it when it does not.
struct ClipboardReadState {
  // This object lives on the stack of clipboard_data and is handed to the embedder as an untyped
  // context. It is valid only until the clipboardRead effect returns, so an answer must come
  // during that call.
  Handler& handler;
  clipboard::Location location;
  bool bel;
  bool replied = false;

  // Picks the first item with a text type and sends its data. A result other than data, or a list
  // without a text item, still produces a reply, only with an empty payload, so the program is not
  // left waiting.
  static void reply(void* context, const ClipboardReadReply& answer) {
    auto& state = *static_cast<ClipboardReadState*>(context);
    if (state.replied) return osc_warn("clipboard read replied more than once, ignoring");
    std::string_view data;
    if (answer.result == ClipboardReadReply::Result::data) {
      for (const ClipboardItem& entry : answer.items) {
        if (clipboard::isTextMime(entry.mime)) {
          data = entry.data;
          break;
        }
      }
    }
    // The flag is set only after the reply went out. If building it ran out of memory, a later
    // answer, or the empty one from clipboard_data, can still be sent.
    if (state.respond(data)) state.replied = true;
  }

  // ESC ] 52 ; <selection> ; <base64> and the request's terminator.
  bool respond(std::string_view data) {
    ReplyBuffer r;
    r.add("\x1b]52;");
    r.add(clipboard::selector_of(location));
    r.add(';');
    // The space is reserved first and the encoder writes straight into it. When no space is handed
    // out the encoding is skipped, and the failed() check below keeps a partial reply from being
    // sent.
    if (char* out = r.extend(simd::base64_encoded_length(data.size()))) {
      simd::base64_encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out);
    }
    r.add(osc_terminator(bel));
    if (r.failed()) {
      osc_warn("error answering a clipboard read err=OutOfMemory");
      return false;
    }
    r.send(handler);
    return true;
  }
};

void osc_add_rgb16(ReplyBuffer& r, const color::RGB& rgb) {
  if (char* out = r.extend(color::RGB::rgb16_length)) rgb.encodeRgb16(out);
}

// A palette entry back to its default.
void osc_reset_entry(Terminal& t, uint8_t index) {
  // The mask marks the entries a program has overridden. Clearing the bit along with the colour
  // keeps the two in step, and reset_palette relies on that to find what it has to restore.
  color::DynamicPalette& p = t.colors.palette;
  p.current[index] = p.original[index];
  p.mask.reset(index);
  t.flags.palette_changed = true;
}

// Counterpart of osc_reset_entry: the original colour stays untouched, so a later reset can bring
// it back.
void osc_set_entry(Terminal& t, uint8_t index, const color::RGB& rgb) {
  color::DynamicPalette& p = t.colors.palette;
  p.current[index] = rgb;
  p.mask.set(index);
  t.flags.palette_changed = true;
}

// The dynamic colour an OSC number (10 foreground, 11 background, 12 cursor) sets, if any.
color::DynamicRGB* osc_dynamic(color::Colors& colors, uint8_t number) {
  switch (number) {
    case 10: return &colors.foreground;
    case 11: return &colors.background;
    case 12: return &colors.cursor;
    default: return nullptr;
  }
}

// A colour set by a program wins over the default. The result is empty when neither exists, and
// callers have to handle that.
std::optional<color::RGB> osc_effective(const color::DynamicRGB& c) { return c.override_ ? c.override_ : c.default_; }

}  // namespace

// OSC 52 writes have no answer in the protocol, so clipboard_data passes this as the reply
// function and the embedder can report its result without checking for null.
void Handler::ignoreWriteReply(void*, const ClipboardWriteReply&) {}

// Routes a parsed OSC command to its method by kind. Notifications, progress and unknown sequences
// go straight to the embedder and are dropped when it installed no effect for them.
void Handler::vt(const action::osc_command& a) {
  const osc::Command& c = a.command;
  using K = osc::Kind;
  switch (c.kind) {
    case K::working_directory: return report_pwd(c.text);
    case K::link_start: return start_hyperlink(c.link);
    case K::link_end: return terminal->screen().end_hyperlink();
    case K::prompt_mark: return semantic_prompt(c.prompt);
    case K::pointer_shape: return pointer_shape(c.text);
    case K::clipboard_data: return clipboard_data(c);
    case K::kitty_clipboard: return kitty_clipboard_command(c);
    case K::kitty_dnd: return kitty_dnd_command(c);
    case K::color_operation: return color_operation(c);
    case K::kitty_color_request: return kitty_color_request(c);
    case K::program_status: return program_status(c);
    case K::desktop_notification:
      if (effects.desktopNotification) {
        effects.desktopNotification(*this, DesktopNotification{c.notification.title, c.notification.body});
      }
      return;
    case K::progress_report:
      if (effects.progressReport) {
        effects.progressReport(*this, ProgressReport{static_cast<uint32_t>(c.progress.state), c.progress.percentage});
      }
      return;
    case K::icon_change: return icon_change(c.text);
    case K::unknown_command:
      if (unknownSequence) unknownSequence(*this, UnknownSequence{c.text, c.truncated, c.terminated_by_bel});
      return;
    default:
      // Understood, with no effect here.
      return;
  }
}

// Icon names are not shown anywhere; saying so once is enough for whoever reads the log.
void Handler::icon_change(std::string_view icon) {
  static std::atomic<bool> logged{false};
  // The log check comes first so that a disabled log does not use up the single message. The flag
  // is static and atomic, so it is shared by all handlers in the process and only one of them
  // writes.
  if (!stream_log::enabled() || logged.exchange(true)) return;
  std::string message = "OSC 1 (change icon) received and ignored icon=";
  message.append(icon);
  stream_log::write(stream_log::Level::warn, "stream_terminal", message);
}

void Handler::report_pwd(std::string_view text) {
  // The effect runs only after the terminal has taken the new directory. On failure the embedder
  // hears nothing, and the error is reported instead.
  if (auto ok = terminal->set_pwd(utf8_prefix(text, osc_max_pwd)); !ok) return report_error("report_pwd", ok.error());
  if (effects.pwdChanged) effects.pwdChanged(*this);
}

void Handler::start_hyperlink(const osc::Link& link) {
  if (auto ok = terminal->screen().start_hyperlink(link.uri, link.id); !ok) report_error("start_hyperlink", ok.error());
}

void Handler::semantic_prompt(const osc::PromptMark& mark) {
  namespace sp = osc::parsers::semantic_prompt;
  using Action = osc::PromptAction;
  const Terminal::SemanticPromptCommand command{mark.action, mark.options};
  // The terminal handles the mark before the embedder is told, so the effect sees the updated
  // state, and a mark that failed raises no event. The screen side works even when no effect is
  // installed.
  if (auto ok = terminal->semantic_prompt(command); !ok) return report_error("semantic_prompt", ok.error());
  if (!effects.semanticPrompt) return;

  SemanticPromptEvent event;
  // A command line decodes to at most as many bytes as the options hold.
  char inline_line[256];
  // Declared outside the switch, like the inline buffer, because event.command_line points into
  // one of them until the effect at the end has run. An embedder that wants to keep the text must
  // copy it.
  std::unique_ptr<char[]> heap_line;
  switch (mark.action) {
    // A fresh line only moves the terminal on; it starts no phase of a prompt, so no event is
    // raised.
    case Action::fresh_line: return;
    case Action::fresh_line_new_prompt:
    case Action::new_command:
    case Action::prompt_start:
      event.kind = SemanticPromptEvent::Kind::prompt_start;
      // A mark that names no prompt kind counts as the initial prompt.
      event.prompt_kind = static_cast<uint32_t>(sp::readOption(mark.options).value_or(osc::PromptKind::initial));
      break;
    case Action::end_prompt_start_input:
    case Action::end_prompt_start_input_terminate_eol: event.kind = SemanticPromptEvent::Kind::input_start; break;
    case Action::end_input_start_output: {
      event.kind = SemanticPromptEvent::Kind::command_start;
      char* line = inline_line;
      // Options of up to 256 bytes decode into the stack buffer; 257 or more take a heap buffer of
      // exactly that size. The allocation does not throw, and if it fails the event still goes out
      // without a command line.
      if (mark.options.size() > sizeof inline_line) {
        heap_line.reset(new (std::nothrow) char[mark.options.size()]);
        line = heap_line.get();
      }
      if (line) {
        event.command_line = std::string_view(line, sp::command_line(mark.options, line));
      } else {
        osc_warn("error allocating semantic prompt command line err=OutOfMemory");
      }
      break;
    }
    case Action::end_command:
      event.kind = SemanticPromptEvent::Kind::command_end;
      // The exit code and the error text are read separately from the same options; a missing err
      // option gives an empty text.
      event.exit_code = sp::exit_code(mark.options);
      event.error = sp::option(mark.options, "err").value_or(std::string_view{});
      break;
  }
  effects.semanticPrompt(*this, event);
}

void Handler::pointer_shape(std::string_view name) {
  // An empty name asks for the text pointer.
  if (name.empty()) {
    terminal->pointer_shape = static_cast<uint32_t>(mouse::Shape::text);
    return;
  }
  if (std::optional<mouse::Shape> shape = mouse::fromString(name)) {
    terminal->pointer_shape = static_cast<uint32_t>(*shape);
    return;
  }
  // An unknown name is only logged, and the shape set before stays in force.
  stream_log::warn_sequence("stream_terminal", "unknown pointer shape: ", name);
}

void Handler::clipboard_data(const osc::Command& command) {
  const osc::ClipboardData& d = command.clipboard;
  const clipboard::Location location = clipboard::location_of(d.selection);
  // A lone question mark asks for the clipboard's content; other data is a write. Without a read
  // effect the request gets no reply at all, unlike a read the embedder was offered but did not
  // answer.
  if (d.data == "?") {
    if (!effects.clipboardRead) return;
    static constexpr std::string_view text_plain[] = {"text/plain"};
    ClipboardReadState state{*this, location, command.terminated_by_bel};
    effects.clipboardRead(*this, ClipboardReadRequest{.mime_types = text_plain,
                                                      .location = location,
                                                      .reply_context = &state,
                                                      .reply = &ClipboardReadState::reply});
    // The embedder did not answer while it could: the program still gets an answer.
    if (!state.replied) state.respond({});
    return;
  }

  if (!effects.clipboardWrite) return;
  // Empty data is passed on as a write request without items, which differs from a request holding
  // one empty text item.
  if (d.data.empty()) {
    effects.clipboardWrite(*this, ClipboardWriteRequest{.location = location, .reply = &Handler::ignoreWriteReply});
    return;
  }
  // The buffer is sized by an upper bound taken from the encoded text, while the decoder returns
  // the exact size, and only that many bytes are handed on.
  const size_t room = osc::encoding::base64_max_length(d.data);
  std::unique_ptr<uint8_t[]> decoded(new (std::nothrow) uint8_t[room == 0 ? 1 : room]);
  if (!decoded) return osc_warn("error handling clipboard operation err=OutOfMemory");
  const std::optional<size_t> size = osc::encoding::base64_decode_exact(d.data, decoded.get());
  // Invalid base64 drops the whole write, so the embedder never receives a partly decoded text.
  if (!size) return osc_warn("OSC 52 clipboard write is not valid base64, ignoring");
  // The item only views the decoded buffer, which is freed when this method returns. The embedder
  // has to copy the data if it needs it after the call.
  const ClipboardItem entry{"text/plain", std::string_view(reinterpret_cast<const char*>(decoded.get()), *size)};
  effects.clipboardWrite(*this, ClipboardWriteRequest{.items = {&entry, 1}, .location = location, .reply = &Handler::ignoreWriteReply});
}

// Works through the requests in order, so a query sees the colours set by earlier requests of the
// same command. Answers are gathered in one buffer and sent together at the end, each as a
// complete sequence with its own terminator.
void Handler::color_operation(const osc::Command& command) {
  using R = osc::ColorRequest;
  using T = osc::ColorTarget;
  Terminal& t = *terminal;
  color::Colors& colors = t.colors;
  const osc::RequestList<R>& requests = command.color.requests;
  ReplyBuffer reply;
  for (size_t i = 0; i < requests.size(); ++i) {
    const R& r = requests[i];
    const bool palette = r.target.kind == T::Kind::palette;
    // Null for palette targets and for dynamic numbers other than 10, 11 and 12, so set and reset
    // simply do nothing for colours that are not kept.
    color::DynamicRGB* dynamic = r.target.kind == T::Kind::dynamic ? osc_dynamic(colors, r.target.index) : nullptr;
    switch (r.kind) {
      case R::Kind::set:
        if (palette) osc_set_entry(t, r.target.index, r.color);
        if (dynamic) dynamic->override_ = r.color;
        break;
      case R::Kind::reset:
        if (palette) osc_reset_entry(t, r.target.index);
        if (dynamic) dynamic->override_.reset();
        break;
      case R::Kind::reset_palette:
        // Only overridden entries are restored. When the program changed none, the loop leaves
        // palette_changed alone.
        for (size_t k = 0; k < colors.palette.mask.size(); ++k) {
          if (colors.palette.mask.test(k)) osc_reset_entry(t, static_cast<uint8_t>(k));
        }
        colors.palette.mask.reset();
        break;
      case R::Kind::reset_special: break;  // special colours are not kept
      case R::Kind::query: {
        // Without a way to write to the program there is no point in building an answer.
        if (!effects.writePty) break;
        std::optional<color::RGB> value;
        if (palette) {
          value = colors.palette.current[r.target.index];
        } else if (r.target.kind == T::Kind::dynamic) {
          switch (r.target.index) {
            case 10: value = osc_effective(colors.foreground); break;
            case 11: value = osc_effective(colors.background); break;
            case 12:
              // Without a cursor colour the cursor is drawn in the foreground colour.
              value = osc_effective(colors.cursor);
              if (!value) value = osc_effective(colors.foreground);
              break;
            default: break;
          }
        }
        // A colour with neither an override nor a default gets no answer here, whereas
        // kitty_color_request answers with an empty value.
        if (!value) break;
        reply.add("\x1b]");
        if (palette) {
          // Palette answers carry the 4 and the entry, dynamic ones just their own number: entry 7
          // starts with 4;7; and the background with 11;.
          reply.add("4;");
          reply.add_number(r.target.index);
        } else {
          reply.add_number(r.target.index);
        }
        reply.add(';');
        osc_add_rgb16(reply, *value);
        reply.add(osc_terminator(command.terminated_by_bel));
        if (reply.failed()) return osc_warn("error reporting OSC color err=OutOfMemory");
        break;
      }
    }
  }
  if (reply.size() > 0) reply.send(*this);
}

// Applies sets and resets like color_operation, on the same colours, but puts all answers into a
// single sequence. The opening is added with the first answer and the terminator once after the
// loop.
void Handler::kitty_color_request(const osc::Command& command) {
  using R = osc::KittyColorRequest;
  using Name = osc::KittyColorName;
  Terminal& t = *terminal;
  color::Colors& colors = t.colors;
  ReplyBuffer reply;
  for (size_t i = 0; i < command.kitty_color.size(); ++i) {
    const R& r = command.kitty_color[i];
    color::DynamicRGB* named = nullptr;
    if (!r.key.is_index) {
      switch (r.key.name) {
        case Name::foreground: named = &colors.foreground; break;
        case Name::background: named = &colors.background; break;
        case Name::cursor: named = &colors.cursor; break;
        default: break;  // the other named colours are not kept
      }
    }
    switch (r.kind) {
      case R::Kind::set:
        if (r.key.is_index) osc_set_entry(t, r.key.index, r.color);
        if (named) named->override_ = r.color;
        break;
      case R::Kind::reset:
        if (r.key.is_index) osc_reset_entry(t, r.key.index);
        if (named) named->override_.reset();
        break;
      case R::Kind::query: {
        // A name that is not kept leaves named null. Skipping it here also guarantees that
        // osc_effective below has something to read.
        if (!effects.writePty || (!r.key.is_index && !named)) break;
        const std::optional<color::RGB> value =
            r.key.is_index ? std::optional<color::RGB>(colors.palette.current[r.key.index]) : osc_effective(*named);
        // An empty buffer means this is the first answer. Queries for entries 1 and 5 give
        // 21;1=rgb:...;5=rgb:... after the ESC ] opening.
        if (reply.size() == 0) reply.add("\x1b]21");
        reply.add(';');
        if (r.key.is_index) {
          reply.add_number(r.key.index);
        } else {
          reply.add(osc::kitty_color_name(r.key.name));
        }
        reply.add('=');
        // For a colour without a value nothing follows the equals sign, which tells the program
        // that the name is known but unset.
        if (value) {
          static constexpr char hex[] = "0123456789abcdef";
          const uint8_t channel[3] = {value->r, value->g, value->b};
          reply.add("rgb:");
          for (int k = 0; k < 3; ++k) {
            if (k > 0) reply.add('/');
            // Each channel becomes two hex digits, high half first: 200 is 12 * 16 + 8 and gives
            // c8.
            reply.add(hex[channel[k] >> 4]);
            reply.add(hex[channel[k] & 0xF]);
          }
        }
        break;
      }
    }
  }
  // Sets and resets add nothing to the buffer, so a command without an answered query ends here
  // before a lone terminator could be sent.
  if (reply.size() == 0) return;
  reply.add(osc_terminator(command.terminated_by_bel));
  if (reply.failed()) return osc_warn("error reporting Kitty colors err=OutOfMemory");
  reply.send(*this);
}

// Support depends on the embedder: without its effect even a query stays unanswered, so a program
// does not learn of a capability that nobody serves. Reports go to the effect, and queries are
// answered here without involving it.
void Handler::program_status(const osc::Command& command) {
  if (!effects.programStatus) return;
  if (!command.status.query) {
    effects.programStatus(*this, ProgramStatusReport{command.status.payload, command.status.state});
    return;
  }
  if (!effects.writePty) return;
  ReplyBuffer reply;
  reply.add("\x1b]");
  reply.add(osc::parsers::program_status::capability_reply);
  reply.add(osc_terminator(command.terminated_by_bel));
  reply.send(*this);
}

}  // namespace terminal::stream_terminal
