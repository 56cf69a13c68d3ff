// The kitty clipboard protocol (OSC 5522): reads and writes of the host's clipboard item by
// item with MIME types, writes in base64 chunks with aliases, and permissions remembered for
// a password. Every request is answered: by the host through the clipboard effects, or here
// when the host has no answer (EPERM for reads, ENOSYS for writes).
#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/handler/stream_terminal.h"
#include "terminal/handler/stream_terminal_reply.h"
#include "terminal/simd/codepoint.h"
#include "terminal/stream/osc_encoding.h"
#include "terminal/stream/stream_log.h"

namespace terminal::stream_terminal {
namespace {

// The values index `kc_op_names`, and `kc_op` casts an index back to `Op`. A new operation must
// take the same position in both.
enum class Op : uint8_t { read = 0, walias = 1, wdata = 2, write = 3 };
// The order must match `kc_status_names`, which `encode` indexes with the value.
enum class Status : uint8_t { data, done, ebusy, efbig, einval, eio, enosys, eperm, ok };

constexpr std::string_view kc_op_names[] = {"read", "walias", "wdata", "write"};
constexpr std::string_view kc_status_names[] = {"DATA", "DONE", "EBUSY", "EFBIG", "EINVAL", "EIO", "ENOSYS", "EPERM", "OK"};

constexpr size_t kc_max_id = 512;
constexpr size_t kc_max_mime = 256;
constexpr size_t kc_max_pw = 128;
constexpr size_t kc_max_name = 256;
constexpr size_t kc_max_read_types = 4;
// Counted before base64. Each message is encoded by itself, so a full chunk of 4096 bytes becomes
// 5464 characters with its own padding.
constexpr size_t kc_chunk = 4096;       // data bytes per reply message
constexpr size_t kc_max_list = 4095;    // bytes of the MIME type list before its line feed

void kc_log(std::string_view message, std::string_view detail = {}) {
  if (!stream_log::enabled()) return;
  std::string text(message);
  text += detail;
  stream_log::write(stream_log::Level::warn, "stream_terminal", text);
}

// The metadata's fields; a key given twice keeps its last value.
struct KcMetadata {
  // Optional, because a command without a type is dropped; for the other fields missing and empty
  // mean the same.
  std::optional<std::string_view> type;
  std::string_view loc, id, mime, pw, name;
};

// Pairs separated by ':', each a key, '=' and a value. One pair without '=' (an empty one
// included) makes the whole text invalid.
std::optional<KcMetadata> kc_parse_metadata(std::string_view text) {
  KcMetadata m;
  for (;;) {
    const size_t end = text.find(':');
    const std::string_view pair = text.substr(0, end);
    // The split is at the first '=', so base64 padding stays in the value: "mime=dGV4dA==" gives
    // "dGV4dA==".
    const size_t eq = pair.find('=');
    // A ':' at the end of the text leaves an empty last pair, so it too makes the metadata
    // invalid.
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
    if (key == "type") {
      m.type = value;
    } else if (key == "loc") {
      m.loc = value;
    } else if (key == "id") {
      m.id = value;
    } else if (key == "mime") {
      m.mime = value;
    } else if (key == "pw") {
      m.pw = value;
    } else if (key == "name") {
      m.name = value;
    }
    if (end == std::string_view::npos) return m;
    text.remove_prefix(end + 1);
  }
}

std::optional<Op> kc_op(std::string_view type) {
  for (size_t i = 0; i < std::size(kc_op_names); ++i) {
    if (type == kc_op_names[i]) return static_cast<Op>(i);
  }
  return std::nullopt;
}

// The identifier's letters, digits and "+-._", at most 512 of them.
std::string kc_filter_id(std::string_view id) {
  std::string out;
  for (char c : id) {
    // The limit counts the characters kept, not those read. The identifier is echoed unencoded in
    // replies, where a ':' or ';' or a control byte would break the fields apart.
    if (out.size() == kc_max_id) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
        c == '.' || c == '_') {
      out += c;
    }
  }
  return out;
}

bool kc_base64_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Padded standard base64 (a length that is a multiple of 4) into bytes; none when invalid.
std::optional<std::string> kc_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Sized for the longest possible result, then cut to the count the decoder returns.
  std::string out(osc::encoding::base64_max_length(text), '\0');
  const std::optional<size_t> n = osc::encoding::base64_decode_exact(text, reinterpret_cast<uint8_t*>(out.data()));
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

enum class DecodeError : uint8_t { overflow, invalid };

// A metadata value: base64 of UTF-8 text of at most `max` bytes. Too long a value fails
// before anything is decoded.
Expected<std::string, DecodeError> kc_decode_value(std::string_view value, size_t max) {
  // For 256 bytes the limit is (256 + 2) / 3 * 4 = 344 characters. Those can still hold 258 bytes,
  // which is why the decoded size is tested again below.
  if (value.size() > (max + 2) / 3 * 4) return Unexpected(DecodeError::overflow);
  std::optional<std::string> bytes = kc_base64(value);
  if (!bytes || !stream::detail::valid_utf8(*bytes)) return Unexpected(DecodeError::invalid);
  if (bytes->size() > max) return Unexpected(DecodeError::overflow);
  return std::move(*bytes);
}

bool kc_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Words separated by blanks.
std::vector<std::string_view> kc_words(std::string_view text) {
  // The words are views into `text`, so the caller must keep the decoded string alive while it
  // uses them.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && kc_space(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !kc_space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

void kc_add_base64(ReplyBuffer& r, std::string_view bytes) {
  // When the buffer can't grow, nothing is written here; the senders test `failed()` before
  // anything goes out.
  if (char* out = r.extend(simd::base64_encoded_length(bytes.size()))) {
    simd::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  }
}

// One reply message.
struct KcResponse {
  Op op = Op::read;
  Status status = Status::ok;
  std::string_view id;
  std::string_view mime;
  std::string_view pw;
  std::string_view payload;
  bool primary = false;
  bool bel = false;

  // Empty fields are left out. Data "hi" of type text/plain for id "a" becomes
  // "type=read:status=DATA:id=a:mime=dGV4dC9wbGFpbg==;aGk=" after the 5522 prefix.
  void encode(ReplyBuffer& r) const {
    r.add("\x1b]5522;type=");
    r.add(kc_op_names[static_cast<size_t>(op)]);
    r.add(":status=");
    r.add(kc_status_names[static_cast<size_t>(status)]);
    if (primary) r.add(":loc=primary");
    if (!id.empty()) {
      r.add(":id=");
      r.add(id);
    }
    if (!mime.empty()) {
      r.add(":mime=");
      kc_add_base64(r, mime);
    }
    if (!pw.empty()) {
      r.add(":pw=");
      kc_add_base64(r, pw);
    }
    if (!payload.empty()) {
      r.add(';');
      kc_add_base64(r, payload);
    }
    // The reply ends the way the request did, with BEL or with ST.
    r.add(bel ? "\x07" : "\x1b\\");
  }
};

void kc_respond(Handler& h, const KcResponse& response) {
  if (!h.effects.writePty) return;
  ReplyBuffer r;
  response.encode(r);
  if (r.failed()) return kc_log("error handling kitty clipboard err=error.OutOfMemory");
  r.send(h);
}

Status kc_read_status(ClipboardReadReply::Result result) {
  switch (result) {
    case ClipboardReadReply::Result::data: return Status::ok;
    case ClipboardReadReply::Result::denied: return Status::eperm;
    case ClipboardReadReply::Result::busy: return Status::ebusy;
    case ClipboardReadReply::Result::io_error: return Status::eio;
    // `unsupported` leaves the switch and shares the ENOSYS below with a value outside the
    // enumeration.
    case ClipboardReadReply::Result::unsupported: break;
  }
  return Status::enosys;
}

Status kc_write_status(ClipboardWriteReply::Result result) {
  switch (result) {
    case ClipboardWriteReply::Result::done: return Status::done;
    case ClipboardWriteReply::Result::denied: return Status::eperm;
    case ClipboardWriteReply::Result::busy: return Status::ebusy;
    case ClipboardWriteReply::Result::invalid: return Status::einval;
    case ClipboardWriteReply::Result::io_error: return Status::eio;
    case ClipboardWriteReply::Result::unsupported: break;
  }
  return Status::enosys;
}

// A read while the host's callback runs; the host answers through `reply`, once.
struct KcReadState {
  // The state sits on the stack of `KcCommand::read` and its views point into that command, so
  // `reply_context` is dead once the effect returns.
  Handler& handler;
  std::string_view id;
  std::string_view pw;  // the password in force, or empty
  std::span<const std::string_view> types;
  bool primary = false;
  bool list_types = false;
  bool bel = false;
  bool replied = false;

  static void reply(void* context, const ClipboardReadReply& answer) {
    auto& state = *static_cast<KcReadState*>(context);
    if (state.replied) return kc_log("clipboard read replied more than once, ignoring");
    state.replied = true;
    const Status status = kc_read_status(answer.result);
    // Any result but data is answered with this one message, and a `remember` that came with it is
    // not looked at.
    if (status != Status::ok) return kc_respond(state.handler, {Op::read, status, state.id, {}, {}, {}, false, state.bel});
    try {
      // The permission is stored before the test for `writePty`, so it is kept even when nobody
      // takes the reply. Failing to store it does not stop the data from being sent.
      if (answer.remember && !state.pw.empty()) state.handler.kitty_clipboard.grant(state.pw, true);
    } catch (const std::bad_alloc&) {
      kc_log("error recording clipboard grant err=error.OutOfMemory");
    }
    if (!state.handler.effects.writePty) return;
    // For each requested type the first item of that type, in the order asked for.
    std::array<const ClipboardItem*, kc_max_read_types> entries{};
    size_t entry_count = 0;
    for (std::string_view type : state.types) {
      // A type with no item is passed over without a message, and a type asked for twice is sent
      // twice. At most one entry is added per requested type, so the array can't overflow.
      for (const ClipboardItem& item : answer.items) {
        if (item.mime == type) {
          entries[entry_count++] = &item;
          break;
        }
      }
    }
    // The whole answer is built in one buffer before any of it is sent. If memory runs out, the
    // program gets a single EIO and not a start without its DONE.
    ReplyBuffer r;
    state.encode(r, answer.mime_types, std::span(entries.data(), entry_count));
    if (r.failed()) {
      kc_log("error replying to clipboard read err=error.OutOfMemory");
      return kc_respond(state.handler, {Op::read, Status::eio, state.id, {}, {}, {}, false, state.bel});
    }
    r.send(state.handler);
  }

  void encode(ReplyBuffer& r, std::span<const std::string_view> offered, std::span<const ClipboardItem* const> entries) {
    // The order on the wire is OK, the list of types if asked for, the data item by item, then
    // DONE. Only the opening message names the primary location.
    KcResponse{Op::read, Status::ok, id, {}, {}, {}, primary, bel}.encode(r);
    if (list_types) {
      std::string list;
      for (std::string_view type : offered) {
        // Counts the separating blank too. With 4090 bytes listed, a type of 5 bytes would need
        // 4096, over the 4095 allowed, so the list ends before it and no type is cut in half.
        const size_t needed = list.size() + (list.empty() ? 0 : 1) + type.size();
        if (needed > kc_max_list) break;
        if (!list.empty()) list += ' ';
        list += type;
      }
      // With nothing on offer the list stays empty, and its DATA message goes out without a
      // payload.
      if (!offered.empty()) list += '\n';
      KcResponse{Op::read, Status::data, id, ".", {}, list, false, bel}.encode(r);
    }
    for (const ClipboardItem* item : entries) {
      // An item of 10000 bytes goes out as 4096, 4096 and 1808. An item without bytes sends no
      // DATA message.
      for (size_t at = 0; at < item->data.size(); at += kc_chunk) {
        KcResponse{Op::read, Status::data, id, item->mime, {}, item->data.substr(at, kc_chunk), false, bel}.encode(r);
      }
    }
    KcResponse{Op::read, Status::done, id, {}, {}, {}, false, bel}.encode(r);
  }
};

// The commit of a write while the host's callback runs.
struct KcWriteState {
  Handler& handler;
  std::string_view pw;  // the password in force, or empty
  // What the program is told when the host returns without replying. `reply` merely records the
  // outcome; `commit` sends it after the effect has returned.
  Status status = Status::eperm;
  bool replied = false;

  static void reply(void* context, const ClipboardWriteReply& answer) {
    auto& state = *static_cast<KcWriteState*>(context);
    if (state.replied) return kc_log("clipboard write replied more than once, ignoring");
    state.replied = true;
    state.status = kc_write_status(answer.result);
    // A permission is remembered for a write that succeeded and had a password in force.
    if (state.status != Status::done || !answer.remember || state.pw.empty()) return;
    try {
      state.handler.kitty_clipboard.grant(state.pw, false);
    } catch (const std::bad_alloc&) {
      kc_log("error recording clipboard grant err=error.OutOfMemory");
    }
  }
};

// The protocol's work for one command; `Handler::kitty_clipboard_command` adds the memory failures.
class KcCommand {
 public:
  KcCommand(Handler& h, const osc::Command& c) : h_(h), clip_(h.kitty_clipboard), payload_(c.kitty.payload), bel_(c.terminated_by_bel) {}

  // The operation, once the command got that far.
  std::optional<Op> op;
  // A pending write is taking this command's data, aliases or commit: a memory failure now
  // finishes the write, while one before (reading the metadata) leaves it as it was.
  bool growing = false;

  void run(std::string_view metadata) {
    const std::optional<KcMetadata> m = kc_parse_metadata(metadata);
    // Without a readable type there is no operation to name in a reply, so the command is dropped
    // silently.
    if (!m || !m->type) return;
    op = kc_op(*m->type);
    if (!op) return;
    primary_ = m->loc == "primary";
    id_ = kc_filter_id(m->id);

    // A bad value ends the command; one for a write in progress ends the write too.
    auto bad_value = [&] {
      // A bad value in a read or in the start of a write is dropped without a reply, and a write
      // already in progress goes on untouched.
      if (clip_.pending && (*op == Op::wdata || *op == Op::walias)) finish(Status::einval);
    };
    auto mime = kc_decode_value(m->mime, kc_max_mime);
    if (!mime) return bad_value();
    auto pw = kc_decode_value(m->pw, kc_max_pw);
    // A password over 128 bytes counts as none, so the command goes on and the host sees no
    // password. One that is not valid base64 or UTF-8 ends the command.
    if (!pw && pw.error() != DecodeError::overflow) return bad_value();  // too long: no password
    auto name = kc_decode_value(m->name, kc_max_name);
    if (!name) return bad_value();
    mime_ = std::move(*mime);
    pw_ = pw ? std::move(*pw) : std::string();
    name_ = std::move(*name);

    switch (*op) {
      case Op::read: return read();
      case Op::write: return write();
      // A data command without a MIME type marks the end of the write; its payload is not read.
      case Op::wdata: return mime_.empty() ? commit() : wdata();
      case Op::walias: return walias();
    }
  }

  // Ends the write in progress with one reply.
  void finish(Status status) {
    // The reply borrows the id from the pending write, so it must be sent before the reset. There
    // must be a pending write when this is called.
    kc_respond(h_, {Op::write, status, clip_.pending->id, {}, {}, {}, false, bel_});
    clip_.pending.reset();
  }

 private:
  // A password counts only with a name.
  std::string_view pw_in_force(std::string_view pw, std::string_view name) const { return name.empty() ? std::string_view() : pw; }

  void read() {
    std::optional<std::string> text = kc_base64(payload_.value_or(""));
    // A payload that can't be read ends the request silently, before the host is looked at.
    if (!text || !stream::detail::valid_utf8(*text)) return;
    std::array<std::string_view, kc_max_read_types> types{};
    size_t type_count = 0;
    bool list_types = false;
    for (std::string_view word : kc_words(*text)) {
      // The "." takes none of the four type slots. Types after the fourth are ignored.
      if (word == ".") {
        list_types = true;
      } else if (type_count < types.size()) {
        types[type_count++] = word;
      }
    }
    if (!h_.effects.clipboardRead) return kc_respond(h_, {Op::read, Status::eperm, id_, {}, {}, {}, false, bel_});
    const std::string_view pw = pw_in_force(pw_, name_);
    bool granted = false;
    // A request for the list alone is never marked as granted, whatever the password allows.
    if (type_count > 0 && !pw.empty()) {
      if (const KittyClipboard::Grant* g = clip_.find_grant(pw)) granted = g->read;
    }
    KcReadState state{h_, id_, pw, std::span(types.data(), type_count), primary_, list_types, bel_};
    h_.effects.clipboardRead(h_, ClipboardReadRequest{.mime_types = state.types,
                                                      .name = name_,
                                                      .location = location(),
                                                      .list_types = list_types,
                                                      .granted = granted,
                                                      .has_password = !pw.empty(),
                                                      .reply_context = &state,
                                                      .reply = &KcReadState::reply});
    // No answer from the host counts as a refusal.
    if (!state.replied) kc_respond(h_, {Op::read, Status::eperm, id_, {}, {}, {}, false, bel_});
  }

  void write() {
    // A new write drops an unfinished one, and the program gets no reply for the old.
    clip_.pending.reset();
    // Refusing here leaves nothing pending, so the chunks that follow are ignored instead of each
    // drawing its own error.
    if (!h_.effects.clipboardWrite) return kc_respond(h_, {Op::write, Status::enosys, id_, {}, {}, {}, false, bel_});
    KittyClipboard::PendingWrite w;
    w.id = id_;
    w.pw = pw_;
    w.name = name_;
    // The budget is copied, so changing the setting later does not affect a write already begun.
    w.budget = clip_.budget;
    w.location = location();
    // The write becomes pending once all its fields are copied, so running out of memory above
    // leaves none half made. A successful start sends no reply; the program hears at the commit or
    // at the first failure.
    clip_.pending = std::move(w);
  }

  void wdata() {
    // Data with no write in progress is ignored. That covers the chunks still arriving after a
    // failure, so a failed write is answered once.
    if (!clip_.pending) return;
    growing = true;
    KittyClipboard::PendingWrite& w = *clip_.pending;
    if (!w.current || w.entries[*w.current].mime != mime_) {
      // When closing fails, `finish` has already destroyed the pending write and `w` refers to
      // nothing, so the method must return at once.
      if (w.current && !close_current()) return;
      auto same = std::find_if(w.entries.begin(), w.entries.end(), [&](const auto& e) { return e.mime == mime_; });
      if (same != w.entries.end()) {
        // Back to a type written before: only what comes now belongs to it.
        same->offset = w.data.size();
        // The bytes of the earlier run stay in `data` unused and still count against the budget.
        same->length = 0;
        w.current = static_cast<size_t>(same - w.entries.begin());
      } else if (w.entries.size() == KittyClipboard::max_entries) {
        kc_log("clipboard write has too many MIME types, ignoring mime=", mime_);
        // With no current entry, further chunks of the refused type come back here and are dropped
        // too, while the write itself goes on with the types it has.
        w.current.reset();
        return;
      } else {
        // The length stays 0 until `close_current` sets it. One entry receives bytes at a time, so
        // each lies in one piece in `data`.
        w.entries.push_back({mime_, w.data.size(), 0});
        w.current = w.entries.size() - 1;
      }
    }
    const size_t before = w.data.size();
    if (!decode_chunk(w, payload_.value_or(""))) return finish(Status::einval);
    // Taking the smaller value keeps the subtraction from wrapping below zero. With a budget of
    // 100 and 90 bytes held, 10 are left, so a chunk of 15 ends the write with EFBIG.
    if (w.data.size() - before > w.budget - std::min<uint64_t>(w.budget, before)) return finish(Status::efbig);
  }

  void walias() {
    if (!clip_.pending) return;
    growing = true;
    KittyClipboard::PendingWrite& w = *clip_.pending;
    if (mime_.empty()) return finish(Status::einval);
    std::optional<std::string> text = kc_base64(payload_.value_or(""));
    if (!text || !stream::detail::valid_utf8(*text)) return finish(Status::einval);
    for (std::string_view word : kc_words(*text)) {
      // A name over 256 bytes is skipped, and the other names in the command still count.
      if (word.size() > kc_max_mime) continue;
      auto same = std::find_if(w.aliases.begin(), w.aliases.end(), [&](const auto& a) { return a.name == word; });
      if (same != w.aliases.end()) {
        // An alias given again takes the newest target. This works even when the list is full, as
        // no entry is added.
        same->target = mime_;
      } else if (w.aliases.size() == KittyClipboard::max_entries) {
        kc_log("clipboard write has too many aliases, ignoring");
      } else {
        w.aliases.push_back({std::string(word), mime_});
      }
    }
  }

  void commit() {
    if (!clip_.pending) return;
    growing = true;
    KittyClipboard::PendingWrite& w = *clip_.pending;
    if (w.current && !close_current()) return;
    std::vector<ClipboardItem> items;
    // `data` takes no more bytes after this point, so the views taken of it hold until `finish`
    // drops the write.
    for (const auto& e : w.entries) items.push_back({e.mime, std::string_view(w.data).substr(e.offset, e.length)});
    // Aliases may point at received data but not at other aliases, so the search for a target
    // stops here. If "a" names "b" and "b" is itself just an alias, "a" is dropped.
    const size_t data_items = items.size();
    for (const auto& a : w.aliases) {
      auto target = std::find_if(items.begin(), items.begin() + static_cast<ptrdiff_t>(data_items),
                                 [&](const ClipboardItem& i) { return i.mime == a.target; });
      if (target == items.begin() + static_cast<ptrdiff_t>(data_items)) continue;  // no data: dropped
      // Copied out first, because the `push_back` below may move the items and leave `target`
      // dangling.
      const std::string_view data = target->data;
      auto named = std::find_if(items.begin(), items.end(), [&](const ClipboardItem& i) { return i.mime == a.name; });
      if (named != items.end()) {
        // An alias named like an existing item replaces that item's data, and a later alias
        // pointing at that item gets the replaced data. The order of the aliases therefore
        // matters.
        named->data = data;
      } else {
        items.push_back({a.name, data});
      }
    }
    // Tested again, since the embedder may have emptied the slot after the write began.
    if (!h_.effects.clipboardWrite) return finish(Status::enosys);
    const std::string_view pw = pw_in_force(w.pw, w.name);
    bool granted = false;
    if (!pw.empty()) {
      if (const KittyClipboard::Grant* g = clip_.find_grant(pw)) granted = g->write;
    }
    KcWriteState state{h_, pw};
    h_.effects.clipboardWrite(h_, ClipboardWriteRequest{.items = items,
                                                        .name = w.name,
                                                        .location = w.location,
                                                        .granted = granted,
                                                        .has_password = !pw.empty(),
                                                        .reply_context = &state,
                                                        .reply = &KcWriteState::reply});
    finish(state.status);
  }

  // Ends the current entry; a base64 text cut in the middle of a quartet finishes the write.
  bool close_current() {
    KittyClipboard::PendingWrite& w = *clip_.pending;
    if (w.carry_len != 0) {
      finish(Status::einval);
      return false;
    }
    KittyClipboard::PendingWrite::Entry& e = w.entries[*w.current];
    // `data` grew for this entry alone since its offset was set, so everything from there on is
    // its content.
    e.length = w.data.size() - e.offset;
    w.current.reset();
    return true;
  }

  // Appends a chunk's bytes, carrying up to three characters to the next chunk. False when
  // the chunk is not a valid continuation of the base64 text.
  static bool decode_chunk(KittyClipboard::PendingWrite& w, std::string_view chunk) {
    // Room for the most this chunk can add: 2 carried characters and 6 new ones make two quartets,
    // 6 bytes.
    w.data.reserve(w.data.size() + (w.carry_len + chunk.size()) / 4 * 3);
    size_t i = 0;
    if (w.carry_len != 0) {
      char quartet[4] = {w.carry[0], w.carry[1], w.carry[2], 0};
      size_t n = w.carry_len;
      while (n < 4 && i < chunk.size()) {
        const char c = chunk[i++];
        // Padding can stand in the third or fourth place of a quartet. A letter after a '=' passes
        // here and is left to the decoder to refuse.
        if (!kc_base64_letter(c) && !(c == '=' && n >= 2)) return false;
        quartet[n++] = c;
      }
      // The chunk was too short to fill the quartet: "aG" carried and "k" received leave "aGk"
      // waiting. A following "=" completes "aGk=", which decodes to "hi".
      if (n < 4) {
        std::copy_n(quartet, n, w.carry);
        w.carry_len = static_cast<uint8_t>(n);
        return true;
      }
      std::optional<std::string> bytes = kc_base64(std::string_view(quartet, 4));
      if (!bytes) return false;
      if (quartet[3] == '=' && i < chunk.size()) return false;  // nothing after the padding
      w.data += *bytes;
      w.carry_len = 0;
    }
    const std::string_view rest = chunk.substr(i);
    // Of 10 characters left, 8 are decoded now and 2 are carried.
    const size_t whole = rest.size() / 4 * 4;
    if (whole > 0) {
      const std::string_view quartets = rest.substr(0, whole);
      const size_t at = w.data.size();
      w.data.resize(at + osc::encoding::base64_max_length(quartets));
      const std::optional<size_t> n =
          osc::encoding::base64_decode_exact(quartets, reinterpret_cast<uint8_t*>(w.data.data() + at));
      // `data` keeps its enlarged size here, which does no harm because the caller ends the write
      // on false.
      if (!n) return false;
      w.data.resize(at + *n);
      // Padding must end its chunk. The next chunk may start afresh, so a program can pad each
      // chunk separately.
      if (quartets.back() == '=' && whole < rest.size()) return false;
    }
    const std::string_view left = rest.substr(whole);
    for (size_t k = 0; k < left.size(); ++k) {
      // At most three characters are left, and a '=' is possible as the third, as in "aG=" waiting
      // for its second '='.
      if (!kc_base64_letter(left[k]) && !(left[k] == '=' && k == 2)) return false;
      w.carry[k] = left[k];
    }
    w.carry_len = static_cast<uint8_t>(left.size());
    return true;
  }

  clipboard::Location location() const { return primary_ ? clipboard::Location::primary : clipboard::Location::standard; }

  Handler& h_;
  KittyClipboard& clip_;
  std::optional<std::string_view> payload_;
  bool bel_ = false;
  bool primary_ = false;
  std::string id_, mime_, pw_, name_;
};

}  // namespace

void KittyClipboard::grant(std::string_view key, bool read) {
  if (key.empty() || key.size() > kc_max_pw) return;
  auto same = std::find_if(grants.begin(), grants.end(), [&](const Grant& g) { return g.key == key; });
  if (same == grants.end()) {
    // The list is ordered by first grant, so a full one loses its oldest password. Granting a
    // known password again does not move it to the end.
    if (grants.size() == max_grants) grants.erase(grants.begin());
    // Both permissions start out false and the last line turns on one. A password already known
    // keeps the other permission it had.
    grants.push_back({std::string(key), false, false});
    same = grants.end() - 1;
  }
  (read ? same->read : same->write) = true;
}

const KittyClipboard::Grant* KittyClipboard::find_grant(std::string_view key) const {
  // The pointer returned leads into `grants`, so it is good until the list next changes.
  auto same = std::find_if(grants.begin(), grants.end(), [&](const Grant& g) { return g.key == key; });
  return same == grants.end() ? nullptr : &*same;
}

void Handler::kitty_clipboard_command(const osc::Command& command) {
  // Made outside the `try`, so that the handler below can still read how far the command got.
  KcCommand c(*this, command);
  try {
    c.run(command.kitty.metadata);
  } catch (const std::bad_alloc&) {
    kc_log("error handling kitty clipboard err=error.OutOfMemory");
    // A write that was growing ends with an answer; anything else ends quietly.
    if (kitty_clipboard.pending && c.growing) {
      c.finish(Status::eio);
    } else if (c.op == Op::write) {
      // A start that failed still replaces the write before it. Otherwise the chunks meant for the
      // new write would be added to the old one.
      kitty_clipboard.pending.reset();
    }
  }
}

}  // namespace terminal::stream_terminal
