#include "src/control/open_urls.h"

#include "support/text.h"

namespace mirvo_app::control {

namespace {

namespace json = support::json;

bool open_urls_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool open_urls_digit(char c) { return c >= '0' && c <= '9'; }

// Space, C0 and C1 controls and DEL: a URL as a desktop hands it over has them percent-encoded,
// and none of them may reach a log line or a terminal as they stand.
bool open_urls_has_blank_or_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x20 || byte == 0x7f) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
  }
  return false;
}

}  // namespace

bool looks_like_url(std::string_view arg) {
  const size_t colon = arg.find(':');
  if (colon == std::string_view::npos || colon == 0 || !open_urls_alpha(arg[0])) return false;
  for (char c : arg.substr(1, colon - 1))
    if (!open_urls_alpha(c) && !open_urls_digit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

std::optional<std::string> open_url_refusal(std::string_view url) {
  // The size first, so that nothing else reads a huge argument.
  if (url.size() > max_open_url_bytes)
    return "a URL of " + std::to_string(url.size()) + " bytes is longer than the " +
           std::to_string(max_open_url_bytes) + " allowed";
  if (!looks_like_url(url)) return "not a URL: " + support::text::quote(url);
  if (!support::text::is_utf8(url)) return "the URL " + support::text::quote(url) + " is not UTF-8 text";
  if (open_urls_has_blank_or_control(url))
    return "the URL " + support::text::quote(url) + " holds white space or control characters";
  return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> open_urls_of(const json::Value& member) {
  const json::Value::Array* list = member.as_array();
  if (!list || list->empty() || list->size() > max_open_urls)
    return std::unexpected("open_urls expects a list of 1 to " + std::to_string(max_open_urls) + " URLs");
  std::vector<std::string> urls;
  urls.reserve(list->size());
  for (const json::Value& item : *list) {
    const std::string* url = item.as_string();
    if (!url) return std::unexpected(std::string("open_urls expects URLs as text"));
    if (std::optional<std::string> refused = open_url_refusal(*url)) return std::unexpected(std::move(*refused));
    urls.push_back(*url);
  }
  return urls;
}

json::Value open_urls_request(const std::vector<std::string>& urls) {
  json::Value list = json::Value::array();
  for (const std::string& url : urls) list.push_back(url);
  json::Value out = json::Value::object();
  out.set("open_urls", std::move(list));
  return out;
}

}  // namespace mirvo_app::control
