// The effect adapters of the C interface, driven through the handler's effect slots: the
// records the callbacks see for notifications, progress, prompts and program status, the
// clipboard requests with their replies (counts, statuses, missing and double replies, memory
// failures), unknown APC strings, continuation tracking and the handler settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dededoz/dededoz.h"
#include "terminal/c/terminal.h"
#include "tests/terminal/failing_allocator.h"

namespace {

namespace st = terminal::stream_terminal;

// Checks the C interface from both sides: tests call the handler's effect slots directly or feed
// bytes to the terminal, and look at what reaches the C callbacks. Host owns the handle and is its
// user data, so callbacks without captures find it through Host::of and record what they saw.
// WriteOrigin and ReadOrigin play the side that asked for the clipboard and collect the converted
// replies. TestAllocator and LogListener make allocations, refusals and log lines visible.
std::string text_of(const dededoz_string& s) {
  EXPECT_NE(s.ptr, nullptr);  // even an empty string carries a pointer
  return s.len == 0 ? std::string() : std::string(reinterpret_cast<const char*>(s.ptr), s.len);
}

// Lets the origins format the handler's string views with the same call that the callbacks use for
// C strings.
std::string text_of(std::string_view s) { return std::string(s); }

// An allocator table that counts its blocks and refuses every allocation while `refuse` is set.
struct TestAllocator {
  size_t live = 0;
  size_t allocations = 0;
  bool refuse = false;
  // The table carries the address of this object as its context, so the object must stay in place
  // while a terminal uses it.
  dededoz_allocator table{this, &vtable};

  static void* alloc(void* ctx, size_t len, uint8_t align, uintptr_t) {
    auto* self = static_cast<TestAllocator*>(ctx);
    if (self->refuse) return nullptr;
    void* p = nullptr;
    // `align` is an exponent: 4 means 1 << 4 = 16 bytes. posix_memalign accepts nothing below the
    // size of a pointer, so smaller alignments are raised to that. An empty request takes one
    // byte, so success does not depend on what a zero size returns.
    if (posix_memalign(&p, std::max<size_t>(size_t{1} << align, sizeof(void*)), len ? len : 1) != 0) return nullptr;
    ++self->live;
    ++self->allocations;
    return p;
  }
  // Resizing and remapping are turned down each time, so blocks come only from `alloc` and leave
  // only through `free`, which keeps `live` exact.
  static bool resize(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return false; }
  static void* remap(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return nullptr; }
  static void free(void* ctx, void* p, size_t, uint8_t, uintptr_t) {
    --static_cast<TestAllocator*>(ctx)->live;
    std::free(p);
  }
  static constexpr dededoz_allocator_vtable vtable{alloc, resize, remap, free};
};

// Log lines of the library, while a test listens.
std::vector<std::string>& logged() {
  // One list for the whole process, because the hook ignores its context argument and has no
  // object to write to. The listener clears it when it starts.
  static std::vector<std::string> lines;
  return lines;
}

// Listens for as long as it lives. The tests declare it before their Host, so it is destroyed
// after it and still hears what is logged while the terminal is freed.
struct LogListener {
  LogListener() {
    logged().clear();
    dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, reinterpret_cast<const void*>(&hook));
  }
  ~LogListener() { dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, nullptr); }
  static void hook(void*, uint32_t, const uint8_t* scope, size_t scope_len, const uint8_t* msg, size_t len) {
    logged().push_back(std::string(reinterpret_cast<const char*>(scope), scope_len) + ": " +
                       std::string(reinterpret_cast<const char*>(msg), len));
  }
};

// A handle whose callbacks record into it (it is their user data).
struct Host {
  dededoz_terminal t = nullptr;
  // A member of the host, so it is still there when the destructor's body frees the terminal and
  // then counts the blocks left.
  TestAllocator memory;
  std::vector<std::string> events;

  // What the clipboard callbacks do: how many times they reply, and with what.
  int replies = 1;
  // The size is filled in once here; tests change only the status and `remember`.
  dededoz_clipboard_write_reply write_reply{sizeof(dededoz_clipboard_write_reply), 0, false};
  dededoz_clipboard_read_reply read_reply{};
  // What the callbacks saw.
  std::vector<std::string> seen_items;
  std::vector<std::string> seen_types;
  // The records are copied as they are, pointers included. Numbers and flags can be read after the
  // callback, while item and type texts are copied into the vectors above during it.
  dededoz_clipboard_write seen_write{};
  dededoz_clipboard_read seen_read{};
  dededoz_program_status status{};
  std::vector<std::string> status_texts;
  dededoz_semantic_prompt prompt{};
  std::vector<std::string> prompt_texts;

  // The terminal draws on the counting allocator and gets this host as its user data, so a Host
  // must not move once it is built.
  Host() {
    EXPECT_EQ(dededoz_terminal_new(&memory.table, &t, 20, 5), DEDEDOZ_OK);
    set(DEDEDOZ_TERMINAL_OPT_USER_DATA, this);
  }
  ~Host() {
    dededoz_terminal_free(t);
    // Blocks still counted here were taken by the terminal and not given back, so each test that
    // uses a Host is also a leak check.
    EXPECT_EQ(memory.live, 0u);
  }

  static Host& of(void* user) { return *static_cast<Host*>(user); }
  // The option call takes its values as `const void*`, so function pointers and the user data
  // pointer are cast to that. Lambdas need the unary plus to become function pointers first. A
  // nullptr cannot be cast this way, so tests that clear an option call dededoz_terminal_set
  // themselves.
  template <class Fn>
  void set(dededoz_terminal_option option, Fn fn) {
    EXPECT_EQ(dededoz_terminal_set(t, option, reinterpret_cast<const void*>(fn)), DEDEDOZ_OK);
  }
  // Goes past the C interface to the handler, so that a test can fire one effect with exact values
  // instead of finding bytes that cause it.
  st::Handler& handler() { return t->handler(); }

