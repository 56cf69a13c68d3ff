/*
 * Parsing takes three steps: prepared_input cleans the text, run_parser walks it one character at
 * a time through the states and fills a Record, and UrlBuilder writes that Record out as the href
 * and fields of a Url. A base URL is first taken apart into a Record of its own, so that a
 * relative reference can inherit whole components and path segments from it. The states share one
 * text buffer and one position, and often hand the current character on by stepping back one
 * place. A failing state ends the parse without a value, so no half-filled Url gets out.
 */
#include "kit/shell/url/url.h"

#include <vector>

#include "kit/shell/url/host.h"
#include "support/text.h"

namespace rizi_vivuz::url {

namespace {

using detail::EncodeSet;

// Input characters are read as unsigned bytes, 0 to 255, so -1 cannot be mistaken for one of them.
constexpr int eof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); }

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Dot segments also count when their dots are percent-encoded, in either case: "%2E" is "." and
// ".%2e" is "..".
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The "|" form is accepted on input; the path state rewrites it to ":", which is why stored paths
// are tested with the normalized variant below.
bool is_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|'); }
bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }
// The letter pair has to be a whole segment: "C:" and "C|/x" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// A URL while it is being parsed: the path as segments, or as one opaque text.
struct Record {
  std::string scheme;
  std::string username;
  std::string password;
  // Absent and empty differ: an empty host still makes the serialiser write "//", an absent one
  // does not.
  std::optional<std::string> host;
  std::optional<uint16_t> port;
  // Segments without their slashes. "/" is one empty segment, while no segments at all is the
  // empty path.
  std::vector<std::string> path;
  std::string opaque_path;
  // Selects which of the two path fields counts: opaque_path when true, path when false.
  bool opaque = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const { return is_special_scheme(scheme); }

  void shorten_path() {
    if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }
};

