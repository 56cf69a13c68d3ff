// The clipboard adapters: a request of the handler becomes a C request record whose reply
// function maps the caller's answer back. The record and its reply state live on this stack
// frame, so the caller must answer before its callback returns; a second answer is logged and
// dropped here, and what no answer means is up to the side that made the request.
#include <cstring>
#include <new>

#include "terminal/c/sys.h"
#include "terminal/c/terminal.h"

namespace terminal::c {
namespace {

namespace st = stream_terminal;
using WriteResult = st::ClipboardWriteReply::Result;
using ReadResult = st::ClipboardReadReply::Result;

constexpr uint8_t clipboard_align_log2 = 3;

// Converted records: `inline_size` bytes on the stack, or a block of the terminal's allocator
// when they need more. Empty when the block could not be had.
template <size_t inline_size>
class ClipboardScratch {
 public:
  ClipboardScratch(const lib::Allocator& alloc, size_t count, size_t record_size) : alloc_(alloc) {
    if (count > SIZE_MAX / record_size) return;
    len_ = count * record_size;
    data_ = len_ <= inline_size ? inline_ : alloc_.alloc(len_, clipboard_align_log2);
  }
  ClipboardScratch(const ClipboardScratch&) = delete;
  ClipboardScratch& operator=(const ClipboardScratch&) = delete;
  ~ClipboardScratch() {
    if (data_ != inline_) alloc_.free(data_, len_, clipboard_align_log2);
  }

  explicit operator bool() const { return data_ != nullptr; }
  void* data() const { return data_; }