  // Output as a program writes it, and what the terminal writes back.
  std::string pty;
  void write(std::string_view bytes) {
    dededoz_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void listen_pty() {
    set(DEDEDOZ_TERMINAL_OPT_WRITE_PTY, +[](dededoz_terminal, void* user, const uint8_t* bytes, size_t len) {
      of(user).pty.append(reinterpret_cast<const char*>(bytes), len);
    });
  }
  // Empties the buffer as it returns it, so each check sees only what was written since the one
  // before.
  std::string take_replies() { return std::exchange(pty, {}); }

  // Both callbacks answer before they return, `replies` times: 0 plays a host that stays silent, 2
  // one that answers twice. Items and types are appended, so a test that makes several requests
  // clears the lists in between.
  void listen_clipboard() {
    set(DEDEDOZ_TERMINAL_OPT_CLIPBOARD_WRITE, +[](dededoz_terminal, void* user, const dededoz_clipboard_write* w) {
      Host& h = of(user);
      h.seen_write = *w;
      for (size_t i = 0; i < w->item_count; ++i) {
        h.seen_items.push_back(text_of(w->items[i].mime) + "=" + text_of(w->items[i].data));
      }
      for (int i = 0; i < h.replies; ++i) w->reply(w, &h.write_reply);
    });
    set(DEDEDOZ_TERMINAL_OPT_CLIPBOARD_READ, +[](dededoz_terminal, void* user, const dededoz_clipboard_read* r) {
      Host& h = of(user);
      h.seen_read = *r;
      for (size_t i = 0; i < r->mime_type_count; ++i) h.seen_types.push_back(text_of(r->mime_types[i]));
      for (int i = 0; i < h.replies; ++i) r->reply(r, &h.read_reply);
    });
  }
};

// The handler's side of a clipboard request: what its reply function heard.
struct WriteOrigin {
  std::vector<st::ClipboardWriteReply> replies;
  // The request keeps the address of this origin and a span over the caller's items, so both have
  // to live until the effect returns.
  st::ClipboardWriteRequest request(std::span<const st::ClipboardItem> items) {
    st::ClipboardWriteRequest r;
    r.items = items;
    r.reply_context = this;
    r.reply = [](void* ctx, const st::ClipboardWriteReply& reply) {
      static_cast<WriteOrigin*>(ctx)->replies.push_back(reply);
    };
    return r;
  }
};

// Copies the texts out while the reply function runs, as the reply only lends views. `calls` is
// kept apart from `result`, which holds a value even before a reply has come.
struct ReadOrigin {
  int calls = 0;
  st::ClipboardReadReply::Result result{};
  std::vector<std::string> items;
  std::vector<std::string> types;
  bool remember = false;
  st::ClipboardReadRequest request(std::span<const std::string_view> types_wanted) {
    st::ClipboardReadRequest r;
    r.mime_types = types_wanted;
    r.reply_context = this;
    r.reply = [](void* ctx, const st::ClipboardReadReply& reply) {
      auto& self = *static_cast<ReadOrigin*>(ctx);
      ++self.calls;
      self.result = reply.result;
      self.remember = reply.remember;
      for (const st::ClipboardItem& item : reply.items) self.items.push_back(text_of(item.mime) + "=" + text_of(item.data));
      for (std::string_view type : reply.mime_types) self.types.push_back(std::string(type));
    };
    return r;
  }
};

// Borrows the text without copying it, so the literal or string behind it must outlive the record
// it is put in.
dededoz_string cstr(const char* s) { return dededoz_string{reinterpret_cast<const uint8_t*>(s), std::strlen(s)}; }

// A slot that is filled tells the handler that the host has the feature, so the optional ones must
// be empty until a callback is set and empty again after it is cleared. The clipboard probe in
// ProbeThenReadRoundTrip gets another answer once the callbacks are there.
TEST(CEffects, OptionalSlotsFollowTheirCallbacks) {
  Host h;
  st::Effects& e = h.handler().effects;
  EXPECT_TRUE(e.writePty && e.bell && e.renderHold && e.sizeQuery && e.semanticPrompt && e.xtversion);
  EXPECT_FALSE(e.programStatus || e.clipboardWrite || e.clipboardRead || e.dragAndDrop || h.handler().unknownSequence);
  h.set(DEDEDOZ_TERMINAL_OPT_PROGRAM_STATUS, +[](dededoz_terminal, void*, const dededoz_program_status*) {});
  h.set(DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE, +[](dededoz_terminal, void*, const dededoz_unknown_sequence*) {});
  h.listen_clipboard();
  EXPECT_TRUE(e.programStatus && e.clipboardWrite && e.clipboardRead && h.handler().unknownSequence);
  // A null value takes the callback away, and the slot has to go with it.
  for (auto option : {DEDEDOZ_TERMINAL_OPT_PROGRAM_STATUS, DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE,
                      DEDEDOZ_TERMINAL_OPT_CLIPBOARD_WRITE, DEDEDOZ_TERMINAL_OPT_CLIPBOARD_READ}) {
    EXPECT_EQ(dededoz_terminal_set(h.t, option, nullptr), DEDEDOZ_OK);
  }
  EXPECT_FALSE(e.programStatus || e.clipboardWrite || e.clipboardRead || h.handler().unknownSequence);
}

TEST(CEffects, NotificationProgressAndWorkingDirectory) {
  Host h;
  h.set(DEDEDOZ_TERMINAL_OPT_DESKTOP_NOTIFICATION,
        +[](dededoz_terminal, void* user, const dededoz_desktop_notification* n) {
          // C callers depend on this layout. With 64-bit pointers, the two strings of pointer and
          // length take 32 of the 40 bytes.
          EXPECT_EQ(n->size, 40u);
          Host::of(user).events.push_back("notify " + text_of(n->title) + "/" + text_of(n->body));
        });
  h.set(DEDEDOZ_TERMINAL_OPT_PROGRESS_REPORT, +[](dededoz_terminal, void* user, const dededoz_progress_report* r) {
    EXPECT_EQ(r->size, 16u);
    Host::of(user).events.push_back("progress " + std::to_string(r->state) + " " + std::to_string(r->progress));
  });
  h.set(DEDEDOZ_TERMINAL_OPT_PWD_CHANGED, +[](dededoz_terminal t, void* user) {
    // The callback is told only that the directory changed, so it asks the terminal for the new
    // one.
    dededoz_string pwd{};
    EXPECT_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_PWD, &pwd), DEDEDOZ_OK);
    Host::of(user).events.push_back("pwd " + text_of(pwd));
  });
  st::Handler& hd = h.handler();
  hd.effects.desktopNotification(hd, st::DesktopNotification{"build", ""});
  hd.effects.progressReport(hd, st::ProgressReport{1, 50});
  // A report without a percentage arrives as 255, which no percentage from 0 to 100 can be
  // mistaken for.
  hd.effects.progressReport(hd, st::ProgressReport{3, std::nullopt});
  // Setting the directory on the model raises no event of its own: the list below holds a single
  // "pwd", from the call that follows.
  ASSERT_TRUE(h.t->model->set_pwd("/tmp").has_value());
  hd.effects.pwdChanged(hd);
  EXPECT_EQ(h.events, (std::vector<std::string>{"notify build/", "progress 1 50", "progress 3 255", "pwd /tmp"}));
}

