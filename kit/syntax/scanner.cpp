#include "kit/syntax/scanner_internal.h"

#include "kit/syntax/testing.h"

#include <oniguruma.h>

#include <atomic>
#include <optional>
#include <unordered_map>

#include "zoda/base/shared_library.h"
#include "zoda/base/small_vec.h"

namespace kit_syntax {

namespace {

// Oniguruma, opened on first use rather than linked: the library also defines the C library's
// POSIX `regcomp` and `regexec`, which would stand in for the C library's own in every other
// library of the process (the OpenGL driver's configuration reader hangs on them). Opened
// locally, its names stay its own.
struct Onig {
  decltype(&onig_initialize) initialize;
  decltype(&onig_copy_syntax) copy_syntax;
  decltype(&onig_get_syntax_behavior) get_syntax_behavior;
  decltype(&onig_set_syntax_behavior) set_syntax_behavior;
  decltype(&onig_new) make;
  decltype(&onig_free) free;
  decltype(&onig_error_code_to_str) error_code_to_str;
  decltype(&onig_regset_new) regset_new;
  decltype(&onig_regset_free) regset_free;
  decltype(&onig_regset_add) regset_add;
  decltype(&onig_regset_replace) regset_replace;
  decltype(&onig_regset_number_of_regex) regset_number_of_regex;
  decltype(&onig_regset_search_with_param) regset_search_with_param;
  decltype(&onig_regset_get_region) regset_get_region;
  decltype(&onig_new_match_param) new_match_param;
  decltype(&onig_initialize_match_param) initialize_match_param;
  decltype(&onig_free_match_param) free_match_param;
  decltype(&onig_set_retry_limit_in_match_of_match_param) set_retry_limit_in_match;
  decltype(&onig_set_retry_limit_in_search_of_match_param) set_retry_limit_in_search;
  decltype(&onig_match_with_param) match_with_param;
  decltype(&onig_region_new) region_new;
  decltype(&onig_region_free) region_free;
  OnigEncodingType* utf8;
  OnigSyntaxType* oniguruma;
  // The syntax grammars are written for (Oniguruma's own: `\N` is "not a line break", `\h` a
  // hexadecimal digit), with the look-behinds of alternatives of different lengths that grammars
  // write ("(?<!(?:^|[^.])const)").
  OnigSyntaxType syntax;
};

std::optional<Onig> load_oniguruma() {
  zoda::Result<zoda::SharedLibrary> library = zoda::SharedLibrary::open("libonig.so.5");
  if (!library) return std::nullopt;
  Onig o{};
  library->resolve(o.initialize, "onig_initialize");
  library->resolve(o.copy_syntax, "onig_copy_syntax");
  library->resolve(o.get_syntax_behavior, "onig_get_syntax_behavior");
  library->resolve(o.set_syntax_behavior, "onig_set_syntax_behavior");
  library->resolve(o.make, "onig_new");
  library->resolve(o.free, "onig_free");
  library->resolve(o.error_code_to_str, "onig_error_code_to_str");
  library->resolve(o.regset_new, "onig_regset_new");
  library->resolve(o.regset_free, "onig_regset_free");
  library->resolve(o.regset_add, "onig_regset_add");
  library->resolve(o.regset_replace, "onig_regset_replace");
  library->resolve(o.regset_number_of_regex, "onig_regset_number_of_regex");
  library->resolve(o.regset_search_with_param, "onig_regset_search_with_param");
  library->resolve(o.regset_get_region, "onig_regset_get_region");
  library->resolve(o.new_match_param, "onig_new_match_param");
  library->resolve(o.initialize_match_param, "onig_initialize_match_param");
  library->resolve(o.free_match_param, "onig_free_match_param");
  library->resolve(o.set_retry_limit_in_match, "onig_set_retry_limit_in_match_of_match_param");
  library->resolve(o.set_retry_limit_in_search, "onig_set_retry_limit_in_search_of_match_param");
  library->resolve(o.match_with_param, "onig_match_with_param");
  library->resolve(o.region_new, "onig_region_new");
  library->resolve(o.region_free, "onig_region_free");
  library->resolve(o.utf8, "OnigEncodingUTF8");
  library->resolve(o.oniguruma, "OnigSyntaxOniguruma");
  if (!library->complete()) return std::nullopt;
  OnigEncoding encodings[] = {o.utf8};
  o.initialize(encodings, 1);
  o.copy_syntax(&o.syntax, o.oniguruma);
  o.set_syntax_behavior(&o.syntax, o.get_syntax_behavior(&o.syntax) | ONIG_SYN_VARIABLE_LEN_LOOK_BEHIND);
  return o;
}

// Oniguruma's entry points; none when the library cannot be opened (logged once).
const Onig* onig() {
  static const std::optional<Onig> api = load_oniguruma();
  return api ? &*api : nullptr;
}

// A pattern tried alone may begin at no more than this many bytes: a call of its own costs as
// much as trying a few dozen patterns of a set at one place, so only patterns that begin at rare
// bytes ("/", "\"", a keyword's letter) are worth it.
constexpr size_t kMostBytesAlone = 24;
// How many patterns of the set are worth trying alone at one place rather than searching the set.
constexpr size_t kFewSetTries = 4;

std::atomic<bool> all_together{false};

const OnigUChar* bytes(std::string_view s) { return reinterpret_cast<const OnigUChar*>(s.data()); }

struct MatchParam {
  OnigMatchParam* p = onig()->new_match_param();
  MatchParam() { onig()->initialize_match_param(p); }
  ~MatchParam() { onig()->free_match_param(p); }
  MatchParam(const MatchParam&) = delete;
  MatchParam& operator=(const MatchParam&) = delete;
};

void copy_region(const OnigRegion* region, std::vector<CaptureRange>& groups) {
  groups.resize(size_t(region->num_regs));
  for (int i = 0; i < region->num_regs; ++i) groups[size_t(i)] = {region->beg[i], region->end[i]};
}

// Patterns searched together: the leftmost match, the first pattern of the set on a tie. The
// regexes are the pool's: taken out again before the set is freed, which would free them.
struct RegexSet {
  OnigRegSet* set = nullptr;
  std::vector<size_t> pattern;  // index in the set -> pattern index
  std::vector<std::unique_ptr<MatchParam>> params;
  std::vector<OnigMatchParam*> param_list;
  ScanLimits limits_set;  // what the parameters hold

