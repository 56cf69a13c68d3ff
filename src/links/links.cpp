// The link pattern (compiled once, with bounds on each match), resolving found texts, terminal words and the opener.
#include "src/links/links.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/json.h"
#include "support/log.h"
#include "support/process.h"
#include "support/regex.h"
#include "support/text.h"

namespace mirvo_app::links {

namespace {

// Finds links in text, works out what they point to and opens them. A byte offset goes to find,
// which gives the range of the link around it; resolve turns that text into a URL or an existing
// file, and open checks the target again before it starts the opener. Separately, word picks the
// word at an offset and terminal_address matches it against the list of terminals. The opener's
// name is shared between threads under a lock, while the terminal source belongs to the thread
// that set it.
constexpr std::string_view links_target = "mirvo_app::links";

// The pattern's pieces. Debian 12's PCRE2 refuses look-behind of variable length, so the
// relative stem's "not after a word character, nor after $ and digits" is written as the
// equivalent "not after a word character or $".
constexpr std::string_view link_schemes =
    "https?://|mailto:|ftp://|file:|ssh:|git://|ssh://|tel:|magnet:|ipfs://|ipns://|gemini://|gopher://|news:";
// A host in square brackets with an optional port, such as [::1]:8080.
constexpr std::string_view link_bracket_host = R"((?:\[[:0-9a-fA-F]+(?:[:0-9a-fA-F]*)+\](?::[0-9]+)?))";
// Differs from the path characters by the comma: a URL may contain one, a path ends before it.
// Neither class holds brackets, quotes or spaces.
constexpr std::string_view link_url_char = R"([\w\-.~:/?#@!$&*+,;=%])";
constexpr std::string_view link_path_char = R"([\w\-.~:\/?#@!$&*+;=%])";
// Lets a URL ending in "a_(b)" keep its closing bracket, while a bracket that was opened before
// the URL stays outside.
constexpr std::string_view link_bracket_suffix = R"((?:[\(\[]\w*[\)\]])?)";
// Makes the match give back a comma or point at its end, so the full stop of a sentence is not
// part of the URL.
constexpr std::string_view link_no_trailing_point = R"((?<![,.]))";
constexpr std::string_view link_no_trailing_colon = R"((?<!:))";
// Looks for a point further on in the same run of path characters. The relative form depends on
// it: "src/main.cpp" qualifies, a bare "and/or" does not.
constexpr std::string_view link_point_ahead = R"((?=[\w\-.~:\/?#@!$&*+;=%]*\.))";
constexpr std::string_view link_no_point_ahead = R"((?![\w\-.~:\/?#@!$&*+;=%]*\.))";
// Continues a path over a space, but in each further word just up to a slash or point. A word that
// starts a URL or a path of its own is refused, so "/a/b.c /d/e.f" stays two links.
constexpr std::string_view link_spaced_to_point =
    R"((?:(?<!:) (?!\w+:\/\/)(?!\.{0,2}\/)(?!~\/)[\w\-.~:\/?#@!$&*+;=%]*[\/.])*)";
constexpr std::string_view link_spaced =
    R"((?:(?<!:) (?!\w+:\/\/)(?!\.{0,2}\/)(?!~\/)[\w\-.~:\/?#@!$&*+;=%]+)*)";
// The ways a path may begin: ../, ./, ~/, a $NAME/ with optional folders before it, a folder
// starting with a point, or a single slash. The look-around on that slash keeps "//" from starting
// a path.
constexpr std::string_view link_path_start =
    R"((?:\.\.\/|\.\/|(?<!\w)~\/|(?:[\w][\w\-.]*\/)*(?<!\w)\$[A-Za-z_]\w*\/|\.[\w][\w\-.]*\/|(?<![\w~\/])\/(?!\/)))";
constexpr std::string_view link_relative_stem = R"((?<![\w$])[\w][\w\-.]*\/)";

// Bounds on the engine's work for one match attempt: crafted output can make the nested
// repetitions backtrack exponentially, and this runs on the UI thread at every render while the
// link modifier is held. Reaching a bound counts as no match.
constexpr uint32_t link_match_limit = 200'000;
constexpr uint32_t link_depth_limit = 1'000;

// Alternatives are tried from left to right at each position, so a URL wins over a path and a path
// over the relative form. Their order is part of the result.
std::string link_pattern_text() {
  std::string s;
  auto add = [&](std::string_view piece) { s.append(piece); };
  // URL
  add("(?:"), add(link_schemes), add(")(?:"), add(link_bracket_host), add("|"), add(link_url_char), add("+"),
      add(link_bracket_suffix), add(")+"), add(link_no_trailing_point);
  add("|");
  // path
  add(link_path_start), add("(?:"), add(link_point_ahead), add(link_path_char), add("+"), add(link_spaced_to_point),
      add(link_no_trailing_colon), add("|"), add(link_no_point_ahead), add(link_path_char), add("+"), add(link_spaced),
      add(link_no_trailing_colon), add(")");
  add("|");
  // relative path
  add(link_point_ahead), add(link_relative_stem), add(link_path_char), add("+"), add(link_no_trailing_colon);
  return s;
}

const support::regex::Regex& link_pattern() {
  static const support::regex::Regex pattern = [] {
    auto compiled = support::regex::Regex::compile(link_pattern_text(), {link_match_limit, link_depth_limit});
    // The pattern is built from constants, so a failure here does not depend on any text being
    // searched; the process ends rather than run without links.
    if (!compiled) {
      std::fputs("link pattern\n", stderr);
      std::abort();
    }
    return *std::move(compiled);
  }();
  return pattern;
}

// Follows symbolic links, so a dangling one counts as missing. Folders count as existing, and a
// path that cannot be examined does not.
bool link_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> link_home() {
  // An empty HOME is treated like an unset one and falls through to the password database.
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::string(pw->pw_dir);
  return std::nullopt;
}

std::string link_join(const std::string& folder, std::string_view rest) {
  // "/a" and "b" give "/a/b", as do "/a/" and "b". An empty folder with a rest gives a path from
  // the root, so "$X/b" with X set but empty becomes "/b".
  if (rest.empty()) return folder;
  std::string out = folder;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(rest);
  return out;
}

// The file a found text names, before the existence check; none when it cannot be built.
std::optional<std::string> link_path(std::string_view text, const std::optional<std::string>& folder) {
  std::string path;
  if (text.starts_with("~/")) {
    auto home = link_home();
    if (!home) return std::nullopt;
    path = link_join(*home, text.substr(2));
  } else if (text.starts_with("$")) {
    std::string_view rest_all = text.substr(1);
    size_t slash = rest_all.find('/');
    // "$HOME/x" splits into the name HOME and the rest "x"; without a slash the whole remainder is
    // the name.
    std::string name(rest_all.substr(0, slash));
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : rest_all.substr(slash + 1);
    std::optional<std::string> base;
    if (name == "HOME") {
      base = link_home();
    } else if (name == "PWD") {
      // PWD stands for the folder passed in, not for this process's own variable.
      base = folder;
    } else if (const char* value = name.empty() ? nullptr : std::getenv(name.c_str())) {
      base = std::string(value);
    }
    if (!base) return std::nullopt;
    path = link_join(*base, rest);
  } else {
    path.assign(text);
  }
  if (path.empty()) return std::nullopt;
  // A variable with a relative value arrives here too and is joined to the folder like any other
  // relative path.
  if (path.front() != '/') {
    if (!folder || folder->empty()) return std::nullopt;
    path = link_join(*folder, path);
  }
  // Only absolute paths leave here: a relative folder is taken from the process's.
  if (path.front() != '/') {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    path = absolute.string();
  }
  return path;
}

// Drops one ":digits" suffix; false when there is none.
bool link_drop_line_number(std::string& path) {
  size_t digits = 0;
  while (digits < path.size() && path[path.size() - 1 - digits] >= '0' && path[path.size() - 1 - digits] <= '9')
    ++digits;
  // The length test must come before the character test: for a text of digits alone there is no
  // character in front of them to look at.
  if (digits == 0 || digits == path.size() || path[path.size() - 1 - digits] != ':') return false;
  path.resize(path.size() - 1 - digits);
  return true;
}

// Letters and numbers of any script count, by their Unicode properties. A colon does not, so it
// ends a word.
bool link_word_char(UChar32 c) {
  if (c == '-' || c == '.' || c == '/' || c == '_') return true;
  if (u_isUAlphabetic(c)) return true;
  int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Guards link_opener_program, which set_opener may change while open reads it.
std::mutex link_opener_lock;
std::string link_opener_program = "xdg-open";

TerminalSource& link_terminal_source() {
  // One source per thread: terminal_list sees just what set_terminal_source stored on the same
  // thread.
  thread_local TerminalSource source;
  return source;
}

}  // namespace

bool allowed_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 14> schemes = {
      "http", "https", "mailto", "ftp", "file", "ssh", "git", "tel", "magnet", "ipfs", "ipns", "gemini", "gopher", "news"};
  for (std::string_view s : schemes) {
    if (s.size() != scheme.size()) continue;
    bool same = true;
    // Setting bit 0x20 turns an ASCII capital into its small letter ('H' 0x48 into 'h' 0x68), and
    // no byte other than a letter becomes one. "HTTP" therefore passes.
    for (size_t i = 0; i < s.size() && same; ++i) same = s[i] == (scheme[i] | 0x20);
    if (same) return true;
  }
  return false;
}

// Walks the matches from the start of the text instead of searching at the offset, because a
// search begun in the middle of a link would find a cut-off one. Offsets are bytes and the end is
// exclusive.
std::optional<std::pair<size_t, size_t>> find(std::string_view text, size_t offset) {
  const support::regex::Regex& pattern = link_pattern();
  size_t start = 0;
  while (start <= text.size()) {
    support::regex::Found found = pattern.find(text, start);
    if (found.outcome != support::regex::Outcome::Match) return std::nullopt;  // none left, or the engine gave up
    size_t first = found.start, last = found.end;
    // Matches come in text order, so once one begins after the offset no later one can cover it.
    if (first > offset) return std::nullopt;
    if (offset < last) return std::pair{first, last};
    if (last > start) {
      start = last;
    } else {
      // An empty match cannot happen with this pattern; step over one character regardless.
      start = last + 1;
      while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    }
  }
  return std::nullopt;
}

bool url_like(std::string_view text) {
  size_t colon = text.find(':');
  // A single letter before the colon is no scheme, so "c:/x" is handled as a path.
  if (colon == std::string_view::npos || colon < 2) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(text[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = text[i];
    // A slash is not a scheme character, which sends "src/a.c:12" on to the path branch with its
    // line number.
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::optional<LinkTarget> resolve(std::string_view text, const std::optional<std::string>& folder) {
  if (url_like(text)) {
    // Only the pattern's own schemes open: a program's hyperlink must not reach a handler of
    // any other scheme (javascript:, data:, custom handlers).
    if (!allowed_scheme(text.substr(0, text.find(':')))) return std::nullopt;
    return Url{std::string(text)};
  }
  auto path = link_path(text, folder);
  if (!path) return std::nullopt;
  // The path is tried exactly as written first, so a file really named "a:12" wins over a file "a"
  // with a line number.
  if (link_exists(*path)) return File{std::move(*path)};
  if (!support::text::is_utf8(*path)) return std::nullopt;
  std::string shorter = *path;
  if (shorter.ends_with('.')) shorter.pop_back();
  // Takes off a line and a column: "/x/a.c:12:5." loses its point, then ":5", then ":12", leaving
  // "/x/a.c". The second call runs just when the first one removed something.
  if (link_drop_line_number(shorter)) link_drop_line_number(shorter);
  if (shorter != *path && !shorter.empty() && link_exists(shorter)) return File{std::move(shorter)};
  return std::nullopt;
}

std::optional<std::pair<size_t, size_t>> word(std::string_view text, size_t offset) {
  if (offset >= text.size()) return std::nullopt;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  // The ICU macros index with 32-bit integers, so a longer text is looked at up to that length.
  const int32_t length = static_cast<int32_t>(std::min(text.size(), size_t(INT32_MAX)));
  if (offset >= size_t(length) || U8_IS_TRAIL(s[offset])) return std::nullopt;
  auto char_at = [&](int32_t i, int32_t& next) {
    UChar32 c;
    next = i;
    // Ill-formed bytes give a negative value, which link_word_char refuses, so a word ends there.
    U8_NEXT(s, next, length, c);
    return c;
  };
  int32_t next = 0;
  if (!link_word_char(char_at(int32_t(offset), next))) return std::nullopt;
  int32_t end = next;
  while (end < length) {
    int32_t after = 0;
    if (!link_word_char(char_at(end, after))) break;
    end = after;
  }
  int32_t begin = int32_t(offset);
  while (begin > 0) {
    int32_t before = begin;
    UChar32 c;
    U8_PREV(s, 0, before, c);
    if (!link_word_char(c)) break;
    begin = before;
  }
  while (begin < end && text[begin] == '.') ++begin;
  while (end > begin && text[end - 1] == '.') --end;
  // Trimming points can move the range off the offset. In "a.b." offset 0 gives the range 0 to 3,
  // while offset 3, the last point, gives nothing; a word of points alone gives nothing either.
  if (size_t(begin) > offset || offset >= size_t(end)) return std::nullopt;
  return std::pair{size_t(begin), size_t(end)};
}

// A word without a slash takes the part before the slash from own: with own "a/1", the word "2"
// becomes "a/2", while "b/3" stays as it is. The result must equal a listed address exactly.
std::optional<std::string> terminal_address(std::string_view word, std::string_view own,
                                            const support::json::Value* terminals) {
  if (!terminals) return std::nullopt;
  const auto* list = terminals->as_array();
  if (!list) return std::nullopt;
  std::string candidate;
  if (word.find('/') != std::string_view::npos) {
    candidate.assign(word);
  } else if (size_t slash = own.find('/'); slash != std::string_view::npos) {
    candidate.assign(own.substr(0, slash)).append("/").append(word);
  } else {
    candidate.assign(word);
  }
  for (const support::json::Value& entry : *list) {
    const support::json::Value* address = entry.find("address");
    const std::string* text = address ? address->as_string() : nullptr;
    // Entries without a text address are passed over.
    if (text && *text == candidate) return candidate;
  }
  return std::nullopt;
}

void set_terminal_source(TerminalSource source) { link_terminal_source() = std::move(source); }

const support::json::Value* terminal_list() {
  const TerminalSource& source = link_terminal_source();
  // Without a source the list is null, which terminal_address takes as no match.
  return source ? source() : nullptr;
}

void set_opener(std::string program) {
  std::lock_guard lock(link_opener_lock);
  link_opener_program = std::move(program);
}

// Repeats the scheme and absolute-path checks, so it does not depend on the target having come
// from resolve.
void open(const LinkTarget& target) {
  std::string argument;
  if (const auto* url = std::get_if<Url>(&target)) {
    if (!url_like(url->text) || !allowed_scheme(std::string_view(url->text).substr(0, url->text.find(':')))) {
      MIRVO_WARN(links_target, "not opening a link of a refused scheme");
      return;
    }
    argument = url->text;
  } else if (const auto* file = std::get_if<File>(&target)) {
    if (!file->path.starts_with('/')) {
      MIRVO_WARN(links_target, "not opening a relative path");
      return;
    }
    argument = file->path;
  } else {
    return;
  }
  // The checks above already keep it out; an opener must never read a link as an option.
  if (argument.starts_with('-')) return;
  // The name is copied under the lock, which is released before the process is started.
  std::string program;
  {
    std::lock_guard lock(link_opener_lock);
    program = link_opener_program;
  }
  support::process::Options options;
  options.in = support::process::Stdio::Null;
  options.out = support::process::Stdio::Null;
  options.err = support::process::Stdio::Null;
  auto child = support::process::spawn({program, argument}, options);
  if (!child) {
    MIRVO_WARN(links_target, "cannot run {}: {}", program, child.error().message());
    return;
  }
  // The child is waited for off the UI thread, so none is left behind as a zombie.
  pid_t pid = child->pid;
  try {
    // The pid is captured by value because the detached thread outlives this call. If no thread
    // can be started, the wait happens here and blocks until the opener ends.
    std::thread([pid] { (void)support::process::wait(pid); }).detach();
  } catch (const std::system_error& error) {
    MIRVO_WARN(links_target, "cannot wait for {}: {}", program, error.what());
    (void)support::process::wait(pid);
  }
}

}  // namespace mirvo_app::links