// An event as the handler raises it, followed by the fields the C record should show for it.
struct PromptCase {
  st::SemanticPromptEvent event;
  uint32_t event_code, prompt_kind;
  bool has_exit;
  int32_t exit_code;
  const char* command_line;
  const char* error;
};

// The adapter passes on only what belongs to the kind of event. The 7 given with input_start comes
// out as prompt kind 0, a command line is passed only with command_start, and an error only with
// command_end. An end without an exit code gives has_exit_code false and the code 0, which alone
// would look like success.
TEST(CEffects, SemanticPromptEvents) {
  using K = st::SemanticPromptEvent::Kind;
  const PromptCase cases[] = {
      {{"", "", K::prompt_start, 2, std::nullopt}, 1, 2, false, 0, "", ""},
      {{"", "", K::input_start, 7, std::nullopt}, 2, 0, false, 0, "", ""},
      {{"ls -la", "ignored", K::command_start, 0, std::nullopt}, 3, 0, false, 0, "ls -la", ""},
      {{"ignored", "boom", K::command_end, 0, -1}, 4, 0, true, -1, "", "boom"},
      {{"", "", K::command_end, 0, std::nullopt}, 4, 0, false, 0, "", ""},
  };
  Host h;
  h.set(DEDEDOZ_TERMINAL_OPT_SEMANTIC_PROMPT, +[](dededoz_terminal, void* user, const dededoz_semantic_prompt* p) {
    Host& self = Host::of(user);
    self.prompt = *p;
    // Assigned rather than appended, so each case sees only its own texts.
    self.prompt_texts = {text_of(p->command_line), text_of(p->error)};
  });
  for (const PromptCase& c : cases) {
    h.handler().effects.semanticPrompt(h.handler(), c.event);
    EXPECT_EQ(h.prompt.size, 56u);
    EXPECT_EQ(h.prompt.event, c.event_code);
    EXPECT_EQ(h.prompt.prompt_kind, c.prompt_kind);
    EXPECT_EQ(h.prompt.has_exit_code, c.has_exit);
    EXPECT_EQ(h.prompt.exit_code, c.exit_code);
    EXPECT_EQ(h.prompt_texts, (std::vector<std::string>{c.command_line, c.error})) << c.event_code;
  }
}

// A report and the record expected from it. Progress 255 stands for none, and a text that is
// missing or refused is expected as an empty string.
struct StatusCase {
  st::ProgramState state;
  const char* payload;
  uint32_t kind;
  uint8_t progress;
  const char* id;
  const char* app;
  const char* title;
  const char* message;
};

// The payload is a list of key=value fields separated by colons, with spaces around keys and
// values trimmed. Fields without a key or without "=" are skipped. Progress is kept for working
// and blocked but not for done, and a kind is kept only for blocked. A bad field does not stop the
// report: the callback still runs with the other fields.
TEST(CProgramStatus, FieldsFollowTheirRules) {
  using S = st::ProgramState;
  static const std::string long_title = std::string(200, 'x');
  // base64 of 200 'x': 66 whole quartets "eHh4" and "eHg=".
  std::string long_title_b64;
  for (int i = 0; i < 66; ++i) long_title_b64 += "eHh4";
  long_title_b64 += "eHg=";
  const std::string long_payload = "state=working:title=" + long_title_b64;
  // Repeated keys follow two rules. For "app=one:app=two:app=th!ree" the last value is not
  // acceptable and is passed over, so "two" stays. A title made of base64 characters that does not
  // decode still replaces the earlier one and leaves the title empty, while "!!!" is not base64 at
  // all and leaves "hi" standing. Missing padding is accepted, too much of it is not.
  const StatusCase cases[] = {
      {S::working, "state=working:progress=50:id=a/b:app=claude", 0, 50, "a/b", "claude", "", ""},
      {S::working, "progress=101", 0, 255, "", "", "", ""},
      {S::working, "progress= 0050 ", 0, 50, "", "", "", ""},
      {S::working, "progress=", 0, 255, "", "", "", ""},
      {S::working, "progress=5x", 0, 255, "", "", "", ""},
      {S::done, "progress=50", 0, 255, "", "", "", ""},
      {S::working, "kind=question", 0, 255, "", "", "", ""},
      {S::blocked, "kind=question:progress=7", 2, 7, "", "", "", ""},
      {S::blocked, "kind=permission", 1, 255, "", "", "", ""},
      {S::blocked, "kind=auth:kind=other", 0, 255, "", "", "", ""},
      {S::blocked, "kind=other:kind=auth", 3, 255, "", "", "", ""},
      {S::idle, "app=my/app", 0, 255, "", "", "", ""},
      {S::idle, "app=one:app=two:app=th!ree", 0, 255, "", "two", "", ""},
      {S::idle, "id=x:nokey:=y: id = z ", 0, 255, "z", "", "", ""},
      {S::idle, "title=aGVsbG8=:msg=d29ybGQ", 0, 255, "", "", "hello", "world"},
      {S::idle, "title=aGVsbG8==", 0, 255, "", "", "", ""},
      {S::idle, "title=QUJDR", 0, 255, "", "", "", ""},
      {S::idle, "title=YRti", 0, 255, "", "", "", ""},     // "a", ESC, "b": not safe to show
      {S::idle, "title=wo4", 0, 255, "", "", "", ""},      // U+008E, a C1 control
      {S::idle, "title=aGk=:title=QUJDR", 0, 255, "", "", "", ""},
      {S::idle, "title=aGk=:title=!!!", 0, 255, "", "", "hi", ""},
      {S::idle, "msg=w6k", 0, 255, "", "", "", "\xC3\xA9"},
      {S::clear, "", 0, 255, "", "", "", ""},
  };
  Host h;
  h.set(DEDEDOZ_TERMINAL_OPT_PROGRAM_STATUS, +[](dededoz_terminal, void* user, const dededoz_program_status* s) {
    Host& self = Host::of(user);
    self.status = *s;
    self.status_texts = {text_of(s->id), text_of(s->app), text_of(s->title), text_of(s->message)};
  });
  for (const StatusCase& c : cases) {
    h.handler().effects.programStatus(h.handler(), st::ProgramStatusReport{c.payload, c.state});
    EXPECT_EQ(h.status.size, 88u);
    // The state comes from the report's own field, not from the payload, and most payloads here do
    // not name one.
    EXPECT_EQ(h.status.state, static_cast<uint32_t>(c.state)) << c.payload;
    EXPECT_EQ(h.status.kind, c.kind) << c.payload;
    EXPECT_EQ(h.status.progress, c.progress) << c.payload;
    EXPECT_EQ(h.status_texts, (std::vector<std::string>{c.id, c.app, c.title, c.message})) << c.payload;
  }
  // A title is cut to 192 bytes.
  h.handler().effects.programStatus(h.handler(), st::ProgramStatusReport{long_payload, S::working});
  // The title decodes to 66 * 3 + 2 = 200 bytes, so the last 8 are dropped.
  EXPECT_EQ(h.status_texts[2], long_title.substr(0, 192));
}

