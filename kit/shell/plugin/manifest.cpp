/*
 * Loads an application's manifest from disk and turns it into a validated PluginManifest, or into
 * the first problem met. PluginManifest::read opens the file, bounds its size, checks the encoding
 * and hands the text to parse_inner, then adds the path to whatever problem comes back.
 * parse_inner settles the set of keys first and then takes the fields in a fixed order; that order
 * decides which of several mistakes is reported. Dependencies go through two stages, conversion
 * from either written form and then the rules on names and refs. The capabilities block is read
 * and checked by CapabilitiesFile.
 */
#include "kit/shell/plugin/manifest.h"

#include <fcntl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/core.h>

#include "kit/shell/plugin/record.h"
#include "kit/shell/plugin/semver.h"
#include "kit/shell/policy/limited_read.h"
#include "kit/shell/policy/owned_fd.h"
#include "support/json.h"
#include "support/text.h"

namespace rizi_vivuz::plugin {

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
using record::ParseError;
using record::Read;
using record::Value;

constexpr std::string_view kGitHubHost = "github.com";
constexpr std::string_view kDependencyObjectFields[] = {"git", "branch", "tag", "entry"};
// Compared with the whole dependency name, so `url` is taken but `url/extra` is not.
constexpr std::string_view kReservedModules[] = {
    "zoda", "zoda-deck", "dedo-rive", "rizi-vivuz", "vave-vav", "rari-dodorivod", "buffer", "crypto", "console",
    "os",   "net",       "url",       "path",       "zlib",     "process",        "websocket", "fs/promises"};

template <class T>
using Checked = std::expected<T, ManifestProblem>;

ManifestProblem problem(ProblemKind kind, std::string field, std::string value = {},
                        std::optional<std::string> detail = std::nullopt) {
  return ManifestProblem{kind, std::move(field), std::move(value), std::move(detail)};
}

// The Unicode scalar values of UTF-8 text; a byte that is not UTF-8 counts as U+FFFD.
std::vector<UChar32> scalars(std::string_view text) {
  std::vector<UChar32> out;
  const auto size = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    // Moves `i` past the bytes it consumed, at least one, so the loop needs no step of its own; a
    // negative `c` marks ill-formed input.
    U8_NEXT(text.data(), i, size, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

bool is_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// True for no characters at all, so one call refuses both "" and a text of spaces.
bool is_blank(std::string_view text) {
  std::vector<UChar32> chars = scalars(text);
  return std::all_of(chars.begin(), chars.end(), is_white_space);
}

bool has_white_space(std::string_view text) {
  std::vector<UChar32> chars = scalars(text);
  return std::any_of(chars.begin(), chars.end(), is_white_space);
}

std::string encode(UChar32 c) {
  char out[4];
  int32_t n = 0;
  UBool error = false;
  // Four bytes hold the longest UTF-8 sequence; `error` is set for a value that has no encoding,
  // such as a surrogate.
  U8_APPEND(out, n, 4, c, error);
  if (error) return "\xEF\xBF\xBD";  // U+FFFD
  return std::string(out, static_cast<size_t>(n));
}

// What a manifest's value is, as the texts name it.
std::string_view found_text(const Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return "a boolean";
    case json::Kind::String: return "a string";
    case json::Kind::Array: return "an array";
    case json::Kind::Object: return "an object";
    default: return "a number";
  }
}

// Makes an explicit null count as absent: `"version": null` keeps the default and `"id": null` is
// a missing field.
const Value* member(const Value& object, std::string_view key) {
  const Value* v = object.find(key);
  return v && !v->is_null() ? v : nullptr;
}

// The text comes back untrimmed; a blank one is an error, so callers may rely on at least one
// character.
Checked<std::string> string_field(const Value& object, std::string_view key) {
  const Value* v = member(object, key);
  if (!v) return std::unexpected(problem(ProblemKind::MissingField, std::string(key)));
  const std::string* s = v->as_string();
  if (!s) return std::unexpected(problem(ProblemKind::WrongType, std::string(key), std::string(found_text(*v))));
  if (is_blank(*s)) return std::unexpected(problem(ProblemKind::EmptyField, std::string(key)));
  return *s;
}

std::optional<std::string> suggestion(std::string_view key) {
  std::optional<std::string> best;
  // Starting at 4 with a strict comparison lets through distances of 3 or less; on a tie the key
  // listed first in manifest_keys wins. `nmae` is 2 from `name`, one substitution for each swapped
  // letter, and so is close enough.
  size_t best_distance = 4;
  for (std::string_view known : manifest_keys) {
    size_t d = edit_distance(key, known);
    if (d < best_distance) {
      best_distance = d;
      best = std::string(known);
    }
  }
  return best;
}

// Needs a non-empty id because of front() and back(); string_field has seen to that.
std::optional<std::string> id_problem(std::string_view id) {
  for (UChar32 c : scalars(id)) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!allowed) return fmt::format("`{}` is not allowed", encode(c));
  }
  auto edge = [](char c) { return c == '.' || c == '-' || c == '_'; };
  // The loop has left only ASCII, so the first and last bytes are whole characters. `a--b` passes
  // and `a..b` does not, since only dots are refused in a row.
  if (edge(id.front()) || edge(id.back()) || id.find("..") != std::string_view::npos)
    return "it must begin and end with a letter or a digit";
  return std::nullopt;
}