  RegexSet() = default;
  RegexSet(const RegexSet&) = delete;
  RegexSet& operator=(const RegexSet&) = delete;
  ~RegexSet() { release(); }

  void release() {
    if (!set) return;
    for (int n = onig()->regset_number_of_regex(set); n > 0; --n) (void)onig()->regset_replace(set, n - 1, nullptr);
    onig()->regset_free(set);
    set = nullptr;
  }

  // False when Oniguruma refuses the regexes as a set.
  bool make(const std::vector<OnigRegex>& regs, std::vector<size_t> of) {
    if (regs.empty()) return true;
    if (onig()->regset_new(&set, 0, nullptr) != ONIG_NORMAL) {
      set = nullptr;
      return false;
    }
    for (OnigRegex reg : regs)
      if (onig()->regset_add(set, reg) != ONIG_NORMAL) {
        release();
        return false;
      }
    pattern = std::move(of);
    for (size_t i = 0; i < pattern.size(); ++i) {
      params.push_back(std::make_unique<MatchParam>());
      param_list.push_back(params.back()->p);
    }
    return true;
  }

  // The index of the matching pattern and where it matched; -1 none, -2 given up.
  int search(std::string_view text, size_t start, const ScanLimits& limits, int& position) {
    if (!set) return -1;
    if (limits.retry_in_match != limits_set.retry_in_match || limits.retry_in_search != limits_set.retry_in_search) {
      for (OnigMatchParam* p : param_list) {
        onig()->set_retry_limit_in_match(p, limits.retry_in_match);
        onig()->set_retry_limit_in_search(p, limits.retry_in_search);
      }
      limits_set = limits;
    }
    const OnigUChar* str = bytes(text);
    const OnigUChar* end = str + text.size();
    // Always to the text's end: with a narrower range Oniguruma answers some look-aheads as if
    // the text ended there.
    const int index = onig()->regset_search_with_param(set, str, end, str + start, end, ONIG_REGSET_POSITION_LEAD,
                                                    ONIG_OPTION_NONE, param_list.data(), &position);
    if (index == ONIG_MISMATCH) return -1;
    return index < 0 ? -2 : index;
  }
  const OnigRegion* region(int index) const { return onig()->regset_get_region(set, index); }
};

}  // namespace

class RegexPool {
 public:
  RegexPool() = default;
  RegexPool(const RegexPool&) = delete;
  RegexPool& operator=(const RegexPool&) = delete;
  ~RegexPool() {
    for (auto& [source, c] : compiled_)
      if (c.reg) onig()->free(c.reg);
  }