// Clipboard writes --------------------------------------------------------------------------

TEST(CClipboard, WriteRequestReachesTheCallbackAndItsReplyComesBack) {
  // The whole trip happens inside one effect call: the request is converted to the C record, the
  // callback answers it, and the answer is converted back. That is why the origin can be checked
  // right after the call.
  Host h;
  h.listen_clipboard();
  const st::ClipboardItem items[] = {{"text/plain", "hi"}};
  WriteOrigin origin;
  st::ClipboardWriteRequest request = origin.request(items);
  request.location = st::ClipboardLocation::primary;
  request.name = "editor";
  request.granted = true;
  h.write_reply.status = 0;
  h.write_reply.remember = true;
  h.handler().effects.clipboardWrite(h.handler(), request);
  EXPECT_EQ(h.seen_write.size, 72u);
  EXPECT_EQ(h.seen_write.location, 2u);
  EXPECT_EQ(text_of(h.seen_write.name), "editor");
  EXPECT_TRUE(h.seen_write.granted);
  EXPECT_FALSE(h.seen_write.has_password);
  EXPECT_EQ(h.seen_items, (std::vector<std::string>{"text/plain=hi"}));
  ASSERT_EQ(origin.replies.size(), 1u);
  EXPECT_EQ(origin.replies[0].result, st::ClipboardWriteReply::Result::done);
  EXPECT_TRUE(origin.replies[0].remember);

  // No items asks to clear.
  h.seen_items.clear();
  h.handler().effects.clipboardWrite(h.handler(), origin.request({}));
  EXPECT_EQ(h.seen_write.item_count, 0u);
  // A new request starts from the default location 0; the 2 of the request before does not linger.
  EXPECT_EQ(h.seen_write.location, 0u);
}

// Freeing a terminal drops a write still collecting without answering the program, and
// releases the remembered permissions and the drop target (the leak checker sees the rest).
TEST(CClipboard, FreeingATerminalAbandonsItsPendingWrite) {
  Host h;
  h.listen_pty();
  h.listen_clipboard();
  h.write_reply.remember = true;
  const std::string who = "name=ZWRpdG9y:pw=c2VjcmV0";  // "editor", "secret"
  // This empty write is committed and answered with `remember` set, which leaves the one grant
  // counted below.
  h.write("\x1b]5522;type=write:id=w:" + who + "\x1b\\\x1b]5522;type=wdata\x1b\\");
  EXPECT_EQ(h.take_replies(), "\x1b]5522;type=write:status=DONE:id=w\x1b\\");
  // The second write gets data but no closing wdata, so it stays pending when the terminal is
  // freed.
  h.write("\x1b]5522;type=write:id=w\x1b\\\x1b]5522;type=wdata:mime=dGV4dC9wbGFpbg==;aGk=\x1b\\");
  h.write("\x1b]72;t=a:i=1;text/plain\x1b\\");
  EXPECT_TRUE(h.handler().kitty_clipboard.pending.has_value());
  EXPECT_EQ(h.handler().kitty_clipboard.grants.size(), 1u);
  EXPECT_NE(h.t->model->drop, nullptr);
  EXPECT_EQ(h.take_replies(), "");
  dededoz_terminal_free(h.t);
  // The handle is gone, so the host must not keep it for its destructor to free again. The
  // destructor still checks that no block is left.
  h.t = nullptr;
  EXPECT_EQ(h.take_replies(), "");
}

TEST(CClipboard, WriteStatusesMapBack) {
  using R = st::ClipboardWriteReply::Result;
  // Codes 0 to 5 each have their own result. A number outside the list, such as 9, counts as
  // unsupported, so a host's unknown status does not pass for success.
  const std::pair<uint32_t, R> cases[] = {{0, R::done},    {1, R::denied},  {2, R::unsupported}, {3, R::busy},
                                          {4, R::invalid}, {5, R::io_error}, {9, R::unsupported}};
  Host h;
  h.listen_clipboard();
  for (auto [status, want] : cases) {
    WriteOrigin origin;
    h.write_reply.status = status;
    h.handler().effects.clipboardWrite(h.handler(), origin.request({}));
    ASSERT_EQ(origin.replies.size(), 1u);
    EXPECT_EQ(origin.replies[0].result, want) << status;
  }
}

TEST(CClipboard, MissingAndDoubleWriteReplies) {
  LogListener log;
  Host h;
  h.listen_clipboard();
  WriteOrigin silent;
  // A callback that returns without replying leads to no answer from the adapter.
  h.replies = 0;
  h.handler().effects.clipboardWrite(h.handler(), silent.request({}));
  EXPECT_TRUE(silent.replies.empty());  // the side that asked decides what silence means

  WriteOrigin twice;
  h.replies = 2;
  h.write_reply.status = 1;
  h.handler().effects.clipboardWrite(h.handler(), twice.request({}));
  // The first reply counts. The second is dropped with a log line, as a second answer would reach
  // an origin that has already finished with the request.
  ASSERT_EQ(twice.replies.size(), 1u);
  EXPECT_EQ(twice.replies[0].result, st::ClipboardWriteReply::Result::denied);
  EXPECT_EQ(logged(), (std::vector<std::string>{"terminal_c: clipboard write replied more than once, ignoring"}));

  // Without a callback the request is answered as not supported at once.
  EXPECT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_CLIPBOARD_WRITE, nullptr), DEDEDOZ_OK);
  WriteOrigin unheard;
  // Called by name, because clearing the option also empties the slot and there would be nothing
  // to call through it.
  terminal::c::Effects::clipboardWriteTrampoline(h.handler(), unheard.request({}));
  ASSERT_EQ(unheard.replies.size(), 1u);
  EXPECT_EQ(unheard.replies[0].result, st::ClipboardWriteReply::Result::unsupported);
}