std::optional<ManifestProblem> shell_version_problem(const std::string& text) {
  std::optional<SemanticVersion> required = SemanticVersion::parse(text);
  if (!required) return problem(ProblemKind::InvalidShellVersion, "", text);
  // Equal versions pass: only a shell older than the one asked for is refused. Dereferencing the
  // parse relies on the built-in shell_version being a valid semantic version.
  if (compare(*SemanticVersion::parse(shell_version), *required) < 0)
    return problem(ProblemKind::IncompatibleShellVersion, "", text);
  return std::nullopt;
}

// ---- Git dependencies

// Whether a location is written as a Git URL: with a scheme, or scp-like (user@host:path/with/slash).
bool is_git_url(std::string_view location) {
  if (location.find("://") != std::string_view::npos) return true;
  size_t colon = location.find(':');
  if (colon == std::string_view::npos) return false;
  // Split at the first colon: `user@host:team/repo` gives `user@host` and `team/repo` and is
  // accepted, whereas `host:team/repo` lacks the `@` and `user@host:repo` lacks the slash.
  std::string_view before = location.substr(0, colon), after = location.substr(colon + 1);
  return before.find('@') != std::string_view::npos && before.find('/') == std::string_view::npos && !after.empty() &&
         after.find('/') != std::string_view::npos;
}

// A URL git can be given: no blanks, not beginning or ending with "://", and not beginning with
// "-", which git would read as an option.
bool valid_git_url(std::string_view url) {
  return !has_white_space(url) && !url.starts_with("://") && !url.ends_with("://") && !url.starts_with('-');
}

std::expected<GitDependency, std::string> from_string_form(std::string_view text) {
  std::vector<UChar32> chars = scalars(text);
  // The empty test comes first since front() and back() need an element. A second `#` is refused
  // here, so the split below has one possible place.
  if (chars.empty() || is_white_space(chars.front()) || is_white_space(chars.back()) ||
      std::count(text.begin(), text.end(), '#') > 1)
    return std::unexpected("a string dependency must be a Git URL or GitHub owner/repository with one optional #Git ref");
  GitDependency out;
  out.from_string = true;
  std::string_view location = text;
  // `team/repo#v1.2` becomes selector `v1.2` and location `team/repo`; `team/repo#` is an error
  // instead of meaning no selector.
  if (size_t hash = text.find('#'); hash != std::string_view::npos) {
    std::string_view selector = text.substr(hash + 1);
    if (selector.empty()) return std::unexpected("a string dependency #Git ref must not be empty");
    if (!valid_git_ref_name(selector))
      return std::unexpected(fmt::format("string dependency selector `{}` is not a valid Git ref", selector));
    out.selector = std::string(selector);
    location = text.substr(0, hash);
  }
  // URLs hold slashes too, so they are told apart before the owner/repository split. A URL without
  // `#` leaves the selector unset; just the shorthand below falls back to `main`.
  if (is_git_url(location)) {
    if (!valid_git_url(location)) return std::unexpected("a string dependency must contain a valid Git URL");
    out.git = std::string(location);
    return out;
  }
  size_t slash = location.find('/');
  std::string_view owner = location.substr(0, slash);
  // Cut at the first slash alone: `a/b/c` gives repository `b/c`, which valid_github_component
  // refuses for its slash.
  std::string_view repository = slash == std::string_view::npos ? std::string_view() : location.substr(slash + 1);
  if (slash == std::string_view::npos || !valid_github_component(owner) || !valid_github_component(repository))
    return std::unexpected("GitHub shorthand must contain exactly owner/repository plus an optional #Git ref");
  out.git = fmt::format("https://{}/{}/{}", kGitHubHost, owner, repository);
  if (!out.selector) out.selector = "main";
  return out;
}

