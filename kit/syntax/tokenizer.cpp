// The line tokenizer: from the state a line starts in, the rule lists of the states it passes
// through are searched from the current place; the earliest match wins (the earlier pattern, or
// the rule's own end, on a tie). A begin match pushes a state, the end of the current rule pops
// it, a match only colours. `\G` matches only where the enclosing rule's begin (or while) match
// ended, `\A` only at the start of the text. A match that takes nothing and would leave the
// states as they were steps over one character instead, so every line ends.
#include <chrono>
#include <cstring>
#include <optional>

#include "kit/syntax/grammar_internal.h"
#include "support/text.h"
#include "zoda/base/small_vec.h"

namespace kit_syntax {

namespace {

// Captures with patterns of their own nest at most this deep.
constexpr int kMaxCaptureDepth = 16;

size_t char_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  return 2;
}

// The tokens of a line and where the last one ends.
struct Sink {
  std::vector<Token>& tokens;
  size_t last_end = 0;

  void produce(const ScopeStack* scopes, size_t end) {
    if (end <= last_end) return;
    if (tokens.empty() || tokens.back().scopes != scopes) tokens.push_back({uint32_t(last_end), scopes});
    last_end = end;
  }
};

struct Pushed {
  const State* state;
  int64_t enter;   // where its begin matched
  int64_t anchor;  // the anchor before it
};

struct Found {
  RuleId rule = kNoRule;
  std::vector<CaptureRange> groups;
};

class LineRun {
 public:
  LineRun(Grammar::Impl& g, std::string_view text, Sink& sink, const ScanLimits& limits, bool& gave_up, int depth)
      : g_(g), text_(text), text_id_(new_text_id()), sink_(sink), limits_(limits), gave_up_(gave_up), depth_(depth) {}

  // Starts at `pos` in `stack`, the `while` rules below it checked first when `check_while`.
  void begin(const State* stack, size_t pos, bool first, bool check_while);
  // One match and what it does; false once the line is done.
  bool step();
  // The states where the run stands.
  const State* stack() const { return stack_; }

  const State* run(const State* stack, size_t pos, bool first, bool check_while) {
    begin(stack, pos, first, check_while);
    while (step()) {
    }
    return stack_;
  }

 private:
  bool search(CompiledList& list, size_t pos, bool allow_a, bool allow_g, Found& out, size_t& which);
  bool match(const State* stack, size_t pos, int64_t anchor, bool first, Found& out);
  void captures(const State* frame, const ScopeStack* base, const std::vector<CaptureRule>& rules,
                const std::vector<CaptureRange>& groups, bool first);
  // Steps over the character at `pos_` with the state's content scopes; false at the end.
  bool step_over() {
    if (pos_ >= text_.size()) return false;
    const size_t n = std::min(char_length(static_cast<unsigned char>(text_[pos_])), text_.size() - pos_);
    sink_.produce(stack_->content_scopes, pos_ + n);
    pos_ += n;
    first_ = false;
    return true;
  }