// Up to four items are converted without the allocator, so five are the smallest number that needs
// it. The third has empty data, for which text_of still expects a pointer.
TEST(CClipboard, MoreThanFourItemsComeFromTheTerminalsAllocator) {
  Host h;
  h.listen_clipboard();
  std::vector<std::string> data = {"a", "bb", "", "dddd", "eeeee"};
  std::vector<st::ClipboardItem> items;
  const char* mimes[] = {"text/plain", "text/html", "image/png", "a/b", "c/d"};
  // The items hold views into `data`, which is complete by now and does not grow again.
  for (size_t i = 0; i < data.size(); ++i) {
    items.push_back({mimes[i], data[i]});
  }

  WriteOrigin origin;
  const size_t before = h.memory.allocations;
  h.handler().effects.clipboardWrite(h.handler(), origin.request(items));
  // One block holds all the converted items, whatever their number.
  EXPECT_EQ(h.memory.allocations, before + 1);
  EXPECT_EQ(h.seen_items, (std::vector<std::string>{"text/plain=a", "text/html=bb", "image/png=", "a/b=dddd",
                                                    "c/d=eeeee"}));
  ASSERT_EQ(origin.replies.size(), 1u);

  // Without memory for them the request is answered with an input/output error, unheard.
  h.seen_items.clear();
  h.memory.refuse = true;
  WriteOrigin refused;
  h.handler().effects.clipboardWrite(h.handler(), refused.request(items));
  EXPECT_TRUE(h.seen_items.empty());
  // The origin is still answered when the conversion fails, although the host's callback never
  // ran.
  ASSERT_EQ(refused.replies.size(), 1u);
  EXPECT_EQ(refused.replies[0].result, st::ClipboardWriteReply::Result::io_error);
  // Four items need no memory.
  WriteOrigin four;
  // The allocator still refuses here, which shows that four items do without it.
  h.handler().effects.clipboardWrite(h.handler(), four.request(std::span(items).first(4)));
  EXPECT_EQ(h.seen_items.size(), 4u);
  h.memory.refuse = false;
}

// Clipboard reads ---------------------------------------------------------------------------

TEST(CClipboard, ReadRequestAndDataReply) {
  Host h;
  h.listen_clipboard();
  const std::string_view wanted[] = {"text/plain"};
  const dededoz_clipboard_item answer[] = {{cstr("text/plain"), cstr("copied")}, {cstr("text/html"), cstr("<b>")}};
  const dededoz_string offered[] = {cstr("text/plain"), cstr("text/html")};
  // Status 0 is the one that carries data. The two pairs after it are the items and the offered
  // types, each a pointer with its count.
  h.read_reply = dededoz_clipboard_read_reply{sizeof(dededoz_clipboard_read_reply), 0, answer, 2, offered, 2, true};
  ReadOrigin origin;
  st::ClipboardReadRequest request = origin.request(wanted);
  request.location = st::ClipboardLocation::selection;
  request.list_types = true;
  h.handler().effects.clipboardRead(h.handler(), request);
  EXPECT_EQ(h.seen_read.size, 80u);
  EXPECT_EQ(h.seen_read.location, 1u);
  EXPECT_TRUE(h.seen_read.list_types);
  EXPECT_EQ(h.seen_types, (std::vector<std::string>{"text/plain"}));
  EXPECT_EQ(origin.calls, 1);
  EXPECT_EQ(origin.result, st::ClipboardReadReply::Result::data);
  EXPECT_TRUE(origin.remember);
  EXPECT_EQ(origin.items, (std::vector<std::string>{"text/plain=copied", "text/html=<b>"}));
  EXPECT_EQ(origin.types, (std::vector<std::string>{"text/plain", "text/html"}));

  // Pointers the caller left out count as nothing.
  ReadOrigin empty;
  // The counts stay above zero, 3 items and 2 types, while the pointers are null. The adapter must
  // go by the pointer, or it would read through null.
  h.read_reply.items = nullptr;
  h.read_reply.item_count = 3;
  h.read_reply.mime_types = nullptr;
  h.handler().effects.clipboardRead(h.handler(), empty.request(wanted));
  EXPECT_EQ(empty.calls, 1);
  EXPECT_TRUE(empty.items.empty() && empty.types.empty());
}

TEST(CClipboard, ReadStatusesMapBack) {
  using R = st::ClipboardReadReply::Result;
  // Status 0 is left to the data test above. As with writes, an unknown number, here 7, becomes
  // unsupported.
  const std::pair<uint32_t, R> cases[] = {{1, R::denied}, {2, R::unsupported}, {3, R::busy}, {4, R::io_error},
                                          {7, R::unsupported}};
  Host h;
  h.listen_clipboard();
  for (auto [status, want] : cases) {
    ReadOrigin origin;
    // Starts from an empty reply, so that only the status differs between the cases.
    h.read_reply = dededoz_clipboard_read_reply{};
    h.read_reply.status = status;
    h.handler().effects.clipboardRead(h.handler(), origin.request({}));
    EXPECT_EQ(origin.calls, 1);
    EXPECT_EQ(origin.result, want) << status;
  }
}

TEST(CClipboard, MissingAndDoubleReadReplies) {
  LogListener log;
  Host h;
  h.listen_clipboard();
  ReadOrigin silent;
  h.replies = 0;
  h.handler().effects.clipboardRead(h.handler(), silent.request({}));
  EXPECT_EQ(silent.calls, 0);

  ReadOrigin twice;
  h.replies = 2;
  h.read_reply.status = 3;
  h.handler().effects.clipboardRead(h.handler(), twice.request({}));
  // As with writes, the first reply wins and the second is only logged.
  EXPECT_EQ(twice.calls, 1);
  EXPECT_EQ(twice.result, st::ClipboardReadReply::Result::busy);
  EXPECT_EQ(logged(), (std::vector<std::string>{"terminal_c: clipboard read replied more than once, ignoring"}));
}

