#include "src/mrc/events.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "support/log.h"

namespace mirvo_app::mrc {

namespace json = support::json;

namespace {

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
std::optional<uint64_t> seen_marker(const json::Value& labels) {
  const std::string* text = events_member(labels, "mirvo.seen").as_string();
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The record's members of these names := copies of `data`'s (null where `data` has none).
void copy_members(json::Value& record, const json::Value& data, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) record.set(name, events_member(data, name));
}

enum class EventType : uint8_t {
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

EventType event_type(const json::Value& type) {
  const std::string* text = type.as_string();
  if (!text) return EventType::Other;
  struct Name {
    std::string_view text;
    EventType type;
  };
  static constexpr Name names[] = {
      {"created", EventType::Created}, {"restarted", EventType::Created}, {"labels", EventType::Labels},
      {"removed", EventType::Removed}, {"status", EventType::Status},     {"title", EventType::Title},
      {"turn", EventType::Turn},       {"keep", EventType::Keep},         {"size", EventType::Size},
      {"foreground", EventType::Foreground}, {"finished", EventType::Finished}, {"lost", EventType::Lost},
  };
  for (const Name& name : names)
    if (name.text == *text) return name.type;
  return EventType::Other;
}

}  // namespace

EventLines::EventLines(const json::Value& reply) {
  if (const json::Value::Array* list = events_member(reply, "terminals").as_array()) terminals_ = *list;
  seq_ = events_member(reply, "seq").as_u64().value_or(0);
}

EventLines::Changes EventLines::push(std::string_view bytes) {
  Changes changes;
  while (!bytes.empty()) {
    const size_t feed = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, feed);
    if (!skipping_ && partial_.size() + piece.size() > max_line) {
      MIRVO_WARN("mirvo_app::mrc", "dropping an event line longer than {} bytes", max_line);
      partial_.clear();
      partial_.shrink_to_fit();
      skipping_ = true;
    }
    if (feed == std::string_view::npos) {
      if (!skipping_) partial_.append(piece);
      break;
    }
    if (skipping_) {
      skipping_ = false;
    } else if (partial_.empty()) {
      apply_line(piece, changes);  // the usual case: a whole line inside one chunk, not copied
    } else {
      partial_.append(piece);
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
  json::Value none;
  json::Value* params = parsed->find("params");
  if (!params) params = &none;
  if (*method == "missed") {
    json::Value* terminals = params->find("terminals");
    if (terminals && terminals->is_array())
      terminals_ = std::move(*terminals->as_array());
    else
      terminals_.clear();
    if (const std::optional<uint64_t> seq = events_member(*params, "seq").as_u64()) seq_ = *seq;
    changes.document = true;
    changes.list = true;
    reloaded_ = true;
    return;
  }
  if (*method == "event") apply_event(*params, changes);
}

void EventLines::apply_event(const json::Value& params, Changes& changes) {
  if (const std::optional<uint64_t> seq = events_member(params, "seq").as_u64()) {
    if (*seq <= seq_) return;  // already applied
    seq_ = *seq;
  }
  const json::Value& type_value = events_member(params, "type");
  if (const std::string* type = type_value.as_string(); type && *type == "doc") {
    changes.document = true;
    return;
  }
  const EventType type = event_type(type_value);
  const json::Value& terminal = events_member(params, "terminal");
  const json::Value& data = events_member(params, "data");

  if (type == EventType::Created || type == EventType::Labels) {
    const std::string* address = terminal.as_string();
    if (const std::optional<uint64_t> marker = seen_marker(events_member(data, "labels")); marker && address) {
      uint64_t& seen = seen_[*address];
      seen = std::max(seen, *marker);
    }
  }

  auto found = std::find_if(terminals_.begin(), terminals_.end(),
                            [&](const json::Value& record) { return events_member(record, "address") == terminal; });
  const bool have = found != terminals_.end();

  // The record replaced by a whole new one from the event, or added when there was none.
  const auto replace_with = [&](const json::Value& record) {
    if (have)
      *found = record;
    else
      terminals_.push_back(record);
    changes.list = true;
  };
  if (type == EventType::Created) return replace_with(data);
  if (type == EventType::Labels && data.find("record")) return replace_with(events_member(data, "record"));
  if (type == EventType::Other || !have) return;
  if (type == EventType::Removed) {
    terminals_.erase(found);
    changes.list = true;
    return;
  }

  // Every other effect changes members of the record; one that is not an object has none to
  // change and is left alone.
  json::Value& record = *found;
  if (!record.is_object()) return;
  switch (type) {
    case EventType::Labels:
      copy_members(record, data, {"labels"});
      break;
    case EventType::Status:
      copy_members(record, data, {"status", "records", "reported"});
      break;
    case EventType::Title:
      copy_members(record, data, {"title"});
      break;
    case EventType::Turn:
      copy_members(record, data, {"turn"});
      break;
    case EventType::Keep:
      copy_members(record, data, {"keep"});
      break;
    case EventType::Size:
      copy_members(record, data, {"cols", "rows"});
      break;
    case EventType::Foreground:
      record.set("foreground", data);
      break;
    case EventType::Finished:
    case EventType::Lost:
      // A lost terminal's program is gone but the terminal itself stays live, without a pid.
      copy_members(record, data, {"reason", "exit_code", "signal", "finished_ms"});
      record.set("state", type == EventType::Finished ? "finished" : "live");
      if (type == EventType::Lost) record.set("pid", nullptr);
      record.erase("foreground");
      break;
    case EventType::Created:
    case EventType::Removed:
    case EventType::Other:
      return;
  }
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