// The inverse of UrlBuilder::build, used to take the base URL apart.
Record record_of(const Url& url) {
  Record r;
  r.scheme = std::string(url.scheme());
  r.username = std::string(url.username());
  r.password = std::string(url.password());
  r.host = url.host();
  r.port = url.port();
  r.opaque = url.has_opaque_path();
  std::string_view path = url.path();
  if (r.opaque) {
    r.opaque_path = std::string(path);
  } else if (!path.empty()) {
    // Segments never hold a "/": the serialised path splits back into them exactly.
    path.remove_prefix(1);
    // "/a//b" gives "a", "", "b", and "/" gives one empty segment, because the text after the last
    // slash is added even when it is empty.
    for (;;) {
      size_t slash = path.find('/');
      r.path.emplace_back(path.substr(0, slash));
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
  }
  r.query = url.query();
  r.fragment = url.fragment();
  return r;
}

// What the character at the current position is taken for. Each step of run_parser handles one
// character in one state.
enum class State : uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// The input as the parser reads it: valid UTF-8 (invalid bytes become U+FFFD), without leading
// and trailing C0 controls and spaces, and without any tab or line break.
std::string prepared_input(std::string_view raw) {
  std::string text = support::text::is_utf8(raw) ? std::string(raw) : support::text::from_utf8_lossy(raw);
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  return out;
}

// Expects input that has been through prepared_input. `base_url` may be null; a reference without
// a scheme then fails in no_scheme.
std::optional<Record> run_parser(const std::string& input, const Url* base_url) {
  std::optional<Record> base_record;
  if (base_url) base_record = record_of(*base_url);
  const Record* base = base_record ? &*base_record : nullptr;

  Record url;
  State state = State::scheme_start;
  // Collects the component being read. A state that uses it empties it before handing over, except
  // file_host, which leaves a drive letter in it for the path state.
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto size = static_cast<ptrdiff_t>(input.size());
  auto at = [&](ptrdiff_t i) -> int {
    return i >= 0 && i < size ? static_cast<unsigned char>(input[static_cast<size_t>(i)]) : eof;
  };
  // What follows the character at p.
  auto remaining = [&](ptrdiff_t p) {
    // The bound matters at the end of the input, where p + 1 lies past the size and substr would
    // throw.
    return p + 1 <= size ? std::string_view(input).substr(static_cast<size_t>(p + 1)) : std::string_view();
  };

  // The ++p runs after every step, so a state that does --p makes the next state read the same
  // character again, and one that does ++p skips an extra one.
  for (ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer += lower(c);
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(c);
        } else if (c == ':') {
          // The buffer is cleared after the move because a moved-from string has no specified
          // content.
          url.scheme = std::move(buffer);
          buffer.clear();
          // "file" is tested first because it is a special scheme too and would otherwise be
          // caught by the branches below.
          if (url.scheme == "file") {
            state = State::file;
          } else if (url.special() && base && base->scheme == url.scheme) {
            // With a base of the same special scheme, "http:x" is a relative reference; without
            // one, "x" becomes the host.
            state = State::special_relative_or_authority;
          } else if (url.special()) {
            state = State::special_authority_slashes;
          } else if (remaining(p).starts_with('/')) {
            state = State::path_or_authority;
            ++p;
          } else {
            url.opaque = true;
            state = State::opaque_path;
          }
        } else {
          // The run was not a scheme after all: "img/a.png" gets here at the "/" and is read again
          // as a relative reference.
          buffer.clear();
          state = State::no_scheme;
          p = -1;  // start over from the first character
        }
        break;

      case State::no_scheme:
        // An opaque path has no segments to resolve against, so such a base takes nothing but a
        // fragment: "#f" on "mailto:x" gives "mailto:x#f".
        if (!base || (base->opaque && c != '#')) return std::nullopt;
        if (base->opaque && c == '#') {
          url.scheme = base->scheme;
          url.opaque = true;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment = "";
          state = State::fragment;
        } else if (base->scheme != "file") {
          state = State::relative;
          --p;
        } else {
          state = State::file;
          --p;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && remaining(p).starts_with('/')) {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::relative:
        // Has to come first, since url.special() on the next line looks at this scheme.
        url.scheme = base->scheme;
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::relative_slash;
        } else {
          // Start from the whole base except its fragment, then replace what the reference names.
          // An empty reference stops here and yields the base without its fragment; "?q" keeps the
          // path as well.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          } else if (c != eof) {
            // A path in the reference discards the base's query and last segment: "c" on "/a/b?q"
            // gives "/a/c".
            url.query.reset();
            url.shorten_path();
            state = State::path;
            --p;
          }
        }
        break;

      case State::relative_slash:
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          // A single slash keeps the base's authority but none of its path or query.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::path;
          --p;
        }
        break;

      case State::special_authority_slashes:
        if (c == '/' && remaining(p).starts_with('/')) {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::special_authority_ignore_slashes;
          --p;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;

      case State::authority:
        if (c == '@') {
          // An "@" seen earlier turns out to belong to the credentials, so it is put back in
          // encoded form; the last "@" before the host is the separator.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // The first ":" splits name from password and is itself dropped; later ones belong to
            // the password. The flag outlives this loop, so text after a further "@" is still
            // added to the password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            detail::percent_encode(password_token_seen ? url.password : url.username, static_cast<unsigned char>(b),
                                   EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = detail::parse_host(buffer, !url.special());
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::port;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          // Leaves the terminator for path_start, which has to see the "/", "?" or "#".
          --p;
          if (url.special() && buffer.empty()) return std::nullopt;
          auto host = detail::parse_host(buffer, !url.special());
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::path_start;
        } else {
          // Colons between brackets belong to an IPv6 address: in "[::1]:80" the last one alone
          // starts the port.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (!buffer.empty()) {
            uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<uint32_t>(d - '0');
              // Checked after every digit, so the sum cannot overflow however long the digits are.
              // Leading zeros do no harm: "0080" is 80.
              if (port > 65535) return std::nullopt;
            }
            auto fallback = default_port(url.scheme);
            if (fallback == port) url.port.reset();
            else url.port = static_cast<uint16_t>(port);
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::file:
        url.scheme = "file";
        // A file URL always has a host, if only an empty one, and so serialises with "//".
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          } else if (c != eof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(std::string_view(input).substr(static_cast<size_t>(p))))
              url.shorten_path();
            else
              url.path.clear();
            state = State::path;
            --p;
          }
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(std::string_view(input).substr(static_cast<size_t>(p))) &&
                !base->path.empty() && is_normalized_windows_drive_letter(base->path[0]))
              url.path.push_back(base->path[0]);
          }
          state = State::path;
          --p;
        }
        break;

      case State::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            state = State::path;  // the buffer becomes the path's first segment
          } else if (buffer.empty()) {
            url.host = "";
            state = State::path_start;
          } else {
            auto host = detail::parse_host(buffer, !url.special());
            if (!host) return std::nullopt;
            url.host = *host == "localhost" ? std::string() : std::move(*host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::path_start:
        if (url.special()) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::fragment;
        } else if (c != eof) {
          state = State::path;
          if (c != '/') --p;
        }
        break;

      case State::path: {
        const bool slash = c == '/' || (url.special() && c == '\\');
        if (c == eof || slash || c == '?' || c == '#') {
          // A segment is complete. When ".." or "." ends the path, an empty segment is added to
          // keep the trailing slash: "/a/b/.." gives "/a/" and "/a/." gives "/a/". Before a
          // further slash the dot segments leave nothing behind.
          if (is_double_dot(buffer)) {
            url.shorten_path();
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            // Only the first segment of a file path can be a drive: "C|" is stored as "C:", the
            // form that shorten_path recognises.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          }
        } else {
          detail::percent_encode(buffer, static_cast<unsigned char>(c), EncodeSet::path);
        }
        break;
      }

      case State::opaque_path:
        if (c == '?') {
          url.query = "";
          state = State::query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::fragment;
        } else if (c == ' ') {
          // A space before a query or fragment is kept as %20 so that it is not lost at the end
          // of the path when they are taken away.
          int next = at(p + 1);
          url.opaque_path += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != eof) {
          detail::percent_encode(url.opaque_path, static_cast<unsigned char>(c), EncodeSet::c0_control);
        }
        break;

      case State::query:
        if (c == '#' || c == eof) {
          // The set depends on the scheme, so url.scheme has to be final by now. The states that
          // lead here have set url.query to "", which makes the dereference below valid.
          EncodeSet set = url.special() ? EncodeSet::special_query : EncodeSet::query;
          for (char b : buffer) detail::percent_encode(*url.query, static_cast<unsigned char>(b), set);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::fragment:
        if (c != eof) detail::percent_encode(*url.fragment, static_cast<unsigned char>(c), EncodeSet::fragment);
        break;
    }
    if (c == eof && p >= size) break;
  }
  return url;
}

}  // namespace