TEST(CClipboard, ReadConversionsThatNeedMemory) {
  LogListener log;
  Host h;
  h.listen_clipboard();
  // Nine wanted types do not fit the request's stack storage; nine items do not fit the reply's.
  std::vector<std::string> names;
  // All the names are in place before views and C strings are taken from them. Growing the vector
  // later would move the short texts, which are stored inside the string objects.
  for (int i = 0; i < 9; ++i) names.push_back("type/" + std::to_string(i));
  std::vector<std::string_view> wanted(names.begin(), names.end());
  std::vector<dededoz_clipboard_item> answer;
  for (const std::string& n : names) answer.push_back({cstr(n.c_str()), cstr("x")});
  h.read_reply = dededoz_clipboard_read_reply{sizeof(dededoz_clipboard_read_reply), 0, answer.data(), answer.size(),
                                              nullptr, 0, false};

  ReadOrigin origin;
  h.handler().effects.clipboardRead(h.handler(), origin.request(wanted));
  EXPECT_EQ(h.seen_types.size(), 9u);
  EXPECT_EQ(origin.items.size(), 9u);
  EXPECT_EQ(origin.items[8], "type/8=x");
  EXPECT_TRUE(logged().empty());

  // Without memory for the request the callback is not called.
  h.seen_types.clear();
  h.memory.refuse = true;
  ReadOrigin unasked;
  h.handler().effects.clipboardRead(h.handler(), unasked.request(wanted));
  EXPECT_TRUE(h.seen_types.empty());
  // A write that cannot be converted is answered with io_error, but here the origin hears nothing
  // and only the log line tells why.
  EXPECT_EQ(unasked.calls, 0);
  EXPECT_EQ(logged(), (std::vector<std::string>{"terminal_c: out of memory converting clipboard read request"}));

  // Without memory for the reply nothing is answered.
  logged().clear();
  ReadOrigin unanswered;
  // One wanted type fits the stack storage, so the callback runs although the allocator still
  // refuses. Its nine items then need memory, and the failure comes on the way back.
  h.handler().effects.clipboardRead(h.handler(), unanswered.request(std::span(wanted).first(1)));
  EXPECT_EQ(h.seen_types.size(), 1u);
  EXPECT_EQ(unanswered.calls, 0);
  EXPECT_EQ(logged(), (std::vector<std::string>{"terminal_c: out of memory converting clipboard read reply"}));
  h.memory.refuse = false;
}

// The kitty clipboard protocol fed as output ------------------------------------------------

// A program probes for the protocol, then reads: the host's answer comes back through the
// callbacks and the pty.
TEST(CKittyClipboard, ProbeThenReadRoundTrip) {
  Host h;
  h.listen_pty();
  h.write("\x1b[?5522$p");
  // In a mode report 0 means not recognized and 2 means recognized but reset, so a program learns
  // from the answer whether the protocol is there.
  EXPECT_EQ(h.take_replies(), "\x1b[?5522;0$y");  // nobody reads the clipboard
  h.listen_clipboard();
  h.write("\x1b[?5522$p");
  EXPECT_EQ(h.take_replies(), "\x1b[?5522;2$y");

  const dededoz_clipboard_item answer[] = {{cstr("text/plain"), cstr("copied")}, {cstr("text/html"), cstr("<b>")}};
  const dededoz_string offered[] = {cstr("text/plain"), cstr("text/html")};
  h.read_reply = dededoz_clipboard_read_reply{sizeof(dededoz_clipboard_read_reply), 0, answer, 2, offered, 2, false};
  // "text/plain ." asks for the text and the list of types.
  h.write("\x1b]5522;type=read:id=r1;dGV4dC9wbGFpbiAu\x1b\\");
  EXPECT_EQ(h.seen_types, (std::vector<std::string>{"text/plain"}));
  EXPECT_TRUE(h.seen_read.list_types);
  // The answer is a sequence: OK, one DATA with the list of types, one DATA with the text, then
  // DONE. The host also handed over text/html, but the program did not ask for its data, so it
  // appears only in the list.
  EXPECT_EQ(h.take_replies(), "\x1b]5522;type=read:status=OK:id=r1\x1b\\"
                              "\x1b]5522;type=read:status=DATA:id=r1:mime=Lg==;dGV4dC9wbGFpbiB0ZXh0L2h0bWwK\x1b\\"
                              "\x1b]5522;type=read:status=DATA:id=r1:mime=dGV4dC9wbGFpbg==;Y29waWVk\x1b\\"
                              "\x1b]5522;type=read:status=DONE:id=r1\x1b\\");

  // A write of "hi" in two chunks, answered by the host.
  h.write("\x1b]5522;type=write:id=w1\x07\x1b]5522;type=wdata:mime=dGV4dC9wbGFpbg==;aG\x07");
  // The data is split inside a group of four base64 characters, "aG" and "k=", so neither chunk
  // decodes to the whole text and decoding has to carry over from one to the next.
  h.write("\x1b]5522;type=wdata:mime=dGV4dC9wbGFpbg==;k=\x07\x1b]5522;type=wdata\x07");
  EXPECT_EQ(h.seen_items, (std::vector<std::string>{"text/plain=hi"}));
  // The reply ends with BEL because the command did; commands ended with ESC and a backslash are
  // answered in kind.
  EXPECT_EQ(h.take_replies(), "\x1b]5522;type=write:status=DONE:id=w1\x07");
}

// The budget option bounds what one write may hold.
TEST(COptions, KittyClipboardBudget) {
  Host h;
  h.listen_pty();
  h.listen_clipboard();
  const uint64_t budget = 4;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_KITTY_CLIPBOARD_BUDGET, &budget), DEDEDOZ_OK);
  // Opens a write and the start of its data chunk, so each use only adds the encoded data and the
  // terminator.
  const std::string write = "\x1b]5522;type=write\x1b\\\x1b]5522;type=wdata:mime=dGV4dC9wbGFpbg==;";
  h.write(write + "YWJjZA==\x1b\\\x1b]5522;type=wdata\x1b\\");  // "abcd"
  EXPECT_EQ(h.take_replies(), "\x1b]5522;type=write:status=DONE\x1b\\");
  // One byte over the budget of 4. The error comes with the chunk itself, without waiting for the
  // closing wdata.
  h.write(write + "YWJjZGU=\x1b\\");  // "abcde"
  EXPECT_EQ(h.take_replies(), "\x1b]5522;type=write:status=EFBIG\x1b\\");
  // A null value brings back the default budget, under which the same five bytes pass.
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_KITTY_CLIPBOARD_BUDGET, nullptr), DEDEDOZ_OK);
  h.write(write + "YWJjZGU=\x1b\\\x1b]5522;type=wdata\x1b\\");
  EXPECT_EQ(h.take_replies(), "\x1b]5522;type=write:status=DONE\x1b\\");
}

