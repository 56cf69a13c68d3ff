#include "kit/base/text/format/html_prescan.h"

#include <array>
#include <initializer_list>
#include <vector>

#include "kit/base/text/format/html_minify.h"

namespace dedo_rive::text::format::html_prescan {
namespace {

bool is_tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool in(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Elements whose text the tokenizer reads raw up to their own end tag (in HTML content).
bool is_raw_text(std::string_view name) {
  return in(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Where the search for an open element of the same name stops: the element that scopes it.
bool ends_scope_of(std::string_view name, std::string_view open) {
  if (name == "li") return in(open, {"ul", "ol", "menu", "table"});
  if (name == "dt" || name == "dd") return in(open, {"dl", "table"});
  if (name == "tr") return in(open, {"table"});
  if (name == "td" || name == "th") return in(open, {"tr", "table"});
  if (name == "option") return in(open, {"select", "datalist", "table"});
  // p: closed within button scope
  return in(open, {"table", "td", "th", "caption", "button", "object", "marquee", "applet", "template", "html"});
}

bool closes_own_name(std::string_view name) { return in(name, {"p", "li", "dt", "dd", "tr", "td", "th", "option"}); }

bool starts_with_ci(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return false;
  return true;
}

struct Tag {
  size_t end = 0;         // just past the closing ">", or the text's end when the tag never closes
  bool closed = false;    // whether a ">" ended it
  std::string name;       // lower-cased
};

// Reads a tag from its name (at `i`) to its ">", attribute values quoted or not, the way the
// tokenizer does.
Tag read_tag(std::string_view s, size_t i) {
  Tag tag;
  auto closed_at = [&tag](size_t end) {
    tag.end = end;
    tag.closed = true;
    return tag;
  };
  while (i < s.size() && !is_tag_space(s[i]) && s[i] != '/' && s[i] != '>') tag.name += lower(s[i++]);
  enum class State { BeforeName, Name, AfterName, BeforeValue, Quoted, Unquoted } state = State::BeforeName;
  char quote = 0;
  while (i < s.size()) {
    char c = s[i++];
    switch (state) {
      case State::BeforeName:
      case State::AfterName:
        if (c == '>') return closed_at(i);
        if (c == '=' && state == State::AfterName) state = State::BeforeValue;
        else if (!is_tag_space(c) && c != '/') state = State::Name;
        break;
      case State::Name:
        if (c == '>') return closed_at(i);
        if (c == '=') state = State::BeforeValue;
        else if (is_tag_space(c) || c == '/') state = State::AfterName;
        break;
      case State::BeforeValue:
        if (c == '>') return closed_at(i);
        if (c == '"' || c == '\'') quote = c, state = State::Quoted;
        else if (!is_tag_space(c)) state = State::Unquoted;
        break;
      case State::Quoted:
        if (c == quote) state = State::BeforeName;
        break;
      case State::Unquoted:
        if (c == '>') return closed_at(i);
        if (is_tag_space(c)) state = State::BeforeName;
        break;
    }
  }
  tag.end = s.size();
  return tag;
}

// The end of a comment opened by "<!--" at `i`.
size_t comment_end(std::string_view s, size_t i) {
  size_t body = i + 4;
  if (s.substr(body, 1) == ">") return body + 1;
  if (s.substr(body, 2) == "->") return body + 2;
  for (size_t k = body; k < s.size(); ++k) {
    if (s[k] != '-' || s.substr(k, 2) != "--") continue;
    if (s.substr(k + 2, 1) == ">") return k + 3;
    if (s.substr(k + 2, 2) == "!>") return k + 4;
  }
  return s.size();
}

// The start of the end tag that closes raw text of `name` opened before `i`.
size_t raw_text_end(std::string_view s, size_t i, std::string_view name) {
  for (size_t k = s.find("</", i); k != std::string_view::npos; k = s.find("</", k + 1)) {
    size_t after = k + 2 + name.size();
    if (starts_with_ci(s, k + 2, name) && (after == s.size() || is_tag_space(s[after]) || s[after] == '/' || s[after] == '>'))
      return k;
  }
  return s.size();
}

}  // namespace

std::string_view limit_depth(std::string_view s, std::string& storage, size_t max_depth) {
  std::vector<std::string> open;
  size_t foreign = 0;            // open svg and math elements: no raw text inside them
  size_t copied = 0;             // source bytes up to here are in `storage` or need no copy
  bool dropped = false;
  auto leave_out = [&](size_t from, size_t to) {
    if (!dropped) storage.clear(), storage.reserve(s.size());
    dropped = true;
    storage.append(s.substr(copied, from - copied));
    copied = to;
  };
  auto pop_to = [&](size_t index) {
    while (open.size() > index) {
      if (open.back() == "svg" || open.back() == "math") --foreign;
      open.pop_back();
    }
  };

  size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    const size_t start = i;
    if (s.substr(i, 4) == "<!--") {
      i = comment_end(s, i);
    } else if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
      size_t close = s.find('>', i);  // a doctype or a bogus comment
      i = close == std::string_view::npos ? s.size() : close + 1;
    } else if (i + 2 < s.size() && s[i + 1] == '/' && is_ascii_alpha(s[i + 2])) {
      Tag tag = read_tag(s, i + 2);
      i = tag.end;
      for (size_t k = open.size(); k > 0; --k)
        if (open[k - 1] == tag.name) {
          pop_to(k - 1);
          break;
        }
    } else if (i + 1 < s.size() && s[i + 1] == '/') {
      size_t close = s.find('>', i);  // "</>" or a bogus comment
      i = close == std::string_view::npos ? s.size() : close + 1;
    } else if (i + 1 < s.size() && is_ascii_alpha(s[i + 1])) {
      Tag tag = read_tag(s, i + 1);
      i = tag.end;
      if (!tag.closed) break;  // the tokenizer drops a tag the text ends in
      if (html_minify::is_self_closing(tag.name)) continue;
      if (closes_own_name(tag.name)) {
        for (size_t k = open.size(); k > 0 && !ends_scope_of(tag.name, open[k - 1]); --k)
          if (open[k - 1] == tag.name) {
            pop_to(k - 1);
            break;
          }
      }
      if (open.size() >= max_depth) {
        leave_out(start, i);
        continue;
      }
      if (foreign == 0 && tag.name == "plaintext") break;  // the rest is text
      if (foreign == 0 && is_raw_text(tag.name)) {
        i = raw_text_end(s, i, tag.name);  // its end tag is read as any other
        open.push_back(std::move(tag.name));
        continue;
      }
      if (tag.name == "svg" || tag.name == "math") ++foreign;
      open.push_back(std::move(tag.name));
    } else {
      i += 1;
    }
  }
  if (!dropped) return s;
  storage.append(s.substr(copied));
  return storage;
}

}  // namespace dedo_rive::text::format::html_prescan