// A null member is a success with no text, so writing `"tag": null` selects no tag and is not a
// type error.
Read<std::optional<std::string>> optional_text(const Value& v) {
  if (v.is_null()) return std::nullopt;
  return record::text(v);
}

std::expected<GitDependency, ParseError> from_object_form(const Value& v) {
  // A member given twice is named; any other mismatch is one of neither shape.
  if (std::optional<ParseError> repeated = json::duplicate_field(v)) return std::unexpected(std::move(*repeated));
  // `from_string` stays false, which is how dependency_problem knows to apply the object rules.
  GitDependency out;
  auto e = record::read(v, {"GitDependencyObject", kDependencyObjectFields, 0b0001},
                        [&](size_t i, const Value& f) -> std::optional<ParseError> {
                          switch (i) {
                            case 0: return record::store(out.git, record::text(f));
                            case 1: return record::store(out.branch, optional_text(f));
                            case 2: return record::store(out.tag, optional_text(f));
                            default: return record::store(out.entry, record::text(f));
                          }
                        });
  if (e) return std::unexpected(record::no_variant(v, "GitDependencyFile"));
  return out;
}

std::optional<std::string> bare_name_problem(std::string_view name) {
  bool bad = name.empty() || name.starts_with('.') || name.starts_with('/') ||
             name.find_first_of(":\\") != std::string_view::npos;
  // Walks the name segment by segment and stops at the first bad one. `tools/math` passes;
  // `tools//math` and `tools/` each have an empty segment.
  for (size_t at = 0; !bad;) {
    size_t slash = name.find('/', at);
    std::string_view segment = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    bad = segment.empty() || segment == "..";
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  if (bad) return fmt::format("`{}` is not a valid bare module name", name);
  return std::nullopt;
}

std::optional<std::string> dependency_problem(const std::string& name, const GitDependency& d) {
  if (auto p = bare_name_problem(name)) return p;
  if (std::find(std::begin(kReservedModules), std::end(kReservedModules), name) != std::end(kReservedModules))
    return fmt::format("`{}` is reserved by rizi-vivuz and cannot name a Git dependency", name);
  if (is_blank(d.git)) return fmt::format("`{}.git` must not be empty", name);
  // from_string_form has already checked the URL, so the URL, branch and tag rules further down
  // are left to the object form.
  if (d.from_string) {
    if (d.selector && !valid_git_ref_name(*d.selector))
      return fmt::format("`{}` selector `{}` is not a valid Git ref", name, *d.selector);
    return std::nullopt;
  }
  if (!is_git_url(d.git) || !valid_git_url(d.git)) return fmt::format("`{}.git` must be a Git URL", name);
  if (d.branch && d.tag) return fmt::format("`{}` must select either `branch` or `tag`, not both", name);
  // Both can no longer be set here. With neither, `chosen` refers to the empty `tag` and the next
  // test catches it.
  const std::optional<std::string>& chosen = d.branch ? d.branch : d.tag;
  if (!chosen || is_blank(*chosen)) return fmt::format("`{}` must select one non-empty `branch` or `tag`", name);
  if (!valid_git_ref_name(*chosen)) return fmt::format("`{}` selector `{}` is not a valid Git ref name", name, *chosen);
  if (!valid_entry_path(d.entry)) return fmt::format("`{}.entry` must be a path inside the Git repository", name);
  return std::nullopt;
}

ManifestProblem dependencies_problem(std::string message) {
  return problem(ProblemKind::Dependencies, "", std::move(message));
}

Checked<std::map<std::string, GitDependency>> read_dependencies(const Value& v) {
  const Value::Object* members = v.as_object();
  if (!members) return std::unexpected(dependencies_problem(json::invalid_type(v, "a map").to_string()));
  // Has to precede the conversion: emplace keeps the first value of a repeated key and ignores
  // later ones without a word.
  if (std::optional<ParseError> repeated = json::duplicate_field(v))
    return std::unexpected(dependencies_problem(repeated->to_string()));
  std::map<std::string, GitDependency> out;
  for (const json::Member& m : *members) {
    if (const std::string* text = m.value.as_string()) {
      auto converted = from_string_form(*text);
      if (!converted) return std::unexpected(dependencies_problem(std::move(converted.error())));
      out.emplace(m.key, std::move(*converted));
    } else if (m.value.is_object() || m.value.is_array()) {
      auto converted = from_object_form(m.value);
      if (!converted) return std::unexpected(dependencies_problem(converted.error().to_string()));
      out.emplace(m.key, std::move(*converted));
    } else {
      return std::unexpected(dependencies_problem(record::no_variant(m.value, "GitDependencyFile").to_string()));
    }
  }
  // Runs once everything is converted, so a malformed value anywhere is reported before a bad
  // name. The map is sorted, so among several bad entries the one whose name is lowest in byte
  // order is reported, wherever it stands in the file.
  for (const auto& [name, dependency] : out)
    if (auto p = dependency_problem(name, dependency)) return std::unexpected(dependencies_problem(std::move(*p)));
  return out;
}

std::string io_text(const capability::LimitedReadError& e) {
  using Kind = capability::LimitedReadError::Kind;
  switch (e.kind) {
    case Kind::io: return std::strerror(e.error);
    case Kind::not_regular: return "not a regular file";
    case Kind::too_large: return fmt::format("it is {} bytes, over the {}-byte limit", e.size, manifest_byte_limit);
    case Kind::grew: return fmt::format("it grew over the {}-byte limit", manifest_byte_limit);
  }
  return {};
}

}  // namespace