// Unknown sequences, continuation and handler settings -------------------------------------

// APC strings fed as output: the ones no protocol claims reach the callback, cut to the
// capture limit; kitty graphics and glyph-protocol strings, cancelled strings and a bare
// prefix of the glyph protocol never do.
TEST(CEffects, UnknownApcStrings) {
  Host h;
  const uint64_t limit = 100;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_UNKNOWN_CAPTURE_BYTES, &limit), DEDEDOZ_OK);
  h.set(DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE, +[](dededoz_terminal, void* user, const dededoz_unknown_sequence* s) {
    // Each event reads as kind, truncated flag and data, so "0 1 ..." is an APC string that was
    // cut.
    Host::of(user).events.push_back(std::to_string(s->kind) + " " + std::to_string(s->value.apc.truncated) + " " +
                                    text_of(s->value.apc.data));
  });
  auto write = [&](std::string_view bytes) {
    dededoz_terminal_vt_write(h.t, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  struct Case {
    std::string input;
    std::vector<std::string> heard;
  };
  // 150 bytes against a limit of 100: the 60 "a" and the first 40 "b" are kept. The change of
  // letter shows that the beginning survives, not the end.
  const std::string long_body = std::string(60, 'a') + std::string(90, 'b');
  const Case cases[] = {
      {"\x1b_Xabc\x1b\\", {"0 0 Xabc"}},
      {"\x1b_Xabc\x9c", {"0 0 Xabc"}},
      {"\x1b_25a2;x\x1b\\", {"0 0 25a2;x"}},
      {"\x1b_2;\x1b\\", {"0 0 2;"}},
      {"\x1b_\x1b\\", {}},
      {"\x1b_" + long_body + "\x1b\\", {"0 1 " + long_body.substr(0, 100)}},
      {"\x1b_Gi=31,a=q;AAAA\x1b\\", {}},
      {"\x1b_25a1;s\x1b\\", {}},
      {"\x1b_25a\x1b\\", {}},
      {"\x1b_Xabc\x18", {}},
      {"\x1b_Xabc\x85", {}},
  };
  // How a string ends matters too. ESC with a backslash and the single byte 0x9c finish it and it
  // is reported, while 0x18 and 0x85 break it off and nothing is heard.
  for (const Case& c : cases) {
    h.events.clear();
    write(c.input);
    EXPECT_EQ(h.events, c.heard) << c.input;
  }
  // A string split across writes arrives whole.
  h.events.clear();
  write("\x1b_hel");
  write("lo");
  write("\x1b\\");
  EXPECT_EQ(h.events, (std::vector<std::string>{"0 0 hello"}));
  // Without the callback nothing is kept.
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE, nullptr), DEDEDOZ_OK);
  write("\x1b_Xabc");
  // Looked at while the string is still open, since the state after its end would not show whether
  // it was being captured.
  EXPECT_NE(h.handler().apc.kind, st::ApcState::Kind::unknown);
  // Closes the string, so that the terminal is not left in the middle of it.
  write("\x1b\\");
}

// Capturing needs both a callback and a limit. With either missing, the limit in force is 0, so
// nothing is stored for a host that does not listen. The same setting goes to two places, the OSC
// parser and the APC state.
TEST(CEffects, UnknownCaptureFollowsTheCallback) {
  Host h;
  const uint64_t limit = 50;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_UNKNOWN_CAPTURE_BYTES, &limit), DEDEDOZ_OK);
  auto kept = [&] { return h.t->stream.parser.osc.config().unknown_capture_limit; };
  EXPECT_EQ(kept(), 0u);
  EXPECT_EQ(h.handler().apc.unknown_limit, 0u);
  h.set(DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE, +[](dededoz_terminal, void*, const dededoz_unknown_sequence*) {});
  EXPECT_EQ(kept(), 50u);
  EXPECT_EQ(h.handler().apc.unknown_limit, 50u);
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_UNKNOWN_CAPTURE_BYTES, nullptr), DEDEDOZ_OK);
  EXPECT_EQ(kept(), 0u);
}

// The continuation holds the bytes of a sequence or character that the input has begun but not
// finished. An overflowed mark says that such bytes exist but could not be kept whole, which an
// empty tail alone would not tell.
TEST(CContinuation, TailFollowsTheInput) {
  Host h;
  const terminal::stream_continuation::Continuation& c = h.t->stream.continuation;
  auto write = [&](std::string_view bytes) {
    dededoz_terminal_vt_write(h.t, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  auto tail = [&] { return std::string(c.bytes().begin(), c.bytes().end()); };

  // Switched on inside a sequence: its beginning is lost.
  write("\x1b[");
  uint64_t max = 16;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_CONTINUATION_MAX_BYTES, &max), DEDEDOZ_OK);
  // The two bytes of the open sequence went by before tracking began, so the tail is marked as
  // incomplete instead of starting in the middle.
  EXPECT_TRUE(c.overflowed());
  write("m");
  EXPECT_FALSE(c.overflowed());
  EXPECT_EQ(tail(), "");

  // A sequence left open keeps its bytes, across writes.
  write("ab\x1b[3");
  // The plain "ab" is finished as soon as it is read; only the open sequence stays.
  EXPECT_EQ(tail(), "\x1b[3");
  write("1;");
  EXPECT_EQ(tail(), "\x1b[31;");
  write("1m");
  EXPECT_EQ(tail(), "");
  // So does a character left open.
  write("x\xE2\x82");
  // The first two of the three UTF-8 bytes of the euro sign.
  EXPECT_EQ(tail(), "\xE2\x82");
  write("\xAC");
  EXPECT_EQ(tail(), "");

  // An unfinished OSC of 20 bytes does not fit 16: the tail is empty and overflowed until a
  // write ends outside any sequence.
  write("\x1b]2;0123456789abcdef");
  EXPECT_EQ(tail(), "");
  EXPECT_TRUE(c.overflowed());
  write("more");
  EXPECT_TRUE(c.overflowed());
  // BEL ends the OSC, and the text after it leaves nothing open. The literal is in two parts
  // because "d" is a hexadecimal digit and would otherwise be read as part of the escape.
  write("\x07" "done");
  EXPECT_FALSE(c.overflowed());

  // A smaller maximum drops a longer tail.
  write("\x1b]2;abcdefgh");
  // These 12 bytes fit the maximum of 16 but not the 8 set next. The tail is then dropped whole,
  // as a part of it would be no usable beginning.
  EXPECT_EQ(tail(), "\x1b]2;abcdefgh");
  max = 8;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_CONTINUATION_MAX_BYTES, &max), DEDEDOZ_OK);
  EXPECT_EQ(tail(), "");
  EXPECT_TRUE(c.overflowed());
  // A null value switches tracking off, which clears the overflowed mark although the OSC is still
  // open.
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_CONTINUATION_MAX_BYTES, nullptr), DEDEDOZ_OK);
  EXPECT_FALSE(c.enabled());
  EXPECT_FALSE(c.overflowed());
}