  // The pattern as compiled from `source` (its text with the variant's anchors), the message of
  // a failure added to `errors`.
  OnigRegex compile(const std::string& source, size_t index, const std::string& pattern, std::string& errors) {
    auto [it, added] = compiled_.try_emplace(source);
    if (added) it->second = compile_source(source);
    const Compiled& c = it->second;
    if (!c.reg && !c.message.empty())
      errors += "pattern " + std::to_string(index) + ": " + c.message + ": " + pattern + "\n";
    return c.reg;
  }

  // Where the pattern can begin in any variant.
  const StartSet& start(const std::string& pattern) {
    auto [it, added] = starts_.try_emplace(pattern);
    if (added) {
      it->second = start_set(pattern, true, true);
      it->second.add(start_set(pattern, false, false));
    }
    return it->second;
  }

 private:
  // What compiling a pattern gave: the regex, or Oniguruma's message.
  struct Compiled {
    OnigRegex reg = nullptr;
    std::string message;
  };

  static Compiled compile_source(const std::string& source) {
    Compiled c;
    const Onig* o = onig();
    if (!o) return c;
    OnigErrorInfo info;
    const int r = o->make(&c.reg, bytes(source), bytes(source) + source.size(), ONIG_OPTION_CAPTURE_GROUP, o->utf8,
                          const_cast<OnigSyntaxType*>(&o->syntax), &info);
    if (r == ONIG_NORMAL) return c;
    c.reg = nullptr;
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    o->error_code_to_str(message, r, &info);
    c.message = reinterpret_cast<const char*>(message);
    return c;
  }

  std::unordered_map<std::string, Compiled> compiled_;
  std::unordered_map<std::string, StartSet> starts_;
};

std::shared_ptr<RegexPool> make_regex_pool() { return std::make_shared<RegexPool>(); }

void search_all_together(bool on) { all_together = on; }

// One variant: the patterns tried alone, compiled one by one, and the others as one set. For
// tests, every pattern in one set as well.
struct Scanner::Variant {
  std::vector<OnigRegex> regs;  // the pool's, by pattern index; null for the failed
  RegexSet together;
  bool allow_g = false;
  // The set's last search: on the text `text` from `from`, its leftmost match at `at` (none:
  // SIZE_MAX) by `index`. A later search of that text from between the two finds the same match
  // (patterns see the whole text, so a place matches alike whatever the start), and one from
  // anywhere after `from` finds none when that one did. `\G` holds only where a search starts:
  // a variant that allows it answers only a search from the same start.
  uint64_t text = 0;
  size_t from = 0;
  size_t at = SIZE_MAX;
  size_t index = 0;
  std::vector<CaptureRange> groups;
  std::unique_ptr<RegexSet> all;
  OnigRegion* region = onig()->region_new();
  std::string errors;
  std::string source_a_g;  // how the variant rewrites anchors: 'a' and 'g' when allowed

  Variant() = default;
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { onig()->region_free(region, 1); }
};

Scanner::Scanner(std::vector<std::string> patterns, std::shared_ptr<RegexPool> pool)
    : patterns_(std::move(patterns)), pool_(std::move(pool)) {
  starts_.reserve(patterns_.size());
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const std::string& p = patterns_[i];
    any_a_ = any_a_ || has_escape(p, 'A');
    any_g_ = any_g_ || has_escape(p, 'G');
    // One start set good for every variant.
    const StartSet& s = pool_->start(p);
    starts_.push_back(s);
    alone_.push_back(!s.anywhere && s.bytes.count() <= kMostBytesAlone);
    if (!alone_.back()) {
      first_in_set_ = std::min(first_in_set_, i);
      in_set_.push_back(uint32_t(i));
      continue;
    }
    for (size_t b = 0; b < 256; ++b)
      if (s.bytes[b]) by_byte_[b].push_back(uint32_t(i));
    if (s.at_text_start || s.at_text_end || s.at_search_start) at_places_.push_back(uint32_t(i));
  }
}

Scanner::~Scanner() = default;