// Url names this struct as a friend, which lets it fill the private fields. It has to stay outside
// the unnamed namespace, where it would be a different type without that access.
struct UrlBuilder {
  static Url build(Record r) {
    Url url;
    std::string& out = url.href_;
    out = r.scheme;
    // An offset, not a view, so scheme() remains right when the Url is copied or moved.
    url.scheme_end_ = out.size();
    out += ':';
    if (r.host) {
      out += "//";
      if (!r.username.empty() || !r.password.empty()) {
        out += r.username;
        if (!r.password.empty()) out += ":" + r.password;
        out += '@';
      }
      out += *r.host;
      if (r.port) out += ":" + std::to_string(*r.port);
    }
    if (r.opaque) {
      url.path_ = r.opaque_path;
    } else {
      for (const auto& segment : r.path) {
        url.path_ += '/';
        url.path_ += segment;
      }
      // A path that starts with an empty segment would read as an authority without a host.
      if (!r.host && r.path.size() > 1 && r.path[0].empty()) out += "/.";
    }
    // path_ does not include the "/." that may have been written before it: "a:/.//x" has the path
    // "//x", and record_of splits that back into the same segments.
    out += url.path_;
    if (r.query) out += "?" + *r.query;
    if (r.fragment) out += "#" + *r.fragment;
    url.username_ = std::move(r.username);
    url.password_ = std::move(r.password);
    url.host_ = std::move(r.host);
    url.port_ = r.port;
    url.query_ = std::move(r.query);
    url.fragment_ = std::move(r.fragment);
    // scheme() reads href_, so this has to follow the writing of the scheme above.
    url.special_ = is_special_scheme(url.scheme());
    url.opaque_path_ = r.opaque;
    return url;
  }
};

// The base is only read during the call; the result holds its own copies of what it inherits.
std::optional<Url> parse(std::string_view input, const Url* base) {
  auto record = run_parser(prepared_input(input), base);
  if (!record) return std::nullopt;
  return UrlBuilder::build(std::move(*record));
}

// The port state drops a port equal to this one, so a change here also changes which ports show up
// in href().
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace rizi_vivuz::url