  Grammar::Impl& g_;
  std::string_view text_;
  uint64_t text_id_;
  Sink& sink_;
  const ScanLimits& limits_;
  bool& gave_up_;
  int depth_;
  // Where the run stands between steps.
  const State* stack_ = nullptr;
  size_t pos_ = 0;
  bool first_ = false;
  int64_t anchor_ = -1;
  std::vector<Pushed> pushed_;  // states pushed on this line, innermost last
  Found m_;
  bool done_ = false;
};

bool LineRun::search(CompiledList& list, size_t pos, bool allow_a, bool allow_g, Found& out, size_t& which) {
  const ScanOutcome o = list.scanner.search(text_, text_id_, pos, allow_a, allow_g, limits_, which, out.groups);
  if (o == ScanOutcome::GaveUp) gave_up_ = true;
  return o == ScanOutcome::Found;
}

bool LineRun::match(const State* stack, size_t pos, int64_t anchor, bool first, Found& out) {
  const bool allow_g = int64_t(pos) == anchor;
  CompiledList& list = g_.list_for(stack);
  size_t which = 0;
  const bool found = search(list, pos, first, allow_g, out, which);
  if (gave_up_) return false;
  if (found) out.rule = list.rules[which];
  if (g_.injections.empty()) return found;

  // The grammar's injections that apply to the current scopes: the earliest of their matches,
  // the first injection on a tie.
  Found best;
  int best_priority = 0;
  for (Injection& injection : g_.injections) {
    if (!g_.injection_applies(injection, stack->content_scopes)) continue;
    CompiledList& ilist = g_.rule_list(injection.rule);
    Found f;
    size_t w = 0;
    if (!search(ilist, pos, first, allow_g, f, w)) {
      if (gave_up_) return false;
      continue;
    }
    if (best.rule == kNoRule || f.groups[0].start < best.groups[0].start) {
      f.rule = ilist.rules[w];
      best = std::move(f);
      best_priority = int(injection.selector.priority());
      if (best.groups[0].start == int32_t(pos)) break;
    }
  }
  if (best.rule == kNoRule) return found;
  // An injection wins when it matches earlier, or as early with a left priority.
  if (!found || best.groups[0].start < out.groups[0].start ||
      (best_priority < 0 && best.groups[0].start == out.groups[0].start)) {
    out = std::move(best);
    return true;
  }
  return found;
}

void LineRun::captures(const State* frame, const ScopeStack* base, const std::vector<CaptureRule>& rules,
                       const std::vector<CaptureRange>& groups, bool first) {
  if (rules.empty() || groups.empty()) return;
  struct Open {
    const ScopeStack* scopes;
    size_t end;
  };
  // Captures nest no deeper than a pattern's groups; most patterns have a handful.
  zoda::small_vec::SmallVec<Open, 16> open;
  const size_t max_end = size_t(groups[0].end);
  const size_t n = std::min(rules.size(), groups.size());
  for (size_t i = 0; i < n && !gave_up_; ++i) {
    const CaptureRule& rule = rules[i];
    if (!rule.present) continue;
    const CaptureRange g = groups[i];
    if (!g.matched() || g.end <= g.start) continue;
    const size_t start = size_t(g.start), end = size_t(g.end);
    if (start > max_end) break;
    while (!open.empty() && open.back().end <= start) {
      sink_.produce(open.back().scopes, open.back().end);
      open.pop_back();
    }
    sink_.produce(open.empty() ? base : open.back().scopes, start);
    if (rule.retokenize != kNoRule && depth_ < kMaxCaptureDepth) {
      // The capture's patterns tokenize what it captured, as a line ending where it ends.
      const ScopeStack* name = g_.push_name(base, rule.name, text_, groups);
      const ScopeStack* content = g_.push_name(name, rule.content_name, text_, groups);
      const State* inner = g_.intern_state(StateKey{frame, rule.retokenize, name, content, nullptr, false});
      LineRun nested(g_, text_.substr(0, end), sink_, limits_, gave_up_, depth_ + 1);
      (void)nested.run(inner, start, first && start == 0, false);
      continue;
    }
    if (!rule.name.empty()) {
      const ScopeStack* scopes = g_.push_name(open.empty() ? base : open.back().scopes, rule.name, text_, groups);
      open.push_back({scopes, end});
    }
  }
  while (!open.empty()) {
    sink_.produce(open.back().scopes, open.back().end);
    open.pop_back();
  }
}

void LineRun::begin(const State* stack, size_t pos, bool first, bool check_while) {
  stack_ = stack;
  pos_ = pos;
  first_ = first;
  anchor_ = -1;
  pushed_.clear();
  done_ = false;
  if (!check_while) return;
  anchor_ = stack->begin_captured_eol ? 0 : -1;
  // Every `while` below the top must still hold, the outermost first; the first that does not
  // ends its rule and everything inside it.
  std::vector<const State*> whiles;
  for (const State* w = stack->nearest_while; w; w = w->parent ? w->parent->nearest_while : nullptr)
    whiles.push_back(w);
  for (size_t i = whiles.size(); i-- > 0;) {
    const State* w = whiles[i];
    Found f;
    size_t which = 0;
    if (!search(g_.while_list_for(w), pos_, first_, int64_t(pos_) == anchor_, f, which)) {
      if (gave_up_) {
        done_ = true;
        return;
      }
      stack_ = w->parent;
      break;
    }
    const CaptureRange m = f.groups[0];
    sink_.produce(w->content_scopes, size_t(m.start));
    captures(w, w->content_scopes, g_.rules[size_t(w->rule)].end_captures, f.groups, first_);
    sink_.produce(w->content_scopes, size_t(m.end));
    anchor_ = m.end;
    if (size_t(m.end) > pos_) {
      pos_ = size_t(m.end);
      first_ = false;
    }
  }
}

bool LineRun::step() {
  if (done_ || gave_up_) return false;
  const size_t len = text_.size();
  Found& m = m_;
  if (!match(stack_, pos_, anchor_, first_, m)) {
    if (!gave_up_) sink_.produce(stack_->content_scopes, len);
    done_ = true;
    return false;
  }
  const size_t start = size_t(m.groups[0].start), end = size_t(m.groups[0].end);
  const bool advanced = end > pos_;
  // Steps over one character instead of a match that took nothing; false at the line's end.
  const auto over = [&] {
    done_ = !step_over();
    return !done_;
  };

  if (m.rule == kEndRule) {
    const State* popped = stack_;
    const Rule& rule = g_.rules[size_t(popped->rule)];
    sink_.produce(popped->content_scopes, start);
    captures(popped, popped->name_scopes, rule.end_captures, m.groups, first_);
    sink_.produce(popped->name_scopes, end);
    Pushed was{popped, -1, -1};
    if (!pushed_.empty() && pushed_.back().state == popped) {
      was = pushed_.back();
      pushed_.pop_back();
    }
    stack_ = popped->parent;
    anchor_ = was.anchor;
    // Entered and left at one place: go on past the next character.
    if (!advanced && was.enter == int64_t(pos_)) return over();
  } else {
    const Rule& rule = g_.rules[size_t(m.rule)];
    sink_.produce(stack_->content_scopes, start);
    const ScopeStack* name = g_.push_name(stack_->content_scopes, rule.name, text_, m.groups);
    if (rule.kind == RuleKind::Match) {
      captures(stack_, name, rule.captures, m.groups, first_);
      sink_.produce(name, end);
      if (!advanced) return over();
    } else {
      captures(stack_, name, rule.captures, m.groups, first_);
      sink_.produce(name, end);
      const ScopeStack* content = g_.push_name(name, rule.content_name, text_, m.groups);
      const std::string* resolved =
          rule.end_has_back_references ? g_.intern_text(resolve_back_references(rule.end, text_, m.groups)) : nullptr;
      const State* next = g_.intern_state(StateKey{stack_, m.rule, name, content, resolved, end == len});
      if (!advanced) {
        // The same rule begun again here, with nothing taken in between, would loop.
        bool again = false;
        for (size_t i = pushed_.size(); i-- > 0 && pushed_[i].enter == int64_t(pos_);)
          again = again || pushed_[i].state->rule == m.rule;
        if (again) return over();
      }
      pushed_.push_back({next, int64_t(pos_), anchor_});
      stack_ = next;
      anchor_ = int64_t(end);
    }
  }
  if (end > pos_) {
    pos_ = end;
    first_ = false;
  }
  return !gave_up_;
}

}  // namespace