Scanner::Variant& Scanner::variant(bool allow_a, bool allow_g) {
  // Patterns without an anchor share one variant.
  allow_a = allow_a && any_a_;
  allow_g = allow_g && any_g_;
  std::unique_ptr<Variant>& v = variants_[(allow_a ? 2 : 0) + (allow_g ? 1 : 0)];
  if (!v) {
    v = std::make_unique<Variant>();
    v->source_a_g = std::string(allow_a ? "a" : "") + (allow_g ? "g" : "");
    v->allow_g = allow_g;
    v->regs.assign(patterns_.size(), nullptr);
    std::vector<OnigRegex> regs;
    std::vector<size_t> of;
    for (size_t i = 0; i < patterns_.size(); ++i) {
      OnigRegex reg = pool_->compile(with_anchors(patterns_[i], allow_a, allow_g), i, patterns_[i], v->errors);
      if (!reg) continue;
      v->regs[i] = reg;
      if (!alone_[i]) {
        regs.push_back(reg);
        of.push_back(i);
      }
    }
    if (!v->together.make(std::move(regs), std::move(of))) v->errors += "the patterns do not make a set\n";
  }
  return *v;
}

bool oniguruma_available() { return onig() != nullptr; }

uint64_t new_text_id() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Every pattern of the variant as one set: the tests' reference, and the answer where the faster
// search gives up. That one can give up where this one would not: its set searches on past a
// match tried alone, and it tries alone patterns where a pattern of the set wins.
ScanOutcome Scanner::search_together(Variant& here, std::string_view text, size_t start, const ScanLimits& limits,
                                     size_t& which, std::vector<CaptureRange>& groups) {
  if (!here.all) {
    std::vector<OnigRegex> regs;
    std::vector<size_t> of;
    std::string ignored;
    const bool a = here.source_a_g.find('a') != std::string::npos, g = here.source_a_g.find('g') != std::string::npos;
    for (size_t i = 0; i < patterns_.size(); ++i)
      if (OnigRegex reg = pool_->compile(with_anchors(patterns_[i], a, g), i, patterns_[i], ignored)) {
        regs.push_back(reg);
        of.push_back(i);
      }
    here.all = std::make_unique<RegexSet>();
    (void)here.all->make(std::move(regs), std::move(of));
  }
  int position = 0;
  const int index = here.all->search(text, start, limits, position);
  if (index == -2) return ScanOutcome::GaveUp;
  if (index < 0) return ScanOutcome::None;
  copy_region(here.all->region(index), groups);
  which = here.all->pattern[size_t(index)];
  return ScanOutcome::Found;
}