 private:
  lib::Allocator alloc_;
  size_t len_ = 0;
  void* data_ = nullptr;
  alignas(16) unsigned char inline_[inline_size];
};

// A boolean of a caller's record: only its lowest bit counts.
bool clipboard_flag(const bool& field) {
  uint8_t byte;
  std::memcpy(&byte, &field, 1);
  return (byte & 1) != 0;
}

std::string_view clipboard_view(const dededoz_string& s) {
  if (!s.ptr || s.len == 0) return {};
  return {reinterpret_cast<const char*>(s.ptr), s.len};
}


WriteResult clipboard_write_result(uint32_t status) {
  switch (status) {
    case DEDEDOZ_CLIPBOARD_WRITE_DONE: return WriteResult::done;
    case DEDEDOZ_CLIPBOARD_WRITE_PERMISSION_DENIED: return WriteResult::denied;
    case DEDEDOZ_CLIPBOARD_WRITE_BUSY: return WriteResult::busy;
    case DEDEDOZ_CLIPBOARD_WRITE_INVALID: return WriteResult::invalid;
    case DEDEDOZ_CLIPBOARD_WRITE_IO_ERROR: return WriteResult::io_error;
    default: return WriteResult::unsupported;
  }
}

ReadResult clipboard_read_result(uint32_t status) {
  switch (status) {
    case DEDEDOZ_CLIPBOARD_READ_DATA: return ReadResult::data;
    case DEDEDOZ_CLIPBOARD_READ_PERMISSION_DENIED: return ReadResult::denied;
    case DEDEDOZ_CLIPBOARD_READ_BUSY: return ReadResult::busy;
    case DEDEDOZ_CLIPBOARD_READ_IO_ERROR: return ReadResult::io_error;
    default: return ReadResult::unsupported;
  }
}

void clipboard_answer_write(const st::ClipboardWriteRequest& request, WriteResult result) {
  if (request.reply) request.reply(request.reply_context, st::ClipboardWriteReply{result, false});
}

struct ClipboardWriteState {
  const st::ClipboardWriteRequest* request;
  bool replied = false;
};

struct ClipboardReadState {
  const st::ClipboardReadRequest* request;
  dededoz_terminal terminal;
  bool replied = false;
};

// The fields a write and a read request share.
template <class Record, class Request, class State, class Reply>
void clipboard_fill(Record& record, const Request& request, State& state, Reply reply) {
  record.size = sizeof(Record);
  record.location = static_cast<uint32_t>(request.location);
  record.name = c_string(request.name);
  record.granted = request.granted;
  record.has_password = request.has_password;
  record.reply_context = &state;
  record.reply = reply;
}

// The reply state behind a request the first time the caller answers it; null for a call
// without a request or answer, and (logged) for every answer after the first.
template <class State, class Request, class Reply>
State* clipboard_first_reply(const Request* request, const Reply* reply, const char* again) {
  if (!request || !reply || !request->reply_context) return nullptr;
  auto* state = static_cast<State*>(request->reply_context);
  if (state->replied) {
    sys::log(DEDEDOZ_LOG_WARN, "terminal_c", again);
    return nullptr;
  }
  state->replied = true;
  return state;
}

void clipboard_write_reply(const dededoz_clipboard_write* request, const dededoz_clipboard_write_reply* reply) {
  auto* state = clipboard_first_reply<ClipboardWriteState>(request, reply,
                                                           "clipboard write replied more than once, ignoring");
  if (!state) return;
  const st::ClipboardWriteRequest& origin = *state->request;
  if (origin.reply) {
    origin.reply(origin.reply_context,
                 st::ClipboardWriteReply{clipboard_write_result(reply->status), clipboard_flag(reply->remember)});
  }
}

void clipboard_read_reply(const dededoz_clipboard_read* request, const dededoz_clipboard_read_reply* reply) {
  auto* state = clipboard_first_reply<ClipboardReadState>(request, reply,
                                                          "clipboard read replied more than once, ignoring");
  if (!state) return;
  const st::ClipboardReadRequest& origin = *state->request;
  if (!origin.reply) return;
  st::ClipboardReadReply out;
  out.result = clipboard_read_result(reply->status);
  out.remember = clipboard_flag(reply->remember);
  if (out.result != ReadResult::data) return origin.reply(origin.reply_context, out);

  // The answer is copied into records of the handler's own kind, items first, then types.
  const size_t item_count = reply->items ? reply->item_count : 0;
  const size_t type_count = reply->mime_types ? reply->mime_type_count : 0;
  static_assert(sizeof(st::ClipboardItem) == 2 * sizeof(std::string_view) &&
                alignof(st::ClipboardItem) == alignof(std::string_view));
  const size_t records = item_count > (SIZE_MAX - type_count) / 2 ? SIZE_MAX : item_count * 2 + type_count;
  ClipboardScratch<256> scratch(state->terminal->alloc, records, sizeof(std::string_view));
  if (!scratch) {
    sys::log(DEDEDOZ_LOG_ERR, "terminal_c", "out of memory converting clipboard read reply");
    return;
  }
  auto* items = static_cast<st::ClipboardItem*>(scratch.data());
  for (size_t i = 0; i < item_count; ++i) {
    const std::string_view data = clipboard_view(reply->items[i].data);
    new (&items[i]) st::ClipboardItem{clipboard_view(reply->items[i].mime), data};
  }
  auto* types = reinterpret_cast<std::string_view*>(items + item_count);
  for (size_t i = 0; i < type_count; ++i) new (&types[i]) std::string_view(clipboard_view(reply->mime_types[i]));
  out.items = {items, item_count};
  out.mime_types = {types, type_count};
  origin.reply(origin.reply_context, out);
}

}  // namespace

void Effects::clipboardWriteTrampoline(Handler& h, const st::ClipboardWriteRequest& request) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.clipboard_write) return clipboard_answer_write(request, WriteResult::unsupported);
  // Four items fit on the stack; more come from the terminal's allocator.
  const size_t count = request.items.size();
  ClipboardScratch<4 * sizeof(dededoz_clipboard_item)> scratch(t->alloc, count, sizeof(dededoz_clipboard_item));
  if (!scratch) return clipboard_answer_write(request, WriteResult::io_error);
  auto* items = static_cast<dededoz_clipboard_item*>(scratch.data());
  for (size_t i = 0; i < count; ++i) {
    new (&items[i]) dededoz_clipboard_item{c_string(request.items[i].mime), c_string(request.items[i].data)};
  }

  ClipboardWriteState state{&request};
  dededoz_clipboard_write record{};
  clipboard_fill(record, request, state, clipboard_write_reply);
  record.items = items;
  record.item_count = count;
  t->callbacks.clipboard_write(t, t->user_data, &record);
}

void Effects::clipboardReadTrampoline(Handler& h, const st::ClipboardReadRequest& request) {
  dededoz_terminal t = handle_of(h);
  // Without the callback nobody answers; the side that asked knows what that means.
  if (!t->callbacks.clipboard_read) return;
  const size_t count = request.mime_types.size();
  ClipboardScratch<128> scratch(t->alloc, count, sizeof(dededoz_string));
  if (!scratch) {
    sys::log(DEDEDOZ_LOG_ERR, "terminal_c", "out of memory converting clipboard read request");
    return;
  }
  auto* types = static_cast<dededoz_string*>(scratch.data());
  for (size_t i = 0; i < count; ++i) new (&types[i]) dededoz_string(c_string(request.mime_types[i]));

  ClipboardReadState state{&request, t};
  dededoz_clipboard_read record{};
  clipboard_fill(record, request, state, clipboard_read_reply);
  record.mime_types = types;
  record.mime_type_count = count;
  record.list_types = request.list_types;
  t->callbacks.clipboard_read(t, t->user_data, &record);
}

}  // namespace terminal::c
