/*
 * Turns chunks of a byte stream into complete lines, and each line into a change of an in-memory
 * list of terminal records. push() joins the pieces and hands completed lines to apply_line(),
 * which either replaces the whole list or passes one change on to apply_event(). Both move the
 * same sequence number, so an event that a list already covers is skipped. One Changes value
 * collects the effects of a whole chunk, and live() then builds the list to publish. There is no
 * locking here, so calls on one object must not overlap.
 */
#include "src/mrc/events.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "support/log.h"

namespace mirvo_app::mrc {

namespace json = support::json;

namespace {

// One shared null with static lifetime, so events_member() can return a reference even when there
// is nothing to refer to.
const json::Value& events_null() {
  static const json::Value null;
  return null;
}

// The member, or null when it is absent (also on values that are not objects).
const json::Value& events_member(const json::Value& value, std::string_view name) {
  const json::Value* member = value.find(name);
  return member ? *member : events_null();
}

// A `mirvo.seen` label: decimal digits, one "+" allowed before them, within 64 bits.
std::optional<uint64_t> events_seen_marker(const json::Value& labels) {
  const std::string* text = events_member(labels, "mirvo.seen").as_string();
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  // Only one sign is taken off: "+7" gives 7, while "++7" still has a plus left and fails the
  // digit check.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // 18446744073709551616 is all digits but one past the 64-bit range, so from_chars reports an
  // error and there is no marker instead of a wrapped value.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The record's members of these names := copies of `data`'s (null where `data` has none).
void events_copy_members(json::Value& record, const json::Value& data, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) record.set(name, events_member(data, name));
}

enum class EventLineType : uint8_t {
  Created,  // also "restarted"
  Labels,
  Removed,
  Status,
  Title,
  Turn,
  Keep,
  Size,
  Foreground,
  Finished,
  Lost,
  Other,
};

// The match is exact and case-sensitive. An unknown name and a type that is not a string both
// become Other, which leaves the list alone.
EventLineType event_line_type(const json::Value& type) {
  const std::string* text = type.as_string();
  if (!text) return EventLineType::Other;
  struct Name {
    std::string_view text;
    EventLineType type;
  };
  static constexpr Name names[] = {
      {"created", EventLineType::Created}, {"restarted", EventLineType::Created}, {"labels", EventLineType::Labels},
      {"removed", EventLineType::Removed}, {"status", EventLineType::Status},     {"title", EventLineType::Title},
      {"turn", EventLineType::Turn},       {"keep", EventLineType::Keep},         {"size", EventLineType::Size},
      {"foreground", EventLineType::Foreground}, {"finished", EventLineType::Finished}, {"lost", EventLineType::Lost},
  };
  for (const Name& name : names)
    if (name.text == *text) return name.type;
  return EventLineType::Other;
}

}  // namespace

EventLines::EventLines(const json::Value& reply) {
  if (const json::Value::Array* list = events_member(reply, "terminals").as_array()) terminals_ = *list;
  // Events numbered up to this value count as already contained in the copied list. When it falls
  // back to 0, an event numbered 0 is skipped and 1 is the first to apply.
  seq_ = events_member(reply, "seq").as_u64().value_or(0);
}

EventLines::Changes EventLines::push(std::string_view bytes) {
  Changes changes;
  while (!bytes.empty()) {
    const size_t feed = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, feed);
    // Checked before anything is appended, so partial_ never exceeds max_line. The line feed is
    // not counted: with 16777210 bytes held, a piece of 6 still fits and a piece of 7 drops the
    // line.
    if (!skipping_ && partial_.size() + piece.size() > max_line) {
      MIRVO_WARN("mirvo_app::mrc", "dropping an event line longer than {} bytes", max_line);
      partial_.clear();
      // clear() alone keeps the capacity, which may be close to max_line by now.
      partial_.shrink_to_fit();
      skipping_ = true;
    }
    if (feed == std::string_view::npos) {
      if (!skipping_) partial_.append(piece);
      break;
    }
    // This feed ends the overlong line, so only the flag is reset and the next line starts afresh.
    // It also covers a line that grew too long in the very piece that ends it.
    if (skipping_) {
      skipping_ = false;
    } else if (partial_.empty()) {
      apply_line(piece, changes);  // the usual case: a whole line inside one chunk, not copied
    } else {
      partial_.append(piece);
      // The line is a view into partial_, which therefore may be cleared only after the call
      // returns.
      apply_line(partial_, changes);
      partial_.clear();
    }
    bytes.remove_prefix(feed + 1);
  }
  return changes;
}