ScanOutcome Scanner::search(std::string_view text, uint64_t text_id, size_t start, bool allow_a, bool allow_g,
                            const ScanLimits& limits, size_t& which, std::vector<CaptureRange>& groups) {
  if (start > text.size() || !onig()) return ScanOutcome::None;
  Variant& here = variant(allow_a, allow_g);

  if (all_together) return search_together(here, text, start, limits, which, groups);

  const OnigUChar* str = bytes(text);
  const OnigUChar* end = str + text.size();
  thread_local MatchParam param;
  onig()->set_retry_limit_in_match(param.p, limits.retry_in_match);
  // The patterns tried alone at one place, those it allows in list order, from `first` and
  // before `stop`: 1 a match (its groups taken), 0 none, -1 given up.
  // Where this search gives up, the reference answers.
  auto give_up = [&] { return search_together(here, text, start, limits, which, groups); };
  auto alone_at = [&](Variant& v, size_t place, size_t first, size_t stop) -> int {
    const std::vector<uint32_t>* list =
        place < text.size() ? &by_byte_[static_cast<unsigned char>(text[place])] : nullptr;
    const bool special = place == 0 || place == text.size() || place == start;
    size_t a = 0, b = 0;
    const size_t na = list ? list->size() : 0, nb = special ? at_places_.size() : 0;
    // The byte's list and, at the special places, the anchored ones, merged in list order.
    while (a < na || b < nb) {
      uint32_t i;
      if (b >= nb || (a < na && (*list)[a] <= at_places_[b])) {
        i = (*list)[a++];
        if (b < nb && at_places_[b] == i) ++b;
      } else {
        i = at_places_[b++];
        if (!starts_[i].allows(text, place, start)) continue;
      }
      if (i < first) continue;
      if (i >= stop) break;
      OnigRegex reg = v.regs[i];
      if (!reg) continue;
      const int r = onig()->match_with_param(reg, str, end, str + place, v.region, ONIG_OPTION_NONE, param.p);
      if (r == ONIG_MISMATCH) continue;
      if (r < 0) return -1;
      copy_region(v.region, groups);
      which = i;
      return 1;
    }
    return 0;
  };

  // A pattern tried alone that matches at the start before the set's first pattern in the list
  // wins without the set being searched: most searches match where they start.
  if (const int r = alone_at(here, start, 0, first_in_set_); r != 0) return r > 0 ? ScanOutcome::Found : give_up();
  // One after it that matches there wins over the set unless a pattern of the set before it in
  // the list matches there too: none can when none can begin there, and a few that can are
  // tried there alone rather than the set searched.
  const int at_start = alone_at(here, start, first_in_set_, patterns_.size());
  if (at_start < 0) return give_up();
  const size_t alone_found = which;
  if (at_start > 0) {
    zoda::small_vec::SmallVec<uint32_t, kFewSetTries> before;
    bool many = false;
    for (size_t k = 0; k < in_set_.size() && in_set_[k] < alone_found && !many; ++k) {
      if (!starts_[in_set_[k]].allows(text, start, start)) continue;
      if (before.size() == kFewSetTries) many = true;
      else before.push_back(in_set_[k]);
    }
    if (!many) {
      for (uint32_t j : before) {
        if (!here.regs[j]) continue;
        const int r = onig()->match_with_param(here.regs[j], str, end, str + start, here.region, ONIG_OPTION_NONE, param.p);
        if (r == ONIG_MISMATCH) continue;
        if (r < 0) return give_up();
        copy_region(here.region, groups);
        which = j;
        return ScanOutcome::Found;
      }
      which = alone_found;
      return ScanOutcome::Found;
    }
  }

  // The patterns of the set over the rest of the text.
  const bool reusable = here.text == text_id && here.from <= start && (here.from == start || !here.allow_g) &&
                        (here.at == SIZE_MAX || start <= here.at);
  if (!reusable) {
    int position = 0;
    const int index = here.together.search(text, start, limits, position);
    if (index == -2) {
      here.text = 0;
      return give_up();
    }
    here.text = text_id;
    here.from = start;
    here.at = index >= 0 ? size_t(position) : SIZE_MAX;
    if (index >= 0) {
      here.index = here.together.pattern[size_t(index)];
      copy_region(here.together.region(index), here.groups);
    }
  }
  const size_t found_at = here.at == SIZE_MAX ? text.size() + 1 : here.at;
  const size_t found = here.index;
  if (at_start > 0 && !(found_at == start && found < alone_found)) {
    which = alone_found;
    return ScanOutcome::Found;
  }

  // The patterns tried alone, place by place after the start up to there: earlier, or as early
  // and before it in the list, they win. From a later place than the search's start `\G`
  // cannot match.
  Variant& later = variant(allow_a, false);
  const size_t last = std::min(found_at, text.size());
  for (size_t place = start + 1; at_start == 0 && place <= last; ++place) {
    const size_t stop = place == found_at ? found : patterns_.size();
    if (const int r = alone_at(later, place, 0, stop); r != 0) return r > 0 ? ScanOutcome::Found : give_up();
  }
  if (found_at > text.size()) return ScanOutcome::None;
  groups = here.groups;
  which = found;
  return ScanOutcome::Found;
}

std::string pattern_errors(const std::string& pattern) {
  if (!onig()) return "the Oniguruma library cannot be opened\n";
  std::string errors;
  RegexPool pool;
  const bool a = has_escape(pattern, 'A'), g = has_escape(pattern, 'G');
  for (bool allow_a : {false, true})
    for (bool allow_g : {false, true}) {
      if ((allow_a && !a) || (allow_g && !g)) continue;
      std::string e;
      (void)pool.compile(with_anchors(pattern, allow_a, allow_g), 0, pattern, e);
      if (errors.find(e) == std::string::npos) errors += e;
    }
  return errors;
}

std::string Scanner::compile_all() {
  std::string errors;
  for (bool a : {false, true})
    for (bool g : {false, true}) {
      const std::string& e = variant(a, g).errors;
      if (errors.find(e) == std::string::npos) errors += e;
    }
  return errors;
}

}  // namespace kit_syntax