// Dynamic programming over two rows: previous[j] is the cost of turning the first i-1 characters
// of `a` into the first j of `b`. For `ab` and `b` the rows run 0 1, then 1 1, then 2 1, so the
// distance is 1: drop the `a`.
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<UChar32> x = scalars(a), y = scalars(b);
  std::vector<size_t> previous(y.size() + 1), current(y.size() + 1);
  // From an empty prefix, j characters take j insertions; with `a` empty this row already holds
  // the answer.
  for (size_t j = 0; j <= y.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= y.size(); ++j)
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
    std::swap(previous, current);
  }
  // The swap that ends each round leaves the finished row in `previous`, not in `current`.
  return previous[y.size()];
}

bool valid_entry_path(std::string_view entry) {
  if (entry.starts_with('/') || entry.starts_with('\\') || entry.find(':') != std::string_view::npos) return false;
  // Compared by whole components: `a..b.js` passes, while `src/../main.js` is refused although it
  // would resolve inside the folder.
  for (const fs::path& part : fs::path(entry))
    if (part == "..") return false;
  return true;
}

bool valid_git_ref_name(std::string_view name) {
  if (name.empty() || name == "@" || name.starts_with('-')) return false;
  if (name.starts_with('.') || name.starts_with('/') || name.ends_with('.') || name.ends_with('/')) return false;
  for (std::string_view bad : {"..", "@{", "//"})
    if (name.find(bad) != std::string_view::npos) return false;
  for (UChar32 c : scalars(name)) {
    if (c < 0x20 || c == 0x7f || is_white_space(c)) return false;
    // The test for c < 0x80 guards the cast: U+015E would otherwise be cut to 0x5E, which is `^`,
    // and an allowed name refused.
    if (c < 0x80 && std::string_view("~^:?*[\\").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  for (size_t at = 0;;) {
    size_t slash = name.find('/', at);
    std::string_view part = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    // These rules hold for each component, not just the whole name: `topic/.x` and `a.lock/b` are
    // both refused.
    if (part.empty() || part.starts_with('.') || part.ends_with(".lock")) return false;
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

bool valid_github_component(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  // Works on bytes; a non-ASCII character fails since none of its UTF-8 bytes falls in these
  // ranges. Leaving out `/` is what limits the shorthand to two parts.
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

std::expected<PluginManifest, ManifestProblem> PluginManifest::parse_inner(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(problem(ProblemKind::NotJson, "", parsed.error().to_string()));
  // `v`, `members` and the views in `seen` all point into `parsed`, which therefore has to stay
  // alive and unmoved to the end.
  const Value& v = *parsed;
  const Value::Object* members = v.as_object();
  if (!members) return std::unexpected(problem(ProblemKind::NotAnObject, "", std::string(found_text(v))));

  // Unknown and repeated keys first, in file order: a misspelt key is named before anything else.
  std::vector<std::string_view> seen;
  for (const json::Member& m : *members) {
    if (std::find(std::begin(manifest_keys), std::end(manifest_keys), m.key) == std::end(manifest_keys))
      return std::unexpected(problem(ProblemKind::UnknownField, m.key, "", suggestion(m.key)));
    if (std::find(seen.begin(), seen.end(), m.key) != seen.end()) {
      json::ParseError at = json::duplicate_field(m);
      // Keeps just what to_string() puts after the message, as the key is already carried in the
      // problem's field. This counts on the text beginning with `message`.
      return std::unexpected(problem(ProblemKind::DuplicateField, m.key, at.to_string().substr(at.message.size())));
    }
    seen.push_back(m.key);
  }

  PluginManifest out;
  auto id = string_field(v, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  if (auto reason = id_problem(*id)) return std::unexpected(problem(ProblemKind::InvalidId, "", *id, std::move(reason)));
  out.id = std::move(*id);
  auto name = string_field(v, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  out.name = std::move(*name);
  if (member(v, "version")) {
    auto version = string_field(v, "version");
    if (!version) return std::unexpected(std::move(version.error()));
    if (!SemanticVersion::parse(*version)) return std::unexpected(problem(ProblemKind::InvalidVersion, "", *version));
    out.version = std::move(*version);
  }
  if (member(v, "shell-version")) {
    auto required = string_field(v, "shell-version");
    if (!required) return std::unexpected(std::move(required.error()));
    if (auto p = shell_version_problem(*required)) return std::unexpected(std::move(*p));
    out.shell_version = std::move(*required);
  }
  auto entry = string_field(v, "entry");
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (!valid_entry_path(*entry)) return std::unexpected(problem(ProblemKind::InvalidEntry, "", *entry));
  out.entry = std::move(*entry);
  if (const Value* deps = member(v, "dependencies")) {
    auto read = read_dependencies(*deps);
    if (!read) return std::unexpected(std::move(read.error()));
    out.dependencies = std::move(*read);
  }
  if (const Value* block = member(v, "capabilities")) {
    auto read = CapabilitiesFile::read(*block);
    if (!read) return std::unexpected(problem(ProblemKind::Capabilities, "", read.error().to_string()));
    out.declared_capabilities = std::move(*read);
  }
  // to_capabilities does not check again, so both of these have to pass before a manifest is
  // handed out. On a default block they find nothing, because `fs` and `network` are unset.
  if (auto p = out.declared_capabilities.validate_placeholders()) return std::unexpected(std::move(*p));
  if (auto p = out.declared_capabilities.validate_network()) return std::unexpected(std::move(*p));
  return out;
}

std::expected<PluginManifest, ManifestError> PluginManifest::read(const fs::path& folder) {
  fs::path file = folder / manifest_file_name;
  // Gives failures from before parsing the same shape as parse errors: the path and a problem.
  auto unreadable = [&](std::string text) {
    return std::unexpected(ManifestError{file, problem(ProblemKind::Unreadable, "", std::move(text))});
  };
  // Non-blocking, so that a FIFO in its place is refused at once rather than waited on.
  capability::OwnedFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return unreadable(std::strerror(errno));
  // Works on the descriptor, not the path, so what is read is the file that was opened, even if
  // the name is replaced meanwhile.
  auto bytes = capability::read_regular_file(fd.get(), manifest_byte_limit);
  if (!bytes) return unreadable(io_text(bytes.error()));
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Checked ahead of the parser, so bad bytes are reported as Unreadable and not as NotJson.
  if (!support::text::is_utf8(text)) return unreadable("stream did not contain valid UTF-8");
  auto parsed = parse_inner(text);
  if (!parsed) return std::unexpected(ManifestError{file, std::move(parsed.error())});
  return std::move(*parsed);
}

// Paths are resolved anew on each call; the manifest itself keeps the roots as written.
capability::Capabilities PluginManifest::capabilities(const fs::path& app_dir, const fs::path& data_dir) const {
  return to_capabilities(declared_capabilities, app_dir, data_dir);
}

}  // namespace rizi_vivuz::plugin
