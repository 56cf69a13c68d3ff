// The environment variables that turn reporting off for one run.
#include <cstdlib>
#include <string>

#include "src/settings/text.h"
#include "src/telemetry/telemetry.h"
#include "support/text.h"

namespace mirvo_app::telemetry {

namespace {

// A variable that is unset or not UTF-8 counts as unset.
std::optional<std::string_view> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !support::text::is_utf8(value)) return std::nullopt;
  return std::string_view(value);
}

// Trimmed of white space, ASCII letters lowered.
std::string env_word(std::string_view value) {
  std::string word(settings::trim_blanks(value));
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word;
}

}  // namespace

std::optional<std::string_view> read_env_off() {
  if (std::optional<std::string_view> value = env_value("DO_NOT_TRACK")) {
    const std::string word = env_word(*value);
    if (word == "1" || word == "true" || word == "yes") return "DO_NOT_TRACK";
  }
  // This one only ever turns reporting off.
  if (std::optional<std::string_view> value = env_value("MIRVO_TELEMETRY")) {
    const std::string word = env_word(*value);
    if (word == "0" || word == "no" || word == "off" || word == "false") return "MIRVO_TELEMETRY";
  }
  // A build machine, whatever the marker's value says.
  for (const char* marker :
       {"CI", "GITHUB_ACTIONS", "GITLAB_CI", "CIRCLECI", "BUILDKITE", "JENKINS_URL", "TEAMCITY_VERSION"}) {
    std::optional<std::string_view> value = env_value(marker);
    if (value && !settings::trim_blanks(*value).empty()) return "CI";
  }
  return std::nullopt;
}

}  // namespace mirvo_app::telemetry