TEST(COptions, ApcLimitsAndProtocolSwitches) {
  using Apc = st::ApcState;
  Host h;
  Apc& apc = h.handler().apc;
  const uint64_t small = 4096;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES, &small), DEDEDOZ_OK);
  // The general limit applies to both protocols until one of them gets its own.
  EXPECT_EQ(apc.kitty_limit_in_force(), 4096u);
  EXPECT_EQ(apc.glyph_limit_in_force(), 4096u);
  const uint64_t kitty = 1 << 20;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES_KITTY, &kitty), DEDEDOZ_OK);
  EXPECT_EQ(apc.kitty_limit_in_force(), kitty);
  EXPECT_EQ(apc.glyph_limit_in_force(), 4096u);
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES_KITTY, nullptr), DEDEDOZ_OK);
  // Clearing kitty's own limit leads to the built-in default and not back to the general 4096,
  // which the glyph protocol still follows.
  EXPECT_EQ(apc.kitty_limit_in_force(), Apc::default_kitty_limit);
  EXPECT_EQ(apc.glyph_limit_in_force(), 4096u);
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_APC_MAX_BYTES, nullptr), DEDEDOZ_OK);
  EXPECT_EQ(apc.kitty_limit_in_force(), Apc::default_kitty_limit);
  EXPECT_EQ(apc.glyph_limit_in_force(), Apc::default_glyph_limit);

  // Switching a protocol off drops its strings; it never hands them to the unknown capture.
  const uint64_t capture = 64;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_UNKNOWN_CAPTURE_BYTES, &capture), DEDEDOZ_OK);
  h.set(DEDEDOZ_TERMINAL_OPT_UNKNOWN_SEQUENCE, +[](dededoz_terminal, void* user, const dededoz_unknown_sequence* s) {
    Host::of(user).events.push_back(text_of(s->value.apc.data));
  });
  const bool off = false;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_GLYPH_PROTOCOL, &off), DEDEDOZ_OK);
  EXPECT_FALSE(apc.is_enabled(Apc::glyph));
  // Three strings in a row: one of the glyph protocol, now off, one of kitty graphics, and one
  // that no protocol claims. Only the last may reach the callback.
  const std::string_view strings = "\x1b_25a1;s\x1b\\\x1b_Ga=q,i=1;\x1b\\\x1b_25a2;s\x1b\\";
  dededoz_terminal_vt_write(h.t, reinterpret_cast<const uint8_t*>(strings.data()), strings.size());
  EXPECT_EQ(h.events, (std::vector<std::string>{"25a2;s"}));
  // A null value switches it off.
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_GLYPH_PROTOCOL, nullptr), DEDEDOZ_OK);
  EXPECT_FALSE(apc.is_enabled(Apc::glyph));
}

// Whether a resize fails before anything changed or part way, the render-hold callback hears
// the release exactly when synchronized output ended.
TEST(CResize, TheRenderHoldFollowsAFailedResize) {
  // Rewrapping this content to 10 columns takes a few page blocks: refusing the first, or a
  // later one, fails the resize before or after the width changed.
  for (int64_t allow : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(allow);
    Host h;
    terminal_test::FailingPages pages;
    // The model again, with pages that can run out.
    terminal::Terminal& model = *h.t->model;
    // The model is destroyed and built again at the same address, so what the handle holds about
    // its location stays valid. It has to be set up again before use.
    model.~Terminal();
    new (&model) terminal::Terminal();
    terminal::Terminal::Options options;
    options.cols = 200;
    options.rows = 5;
    options.page_alloc = pages.allocator();
    ASSERT_TRUE(model.setup(options).has_value());
    h.set(DEDEDOZ_TERMINAL_OPT_RENDER_HOLD, +[](dededoz_terminal, void* user, bool hold) {
      Host::of(user).events.push_back(hold ? "hold" : "release");
    });
    const std::string line = std::string(200, 'x');
    // Each full line of 200 cells becomes 20 rows at 10 columns, so the content needs new pages
    // when it is rewrapped.
    for (int i = 0; i < 4000; ++i) {
      dededoz_terminal_vt_write(h.t, reinterpret_cast<const uint8_t*>(line.data()), line.size());
    }
    // Switches synchronized output on, which is the "hold" in the lists below. The sequence is 8
    // bytes long, with ESC as one.
    dededoz_terminal_vt_write(h.t, reinterpret_cast<const uint8_t*>("\x1b[?2026h"), 8);
    // The number of page blocks still granted: 0 refuses the first one and -1 sets no bound. It is
    // set only now, so that filling the screen is not affected, and lifted right after the resize.
    pages.allow = allow;
    const dededoz_result r = dededoz_terminal_resize(h.t, 10, 5, 8, 16);
    pages.allow = -1;
    // The mode number goes in and the value comes back in the same record; the `true` here is only
    // a starting value.
    dededoz_mode_value mv{2026, true};
    ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_MODE, &mv), DEDEDOZ_OK);
    // How many blocks the resize needs is not fixed here, so both results are accepted. What must
    // hold is that the events agree with the mode.
    EXPECT_TRUE(r == DEDEDOZ_OK || r == DEDEDOZ_OUT_OF_MEMORY);
    // The expectation comes from the mode itself. If it is still on, a release would have the host
    // draw too early; if it is off, a missing release would leave the host holding.
    const std::vector<std::string> heard = mv.value ? std::vector<std::string>{"hold"}
                                                    : std::vector<std::string>{"hold", "release"};
    EXPECT_EQ(h.events, heard);
    if (r == DEDEDOZ_OK) {
      // A resize that succeeds ends synchronized output, so in that case the release must have
      // been heard.
      EXPECT_FALSE(mv.value);
    }
  }
}

}  // namespace
