// The commands about terminals: list, read, send to, wait on, kill, label and keep them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/cli/commands.h"
#include "core/cli/keys.h"
#include "core/cli/table.h"
#include "core/emulator.h"
#include "core/terminal.h"
#include "src/mods/app_dir.h"
#include "src/mrc/events.h"
#include "src/mrc/wire.h"

namespace mirvo_core::cli {

namespace {

namespace wire = mirvo_app::mrc::wire;

// Input goes to the server in frames of this size.
constexpr size_t terminals_input_chunk = size_t(64) << 10;
// After output, the screen is looked at again this much later (output comes in bursts).
constexpr int64_t terminals_output_settle_ms = 50;
// The event stream's credit, given back as it is read.
constexpr uint32_t terminals_event_credit = uint32_t(1) << 20;

void terminals_acknowledge(Client& client, uint32_t channel, size_t bytes) {
  // The count travels as four bytes, lowest first: 300 is sent as 2C 01 00 00. Shifting by hand
  // gives that order on any processor.
  const auto n = static_cast<uint32_t>(bytes);
  const char le[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                      static_cast<char>(n >> 24)};
  client.send(channel, static_cast<uint8_t>(wire::Kind::Acknowledgement), std::string_view(le, 4));
}

json::Value terminals_params(const std::string& address) {
  json::Value p = json::Value::object();
  p.set("terminal", address);
  return p;
}

// The result points into `records`, so it holds only while that vector is left unchanged. Null
// means the address is not listed, which terminals_wait takes as the terminal having ended.
const json::Value* terminals_find(const std::vector<json::Value>& records, const std::string& address) {
  for (const json::Value& r : records) {
    const json::Value* a = r.find("address");
    if (a && a->is_string() && *a->as_string() == address) return &r;
  }
  return nullptr;
}

std::string terminals_member(const json::Value& v, std::string_view name) {
  // A member that is missing or not a string reads as empty, so comparisons with a state such as
  // "live" simply fail.
  const json::Value* m = v.find(name);
  return m && m->is_string() ? *m->as_string() : std::string();
}

// The record as `wait` and friends print it: JSON, or a one-row table.
void terminals_print_record(const json::Value& record, bool as_json) {
  if (as_json) {
    print_json(record);
    return;
  }
  std::fputs(terminal_table({record}, wall_ms(), mirvo_app::mods::home_dir()).c_str(), stdout);
}

// The exit status of a program that ended: its exit code, 128 + the signal that ended it.
int terminals_exit_status(const json::Value& record) {
  const json::Value* code = record.find("exit_code");
  const json::Value* signal = record.find("signal");
  // An exit code takes precedence over a signal. Only its low eight bits are kept, as a process
  // can report no more: 256 becomes 0 and -1 becomes 255. Signal 15 gives 143; a record with
  // neither gives exit_failed.
  if (code && code->as_i64()) return static_cast<int>(*code->as_i64() & 0xFF);
  if (signal && signal->as_i64()) return 128 + static_cast<int>(*signal->as_i64());
  return exit_failed;
}

bool terminals_status_word(std::string_view word) {
  // These are the words --status accepts; all but "any-change" are compared with the state inside
  // the record's status.
  for (std::string_view w : {"working", "blocked", "done", "idle", "error", "any-change"})
    if (w == word) return true;
  return false;
}

// The replay that opens a joined channel, read whole (other channels' frames stay queued).
std::expected<std::string, CallError> terminals_replay(Client& client, const Joined& joined) {
  std::string replay;
  while (replay.size() < joined.replay_bytes) {
    // Frames that arrived earlier are already queued, so the queue is searched before waiting. The
    // iterator moves on only past other channels' frames, since erase returns the next one.
    for (auto it = client.frames.begin(); it != client.frames.end();) {
      if (it->channel != joined.channel) {
        ++it;
        continue;
      }
      // A close before the replay is complete means the rest will not come; going on would wait in
      // vain.
      if (it->kind == static_cast<uint8_t>(wire::Kind::Close)) return std::unexpected(CallError{"the terminal ended", "finished"});
      // Whole payloads are added, so the result can run past replay_bytes when live output shares
      // the queue or the last frame.
      replay += it->payload;
      it = client.frames.erase(it);
    }
    // The wait is limited, and running out of time is reported as a lost server just like a broken
    // connection.
    if (replay.size() < joined.replay_bytes && !client.wait({}, Client::answer_within_ms))
      return std::unexpected(CallError{"lost the mirvo-core server", ""});
  }
  return replay;
}

// A listing: the server's answer to `method` as JSON, or its array `member` as a table.
int terminals_listing(const std::vector<std::string>& args, size_t from, std::string_view command,
                      std::string_view method, std::string_view member,
                      std::string (*table)(const std::vector<json::Value>&)) {
  // Options start at `from` because the command's name may take one word or two, as in "machine
  // ls".
  auto options = parse(args, from, {"--json"}, {});
  if (!options) return usage(command, options.error());
  if (!options->words.empty()) return usage(command, "takes no words");
  const bool as_json = options->has("--json");
  auto client = connect(as_json);
  if (!client) return client.error();
  auto list = client->call(method, json::Value::object());
  if (!list) return fail(as_json, list.error());
  // JSON is the server's answer unchanged, with everything around the array `member` that the
  // table leaves out.
  if (as_json) {
    print_json(*list);
    return 0;
  }
  const json::Value* items = list->find(member);
  const std::vector<json::Value> none;
  // An answer without the array is shown as an empty list, which the table functions turn into
  // their "no ..." line.
  std::fputs(table(items && items->as_array() ? *items->as_array() : none).c_str(), stdout);
  return 0;
}

}  // namespace

std::expected<Joined, CallError> join(Client& client, const std::string& address, uint16_t cols, uint16_t rows,
                                      uint32_t history) {
  json::Value params = terminals_params(address);
  // Both sizes have to be nonzero; with either one zero, neither is sent and the view only
  // watches.
  if (cols > 0 && rows > 0) {
    params.set("cols", cols);
    params.set("rows", rows);
  }
  params.set("history", history);
  auto reply = client.call("terminal.attach", std::move(params));
  if (!reply) return std::unexpected(reply.error());
  Joined joined;
  const json::Value* channel = reply->find("channel");
  const json::Value* replay = reply->find("replay_bytes");
  // Without a channel there is nothing to read or send on, so this is an error, whereas a missing
  // replay length just counts as 0.
  if (!channel || !channel->as_u64()) return std::unexpected(CallError{"the server answered without a channel", "invalid"});
  joined.channel = static_cast<uint32_t>(*channel->as_u64());
  joined.replay_bytes = replay ? replay->as_u64().value_or(0) : 0;
  if (const json::Value* record = reply->find("terminal")) joined.record = *record;
  return joined;
}

int terminals_ls(const std::vector<std::string>& args) {
  // The lambda captures nothing, as it has to convert to a plain function pointer; the clock and
  // home folder are therefore read inside it.
  return terminals_listing(args, 2, "ls", "terminal.list", "terminals", [](const std::vector<json::Value>& records) {
    return terminal_table(records, wall_ms(), mirvo_app::mods::home_dir());
  });
}

int terminals_read(const std::vector<std::string>& args) {
  auto options = parse(args, 2, {"--json", "--vt"}, {"--lines"});
  if (!options) return usage("read", options.error());
  if (options->words.size() > 1) return usage("read", "takes one terminal");
  const std::optional<std::string> address = terminal_named(options->words, 0);
  if (!address) return usage("read", "say which terminal (or run it inside one)");
  // Without --lines no history is asked for. An empty optional here means the number was given but
  // could not be read.
  std::optional<uint64_t> lines = options->value("--lines") ? parse_count(*options->value("--lines")) : 0;
  if (!lines) return usage("read", "--lines takes a number of lines");
  const bool as_json = options->has("--json");
  auto client = connect(as_json);
  if (!client) return client.error();
  json::Value params = terminals_params(*address);
  params.set("history", static_cast<unsigned long long>(*lines));
  params.set("format", options->has("--vt") ? "vt" : "plain");
  auto read = client->call("terminal.read", std::move(params));
  if (!read) return fail(as_json, read.error());
  if (as_json) {
    print_json(*read);
    return 0;
  }
  const std::string text = terminals_member(*read, "text");
  // The server's text is printed with one line feed added; an empty text prints nothing, not a
  // blank line.
  if (!text.empty()) std::printf("%s\n", text.c_str());
  return 0;
}

int terminals_send(const std::vector<std::string>& args) {
  // Words are gathered even after --keys, which is only a flag: `send T --keys up enter` gives the
  // terminal T and two key names.
  auto options = parse(args, 2, {"--json", "--enter", "--keys", "--stdin"}, {});
  if (!options) return usage("send", options.error());
  // The terminal must be named here; there is no falling back to the one this runs in, since the
  // first word could as well be text to send.
  if (options->words.empty()) return usage("send", "say which terminal");
  const std::string address = options->words[0];
  const std::vector<std::string> rest(options->words.begin() + 1, options->words.end());
  const bool keys = options->has("--keys");
  const bool from_stdin = options->has("--stdin");
  // Checked before anything is read or any connection made, so a bad combination sends nothing.
  if (from_stdin && (!rest.empty() || keys)) return usage("send", "--stdin sends standard input alone");
  if (rest.empty() && !from_stdin && !options->has("--enter")) return usage("send", "nothing to send");
  std::string bytes;
  if (from_stdin) {
    char chunk[65536];
    // Reads to the end of input before connecting. A read of 0 is the end; one interrupted by a
    // signal is tried again.
    for (ssize_t n; (n = ::read(STDIN_FILENO, chunk, sizeof chunk)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(false, "cannot read standard input");
      bytes.append(chunk, static_cast<size_t>(n));
    }
  } else if (!keys) {
    // Words are joined by single spaces, as echo does: `send T ls -- -l` sends "ls -l".
    for (const std::string& text : rest) bytes += (bytes.empty() ? "" : " ") + text;
  }
  // A carriage return is what the Enter key sends in the usual encoding. With --keys this is the
  // only byte here so far.
  if (options->has("--enter")) bytes += "\r";
  const bool as_json = options->has("--json");
  auto client = connect(as_json);
  if (!client) return client.error();
  // Input travels on a terminal's own channel, which a watching view opens.
  auto joined = join(*client, address, 0, 0, 0);
  if (!joined) return fail(as_json, joined.error());
  if (keys) {
    // The keys are encoded as the terminal's modes ask; its replay carries them.
    auto replay = terminals_replay(*client, *joined);
    if (!replay) return fail(as_json, replay.error());
    // The emulator should have the terminal's own size; 80 by 24 stands in when the record does
    // not give it.
    const json::Value* cols = joined->record.find("cols");
    const json::Value* rows = joined->record.find("rows");
    std::unique_ptr<Emulator> screen =
        Emulator::make(static_cast<uint16_t>(cols ? cols->as_u64().value_or(80) : 80),
                       static_cast<uint16_t>(rows ? rows->as_u64().value_or(24) : 24));
    if (!screen) return fail(as_json, "out of memory");
    FeedResult fed;
    // Feeding the replay sets the modes in the emulator's model, and the encoder options are read
    // from that model next. Reversing the two would encode for a fresh terminal's modes, so arrow
    // keys could come out in the wrong form.
    screen->feed(*replay, fed);
    auto key_options = terminal::input::key_encode::Options::from_terminal(screen->model());
    key_options.option_as_alt = terminal::input::key_encode::OptionAsAlt::both;
    auto encoded = encode_keys(rest, key_options);
    // Key names are checked only here, as encoding needs the terminal's modes. No input has been
    // sent yet, so an unknown name leaves the program untouched.
    if (!encoded) return usage("send", encoded.error());
    // Goes in front, because `bytes` may already hold the carriage return of --enter, which has to
    // come last.
    bytes.insert(0, *encoded);
  }
  // substr shortens the last piece: 150000 bytes go as 65536, 65536 and 18928. With no bytes, no
  // data frame is sent.
  for (size_t at = 0; at < bytes.size(); at += terminals_input_chunk)
    client->send(joined->channel, static_cast<uint8_t>(wire::Kind::Data), std::string_view(bytes).substr(at, terminals_input_chunk));
  client->send(joined->channel, static_cast<uint8_t>(wire::Kind::Close), "");
  // Answered in order: once this is, the input has reached the program's terminal.
  auto record = client->call("terminal.get", terminals_params(address));
  if (!record) return fail(as_json, record.error());
  // Input sent to a terminal that ended in the meantime is reported as a failure and not as a
  // success.
  if (terminals_member(*record, "state") != "live")
    return fail(as_json, "terminal " + address + " has finished", "", "finished");
  if (as_json) {
    json::Value out = json::Value::object();
    out.set("address", address);
    // Counts the bytes sent, including encoded keys and the carriage return, not the characters
    // typed.
    out.set("bytes", static_cast<unsigned long long>(bytes.size()));
    print_json(out);
  }
  return 0;
}

int terminals_wait(const std::vector<std::string>& args) {
  // The conditions given are alternatives: the first to hold ends the wait. All options are
  // checked before connecting, then one loop follows the event stream for the record and, if
  // needed, a watching view for output. A met condition returns 0, or the program's own status for
  // --exit; the terminal ending first is exit_failed and running out of time exit_timed_out.
  auto options = parse(args, 2, {"--json", "--exit"}, {"--status", "--output", "--quiet-ms", "--timeout"});
  if (!options) return usage("wait", options.error());
  if (options->words.size() > 1) return usage("wait", "takes one terminal");
  const std::optional<std::string> address = terminal_named(options->words, 0);
  if (!address) return usage("wait", "say which terminal (or run it inside one)");
  const std::optional<std::string> status = options->value("--status");
  const std::optional<std::string> output = options->value("--output");
  const bool until_exit = options->has("--exit");
  std::optional<uint64_t> quiet_ms;
  std::optional<int64_t> timeout_ms;
  if (status && !terminals_status_word(*status))
    return usage("wait", "--status takes done, blocked, idle, working, error or any-change");
  // An empty text would be found in every screen.
  if (output && output->empty()) return usage("wait", "--output takes a text");
  // The assignment inside the condition both stores the number and tests it; an absent option
  // leaves quiet_ms empty.
  if (auto q = options->value("--quiet-ms"); q && !(quiet_ms = parse_count(*q)))
    return usage("wait", "--quiet-ms takes a number of milliseconds");
  if (auto t = options->value("--timeout"); t && !(timeout_ms = parse_seconds_ms(*t)))
    return usage("wait", "--timeout takes a number of seconds");
  if (!status && !output && !until_exit && !quiet_ms)
    return usage("wait", "say what to wait for: --status, --exit, --output or --quiet-ms");
  const bool as_json = options->has("--json");
  // Taken before connecting, so the time spent on the connection and the first calls counts
  // towards --timeout.
  const int64_t started = steady_ms();
  auto client = connect(as_json);
  if (!client) return client.error();

  // The record follows the event stream; it is there before anything else is asked.
  auto first = client->call("terminal.get", terminals_params(*address));
  if (!first) return fail(as_json, first.error());
  auto subscribed = client->call("events.subscribe", json::Value::object());
  if (!subscribed) return fail(as_json, subscribed.error());
  const json::Value* events_channel = subscribed->find("channel");
  if (!events_channel || !events_channel->as_u64()) return fail(as_json, "the server answered without a channel");
  const auto events = static_cast<uint32_t>(*events_channel->as_u64());
  // Grants the stream its first 1 MiB of credit. The loop later returns as much as it reads, so
  // the allowance stays level.
  terminals_acknowledge(*client, events, terminals_event_credit);
  mirvo_app::mrc::EventLines lines(*subscribed);
  json::Value record = *first;
  // The list that comes with the subscription is newer than the first answer, so it takes
  // precedence where it has this terminal.
  if (const json::Value* listed = terminals_find(lines.terminals(), *address)) record = *listed;
  // A copy, because `record` is replaced as events arrive.
  const json::Value reported_before = record.find("reported") ? *record.find("reported") : json::Value();

  // The screen's output is watched on a channel of its own.
  std::optional<Joined> watched;
  // Status and exit need only the events, so the view is opened just for output or quiet, and only
  // while there is a program to produce any.
  if ((output || quiet_ms) && terminals_member(record, "state") == "live") {
    auto joined = join(*client, *address, 0, 0, 0);
    if (!joined) return fail(as_json, joined.error());
    watched = std::move(*joined);
  }
  uint64_t watched_bytes = 0;
  // Quiet is measured from here when nothing is printed: with --quiet-ms 500, a silent terminal
  // satisfies the wait 500 ms later.
  int64_t last_output = steady_ms();
  // The first look is due at once, so text already on the screen counts.
  int64_t look_at = output ? steady_ms() : 0;  // the screen is due a look then; 0: not
  bool text_seen = false;

  for (;;) {
    const int64_t now = steady_ms();
    if (look_at > 0 && look_at <= now) {
      // Cleared before the call, so that output seen later can set a new time.
      look_at = 0;
      json::Value params = terminals_params(*address);
      // No history: only text on the screen itself counts, not lines that have scrolled off it.
      params.set("history", 0);
      auto screen = client->call("terminal.read", std::move(params));
      if (!screen) return fail(as_json, screen.error());
      text_seen = terminals_member(*screen, "text").find(*output) != std::string::npos;
    }
    const json::Value* state = record.find("status");
    const bool finished = terminals_member(record, "state") == "finished";
    // The events tell the end but not all of it (the process id goes): a finished terminal's
    // record no longer changes, so the server's own is printed.
    if (finished) {
      // If this call fails, the record built from the events is still good enough to print.
      if (auto final_record = client->call("terminal.get", terminals_params(*address))) record = std::move(*final_record);
    }
    // Tested before the end and the timeout, so a condition that holds in the same pass wins over
    // both. That is also how --exit succeeds where the other conditions report that the terminal
    // ended first.
    const bool held = (status && (*status == "any-change"
                                      ? !(record.find("reported") && *record.find("reported") == reported_before)
                                      : state && terminals_member(*state, "state") == *status)) ||
                      (until_exit && finished) || (output && text_seen) ||
                      (quiet_ms && now - last_output >= static_cast<int64_t>(*quiet_ms));
    if (held) {
      terminals_print_record(record, as_json);
      // With --exit the status is that of the program, so one that exits with 3 makes this command
      // return 3, even if another condition held too.
      return until_exit && finished ? terminals_exit_status(record) : 0;
    }
    if (finished) {
      // People get the last record on standard output and the reason on standard error; with
      // --json only the error is printed.
      if (!as_json) terminals_print_record(record, false);
      return fail(as_json, "terminal " + *address + " ended first", "", "finished");
    }
    // Finds the earliest of the timeout, the next look and the end of the quiet time; 0 stands for
    // none. With now at 3000, a timeout at 6000 and a look due at 3050, the wait below lasts 50
    // ms.
    int64_t wake = timeout_ms ? started + *timeout_ms : 0;
    for (int64_t due : {look_at, quiet_ms ? last_output + static_cast<int64_t>(*quiet_ms) : int64_t(0)})
      if (due > 0 && (wake == 0 || due < wake)) wake = due;
    // Comes after the conditions, so `--timeout 0` still tests them once before giving up.
    if (timeout_ms && now >= started + *timeout_ms) {
      if (!as_json) terminals_print_record(record, false);
      return fail(as_json, "gave up waiting for terminal " + *address, "", "timed_out", exit_timed_out);
    }
    // With nothing due the wait has no limit (-1). A time already past becomes 0, so a negative
    // number is never taken for that.
    if (!client->wait({}, wake == 0 ? -1 : static_cast<int>(std::max<int64_t>(wake - now, 0))))
      return fail(as_json, "lost the mirvo-core server", "", "unavailable", exit_usage);
    // Empties the queue before the conditions are tested again, so they see the newest record and
    // not each step on the way.
    while (!client->frames.empty()) {
      Frame frame = std::move(client->frames.front());
      client->frames.pop_front();
      if (frame.kind != static_cast<uint8_t>(wire::Kind::Data)) continue;  // a close: the events say why
      // Done for both channels, and for replay bytes as well; otherwise the credit would run down
      // and the server would stop sending.
      terminals_acknowledge(*client, frame.channel, frame.payload.size());
      if (frame.channel == events) {
        // A frame need not match one event, so the record is looked up afresh from the list that
        // `lines` keeps.
        lines.push(frame.payload);
        if (const json::Value* now_record = terminals_find(lines.terminals(), *address))
          record = *now_record;
        else
          record.set("state", "finished");  // removed: it ended long ago
      } else if (watched && frame.channel == watched->channel) {
        watched_bytes += frame.payload.size();
        // The replay is old output and must not restart the quiet time or cause a look. With 1000
        // replay bytes, a frame that brings the count to 1000 is ignored and the next byte counts.
        if (watched_bytes > watched->replay_bytes) {
          last_output = steady_ms();
          // A look already due is not moved, so steady output cannot put it off for ever: output
          // at 3000 sets 3050, and more at 3020 leaves it there.
          if (output && look_at == 0) look_at = last_output + terminals_output_settle_ms;
        }
      }
    }
  }
}

int terminals_kill(const std::vector<std::string>& args) {
  auto options = parse(args, 2, {"--json"}, {"--signal"});
  if (!options) return usage("kill", options.error());
  if (options->words.size() > 1) return usage("kill", "takes one terminal");
  const std::optional<std::string> address = terminal_named(options->words, 0);
  if (!address) return usage("kill", "say which terminal (or run it inside one)");
  const bool as_json = options->has("--json");
  auto client = connect(as_json);
  if (!client) return client.error();
  json::Value params = terminals_params(*address);
  // The signal is passed on as text, so the server decides which names or numbers it accepts.
  // Without the option the member is left out.
  if (auto signal = options->value("--signal")) params.set("signal", *signal);
  // Success prints nothing unless --json is given; the exit status is the answer.
  auto killed = client->call("terminal.kill", std::move(params));
  if (!killed) return fail(as_json, killed.error());
  if (as_json) print_json(*killed);
  return 0;
}

int terminals_label(const std::vector<std::string>& args) {
  auto options = parse(args, 2, {"--json"}, {});
  if (!options) return usage("label", options.error());
  // A copy, as the terminal's name may be taken off the front below.
  std::vector<std::string> words = options->words;
  // The terminal comes first unless left out (the first word is then a label).
  const bool named = !words.empty() && words[0].find('=') == std::string::npos;
  // The empty list makes terminal_named fall back to the environment; passing the words would take
  // the first label for an address.
  const std::optional<std::string> address = terminal_named(named ? words : std::vector<std::string>{}, 0);
  if (!address) return usage("label", "say which terminal (or run it inside one)");
  if (named) words.erase(words.begin());
  if (words.empty()) return usage("label", "say which labels: key=value (an empty value removes one)");
  json::Value labels = json::Value::object();
  for (const std::string& word : words) {
    // Splits at the first "=", so "k=a=b" sets k to "a=b". An empty key is refused, while "k="
    // passes with an empty value, which asks for removal.
    const size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) return usage("label", "labels are key=value, not " + word);
    labels.set(std::string_view(word).substr(0, equals), std::string_view(word).substr(equals + 1));
  }
  const bool as_json = options->has("--json");
  auto client = connect(as_json);
  if (!client) return client.error();
  json::Value params = terminals_params(*address);
  // All labels go in one call, after each has been checked, so a mistyped one changes nothing.
  params.set("labels", std::move(labels));
  auto labelled = client->call("terminal.label", std::move(params));
  if (!labelled) return fail(as_json, labelled.error());
  if (as_json) {
    print_json(*labelled);
    return 0;
  }
  // Prints the labels in the server's answer, not the ones asked for.
  if (const json::Value* now = labelled->find("labels"); now && now->as_object())
    for (const json::Member& m : *now->as_object())
      std::printf("%s=%s\n", m.key.c_str(), m.value.is_string() ? m.value.as_string()->c_str() : "");
  return 0;
}

int terminals_keep(const std::vector<std::string>& args) {
  auto options = parse(args, 2, {"--json", "--off"}, {});
  if (!options) return usage("keep", options.error());
  if (options->words.size() > 1) return usage("keep", "takes one terminal");
  const std::optional<std::string> address = terminal_named(options->words, 0);
  if (!address) return usage("keep", "say which terminal (or run it inside one)");
  const bool as_json = options->has("--json");
  auto client = connect(as_json);
  if (!client) return client.error();
  json::Value params = terminals_params(*address);
  // Always sent, so --off asks for false explicitly and a plain `keep` for true.
  params.set("keep", !options->has("--off"));
  auto kept = client->call("terminal.keep", std::move(params));
  if (!kept) return fail(as_json, kept.error());
  if (as_json) print_json(*kept);
  return 0;
}

int machines(const std::vector<std::string>& args) {
  // Looked for by hand, as the refusal below has to know the error format before any options are
  // parsed.
  const bool as_json = std::find(args.begin() + 1, args.end(), "--json") != args.end();
  // The word after the command has to be the subcommand, so `machine --json ls` is a usage error
  // and `machine ls --json` works.
  if (args.size() < 3 || args[2].starts_with("-")) return usage("machine", "say ls");
  if (args[2] != "ls")
    return fail(as_json, "this core does not reach other machines", "it serves this computer only", "unsupported");
  // Options start at index 3, after "ls". machine_table fits the function pointer as it is, as it
  // needs neither clock nor home folder.
  return terminals_listing(args, 3, "machine ls", "machine.list", "machines", machine_table);
}

}  // namespace mirvo_core::cli
