// Agent status: the word each terminal's program reports, whether the user has seen its result,
// the state it shows, the roll-up over tabs and spaces, and which changes deserve an alert.
#include <initializer_list>

#include "src/model/model.h"

namespace mirvo_app::model {

namespace {

// Words compare byte for byte; an absent word is none of them.
bool agent_word_in(const std::optional<std::string>& word, std::initializer_list<std::string_view> words) {
  if (!word) return false;
  for (std::string_view w : words)
    if (*word == w) return true;
  return false;
}

}  // namespace

bool Model::set_word(std::string_view address, std::optional<std::string> word, std::optional<std::string> app,
                     bool in_view) {
  auto found = agents.find(address);
  if (found == agents.end()) found = agents.emplace(std::string(address), Agent{}).first;
  Agent& agent = found->second;
  if (app) agent.app = std::move(app);
  if (agent.word == word) return false;

  if (agent_word_in(word, {"working", "blocked"}))
    agent.seen = true;
  else if (word && agent_word_in(agent.word, {"working", "blocked"}))
    agent.seen = in_view;
  agent.word = std::move(word);
  agent.seq = ++changes;
  agent.changed_at = now_ms();
  return true;
}

bool Model::set_turn(std::string_view address, uint64_t turn, std::optional<uint64_t> seen_turn) {
  auto found = agents.find(address);
  if (found == agents.end()) return false;
  Agent& agent = found->second;
  const bool changed = agent.turn != turn || agent.seen_turn != seen_turn;
  agent.turn = turn;
  agent.seen_turn = seen_turn;
  return changed;
}

bool Model::mark_seen(const std::vector<std::string>& list) {
  bool changed = false;
  for (const std::string& address : list)
    if (auto found = agents.find(address); found != agents.end() && !found->second.seen) {
      found->second.seen = true;
      changed = true;
    }
  return changed;
}

std::optional<Status> Model::status(std::string_view address) const {
  auto found = agents.find(address);
  if (found == agents.end() || !found->second.word) return std::nullopt;
  const Agent& agent = found->second;
  if (agent_word_in(agent.word, {"error", "blocked"})) return Status::Blocked;
  if (agent_word_in(agent.word, {"working"})) return Status::Working;
  // A finished word: done until the result is seen. Once turns are shared, they alone decide.
  const bool unseen = agent.seen_turn ? agent.turn > *agent.seen_turn : !agent.seen;
  return unseen ? Status::Done : Status::Idle;
}

std::optional<Status> Model::rollup(const std::vector<std::string>& list) const {
  std::optional<Status> top;
  for (const std::string& address : list)
    if (std::optional<Status> s = status(address); s && (!top || *s >= *top)) top = s;
  return top;
}

Alert Model::alert_for(std::string_view address, bool has_parent, const std::optional<std::string>& old_word,
                       const std::optional<std::string>& new_word, bool in_view) const {
  if (has_parent || !pane_of(address)) return Alert::None;
  if (agent_word_in(new_word, {"error", "blocked"}) && !agent_word_in(old_word, {"error", "blocked"})) return Alert::Blocked;
  if (new_word && !agent_word_in(new_word, {"error", "blocked", "working"}) &&
      agent_word_in(old_word, {"error", "working", "blocked"}) && !in_view)
    return Alert::Done;
  return Alert::None;
}

}  // namespace mirvo_app::model
