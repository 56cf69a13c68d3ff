/*
 * Compares the core's hello with what this application needs and reports the first kind of
 * mismatch. Versions are compared as three numbers, which semver cuts from the text and
 * version_piece converts. Unreadable values fall back to the lowest one, so they lead to a refusal
 * instead of a parse error.
 */
#include "src/mrc/check.h"

#include <charconv>
#include <string>

#include "support/text.h"

namespace mirvo_app::mrc {

namespace {

uint64_t version_piece(std::string_view piece) {
  // from_chars accepts no plus sign, so one is dropped first.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  uint64_t n = 0;
  if (piece.empty()) return 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
  // The whole piece must be digits and fit 64 bits: "12" gives 12, "12rc" gives 0.
  return error == std::errc() && end == piece.data() + piece.size() ? n : 0;
}

}  // namespace

std::optional<setup::Need> check(const support::json::Value& hello) {
  const support::json::Value* generation_value = hello.find("generation");
  const uint64_t generation = generation_value ? generation_value->as_u64().value_or(0) : 0;
  if (generation > supported_generation) return setup::Need{setup::Need::TooNew{generation}};

  const support::json::Value* version_value = hello.find("version");
  const std::string version =
      version_value && version_value->is_string() ? *version_value->as_string() : std::string("0.0.0");
  // Pieces compare as numbers, so 0.1.9 is below 0.1.11.
  if (generation == 0 || semver(version) < semver(min_core_version))
    return setup::Need{setup::Need::Outdated{version, std::string(min_core_version)}};

  const support::json::Value* methods_value = hello.find("methods");
  // Without a method list, every required method is reported missing.
  const support::json::Value::Array* listed = methods_value ? methods_value->as_array() : nullptr;
  setup::Need::MissingMethods missing;
  for (std::string_view method : required_methods) {
    bool offered = false;
    if (listed)
      for (const support::json::Value& m : *listed) offered = offered || (m.is_string() && *m.as_string() == method);
    if (!offered) missing.methods.emplace_back(method);
  }
  if (!missing.methods.empty()) return setup::Need{std::move(missing)};
  return std::nullopt;
}

Version semver(std::string_view text) {
  text = support::text::trim(text);
  while (text.starts_with("mrc ")) text.remove_prefix(4);
  uint64_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const size_t end = text.find_first_of(".-");
    parts[i] = version_piece(text.substr(0, end));
    // The pieces not reached stay 0: "0.1" gives 0, 1, 0.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return Version{parts[0], parts[1], parts[2]};
}

}  // namespace mirvo_app::mrc