void EventLines::apply_line(std::string_view line, Changes& changes) {
  auto parsed = json::parse(line);
  if (!parsed) return;  // not JSON (an empty line included)
  const std::string* method = events_member(*parsed, "method").as_string();
  if (!method) return;
  // Stands in for absent params, so the code below can dereference the pointer without further
  // checks.
  json::Value none;
  json::Value* params = parsed->find("params");
  if (!params) params = &none;
  // A full list replaces everything known. Without a usable array the list becomes empty rather
  // than keeping stale records; the markers in seen_ stay either way.
  if (*method == "missed") {
    json::Value* terminals = params->find("terminals");
    if (terminals && terminals->is_array())
      terminals_ = std::move(*terminals->as_array());
    else
      terminals_.clear();
    // Assigned without a comparison, so the number may also go down: at 90, a "missed" line with
    // seq 12 makes event 13 apply again.
    if (const std::optional<uint64_t> seq = events_member(*params, "seq").as_u64()) seq_ = *seq;
    // A "doc" event may have been among the lost ones, so the document has to be read again too.
    changes.document = true;
    changes.list = true;
    reloaded_ = true;
    return;
  }
  if (*method == "event") apply_event(*params, changes);
}

void EventLines::apply_event(const json::Value& params, Changes& changes) {
  if (const std::optional<uint64_t> seq = events_member(params, "seq").as_u64()) {
    // Gaps are accepted: after 7, event 9 applies and a later 8 is skipped. The number is used up
    // before the type is examined, so ignored types advance it as well. An event without a number
    // is applied and leaves seq_ as it is.
    if (*seq <= seq_) return;  // already applied
    seq_ = *seq;
  }
  const json::Value& type_value = events_member(params, "type");
  if (const std::string* type = type_value.as_string(); type && *type == "doc") {
    changes.document = true;
    return;
  }
  const EventLineType type = event_line_type(type_value);
  const json::Value& terminal = events_member(params, "terminal");
  const json::Value& data = events_member(params, "data");

  // Done before the record lookup, so a marker counts even when the terminal has no record.
  if (type == EventLineType::Created || type == EventLineType::Labels) {
    const std::string* address = terminal.as_string();
    if (const std::optional<uint64_t> marker = events_seen_marker(events_member(data, "labels")); marker && address) {
      uint64_t& seen = seen_[*address];
      // A new entry starts at 0, and max keeps the highest: markers 5 and then 3 leave 5.
      seen = std::max(seen, *marker);
    }
  }

  auto found = std::find_if(terminals_.begin(), terminals_.end(),
                            [&](const json::Value& record) { return events_member(record, "address") == terminal; });
  const bool have = found != terminals_.end();

  // The record replaced by a whole new one from the event, or added when there was none.
  const auto replace_with = [&](const json::Value& record) {
    // Assigning in place keeps the record's position in the list. The iterator is still valid
    // because nothing alters terminals_ between the search and this call.
    if (have)
      *found = record;
    else
      terminals_.push_back(record);
    changes.list = true;
  };
  if (type == EventLineType::Created) return replace_with(data);
  if (type == EventLineType::Labels && data.find("record")) return replace_with(events_member(data, "record"));
  // Must follow the two cases above, which may add a record; all remaining types need an existing
  // one.
  if (type == EventLineType::Other || !have) return;
  if (type == EventLineType::Removed) {
    terminals_.erase(found);
    changes.list = true;
    return;
  }

  // Every other effect changes members of the record; one that is not an object has none to
  // change and is left alone.
  json::Value& record = *found;
  if (!record.is_object()) return;
  switch (type) {
    case EventLineType::Labels:
      events_copy_members(record, data, {"labels"});
      break;
    case EventLineType::Status:
      events_copy_members(record, data, {"status", "records", "reported"});
      break;
    case EventLineType::Title:
      events_copy_members(record, data, {"title"});
      break;
    case EventLineType::Turn:
      events_copy_members(record, data, {"turn"});
      break;
    case EventLineType::Keep:
      events_copy_members(record, data, {"keep"});
      break;
    case EventLineType::Size:
      // Members missing from the event are overwritten with null: a size event with only cols 80
      // also loses the former rows.
      events_copy_members(record, data, {"cols", "rows"});
      break;
    case EventLineType::Foreground:
      record.set("foreground", data);
      break;
    case EventLineType::Finished:
    case EventLineType::Lost:
      // A lost terminal's program is gone but the terminal itself stays live, without a pid.
      events_copy_members(record, data, {"reason", "exit_code", "signal", "finished_ms"});
      // This decides whether live() still lists the record: a finished one drops out but stays in
      // terminals_ until a removal or a new list.
      record.set("state", type == EventLineType::Finished ? "finished" : "live");
      if (type == EventLineType::Lost) record.set("pid", nullptr);
      record.erase("foreground");
      break;
    // Handled before the switch. Naming them instead of using a default lets the compiler warn
    // when a new enumerator is not covered.
    case EventLineType::Created:
    case EventLineType::Removed:
    case EventLineType::Other:
      return;
  }
  // Set even when the copied values equal the old ones; nothing compares them.
  changes.list = true;
}

json::Value EventLines::live() const {
  json::Value list = json::Value::array();
  for (const json::Value& record : terminals_) {
    const std::string* state = events_member(record, "state").as_string();
    if (state && *state == "live") list.push_back(record);
  }
  json::Value out = json::Value::object();
  out.set("terminals", std::move(list));
  return out;
}

}  // namespace mirvo_app::mrc