struct LineTokenizer::Impl {
  Impl(Grammar::Impl& g, std::string_view line, const State* start, bool first_line, const TokenizeLimits& limits)
      : grammar(g), start(start ? start : g.initial), scan{limits.retry_in_match, limits.retry_in_search} {
    if (line.size() > limits.max_line_bytes || !support::text::is_utf8(line)) {
      result = {this->start, true};
      done = true;
      return;
    }
    // Patterns see the line with its break, as `$` and `\n` in them expect.
    text.reserve(line.size() + 1);
    text.assign(line);
    text += '\n';
    first = first_line;
  }

  Grammar::Impl& grammar;
  const State* start;
  std::string text;
  std::vector<Token> tokens;
  Sink sink{tokens};
  ScanLimits scan;
  bool gave_up = false;
  bool first = false;
  bool begun = false;
  bool done = false;
  LineResult result;
  std::optional<LineRun> run;
};

LineTokenizer::LineTokenizer(const Grammar& grammar, std::string_view line, const State* start, bool first_line,
                             const TokenizeLimits& limits)
    : impl_(std::make_unique<Impl>(*grammar.impl_, line, start, first_line, limits)) {}

LineTokenizer::~LineTokenizer() = default;
LineTokenizer::LineTokenizer(LineTokenizer&&) noexcept = default;
LineTokenizer& LineTokenizer::operator=(LineTokenizer&&) noexcept = default;

bool LineTokenizer::run() {
  StepBudget unlimited;
  return run(unlimited);
}

bool LineTokenizer::run(StepBudget& budget) {
  Impl& t = *impl_;
  if (t.done) return true;
  std::lock_guard lock(t.grammar.mutex);
  if (!t.begun) {
    t.begun = true;
    t.run.emplace(t.grammar, t.text, t.sink, t.scan, t.gave_up, 0);
    t.run->begin(t.start, 0, t.first, true);
  }
  for (;;) {
    // Every match reads the clock: a match over a long line can take milliseconds.
    if (budget.steps == 0 || std::chrono::steady_clock::now() >= budget.deadline) return false;
    if (budget.steps != SIZE_MAX) --budget.steps;
    if (!t.run->step()) break;
  }
  t.done = true;
  if (t.gave_up) {
    t.tokens.clear();
    t.result = {t.start, true};
  } else {
    t.result = {t.run->stack(), false};
  }
  t.run.reset();
  return true;
}

bool LineTokenizer::done() const { return impl_->done; }

LineResult LineTokenizer::result() const { return impl_->result; }

std::vector<Token>& LineTokenizer::tokens() { return impl_->tokens; }

LineResult Grammar::tokenize_line(std::string_view line, const State* start, bool first_line,
                                  std::vector<Token>& tokens, const TokenizeLimits& limits) const {
  LineTokenizer t(*this, line, start, first_line, limits);
  // The caller's vector is filled, keeping what it holds room for.
  tokens.clear();
  std::swap(tokens, t.tokens());
  (void)t.run();
  std::swap(tokens, t.tokens());
  return t.result();
}

}  // namespace kit_syntax
