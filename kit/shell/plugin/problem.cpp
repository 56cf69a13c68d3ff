/*
 * Turns one recorded manifest problem into the text its author reads. ManifestError::text puts the
 * file path in front when there is one and leaves the rest to ManifestProblem::text, which picks a
 * template by `kind`. What `field`, `value` and `detail` mean depends on that kind, so the code
 * that fills a problem and the template that prints it have to agree. Key names come from
 * `manifest_keys` and hints from field_expectation, so the messages share one wording. Nothing is
 * validated or changed here.
 */
#include "kit/shell/plugin/problem.h"

#include <fmt/core.h>

#include "support/text.h"

namespace rizi_vivuz::plugin {

namespace {

// What an author wrote, at most the first hundred characters of it.
std::string shown(std::string_view text) { return support::text::excerpt(text); }

// Joins the keys in array order, giving "id, name, version" and so on up to "capabilities". A
// separator is added only once `out` has text, so there is none at the front.
std::string joined_manifest_keys() {
  std::string out;
  for (std::string_view key : manifest_keys) {
    if (!out.empty()) out += ", ";
    out += key;
  }
  return out;
}

}  // namespace

// The answers are string literals, so the views stay valid for the whole run. Keys without a line
// of their own, such as "dependencies", get the vague "a value".
std::string_view field_expectation(std::string_view key) {
  if (key == "id")
    return "a reverse-DNS identifier such as \"com.example.inbox\"; it is also the plugin's namespace for panels, "
           "storage and permissions";
  if (key == "name") return "a human-readable name such as \"Inbox\", shown in menus and in the permission prompt";
  if (key == "version") return "the plugin's own semantic version such as \"1.2.0\"";
  if (key == "shell-version") return "the oldest compatible rizi-vivuz semantic version, such as \"0.1.0\"";
  if (key == "entry") return "the module to evaluate at load, such as \"main.js\", relative to the plugin directory";
  return "a value";
}

std::string ManifestProblem::text() const {
  switch (kind) {
    case ProblemKind::Unreadable: return "cannot read the manifest: " + value;
    case ProblemKind::NotJson: return "the manifest is not valid JSON: " + value;
    case ProblemKind::NotAnObject:
      return fmt::format("the manifest must be a JSON object with the fields {}, found {}", joined_manifest_keys(), value);
    case ProblemKind::MissingField: return fmt::format("missing field `{}`: expected {}", field, field_expectation(field));
    case ProblemKind::EmptyField: return fmt::format("field `{}` is empty: expected {}", field, field_expectation(field));
    case ProblemKind::WrongType:
      return fmt::format("field `{}` must be a string, found {}: expected {}", field, value, field_expectation(field));
    // The key is the author's own text, so it is shortened before quoting. The suggestion appears
    // only when `detail` is set; the closing hint about script registration is added either way.
    case ProblemKind::UnknownField: {
      std::string out = fmt::format("unknown field `{}`", shown(field));
      if (detail) out += fmt::format("; did you mean `{}`?", *detail);
      return out + fmt::format(
                       " A manifest has exactly the fields {}. Commands, panels, keybindings, settings and themes are "
                       "registered in script, not declared here.",
                       joined_manifest_keys());
    }
    case ProblemKind::DuplicateField: return fmt::format("duplicate field `{}`{}", shown(field), value);
    case ProblemKind::InvalidId:
      return fmt::format(
          "invalid `id` \"{}\": {}; an id may contain lowercase letters, digits, `.`, `-` and `_`, because it is used "
          "verbatim as a panel name prefix (script:<id>/<panel>) and as a directory name under the user's data "
          "directory",
          shown(value), detail.value_or(""));
    case ProblemKind::InvalidVersion:
      return fmt::format("invalid `version` \"{}\": expected a semantic version such as \"1.2.0\"", shown(value));
    case ProblemKind::InvalidShellVersion:
      return fmt::format("invalid `shell-version` \"{}\": expected a semantic version such as \"0.1.0\"", shown(value));
    case ProblemKind::IncompatibleShellVersion:
      return fmt::format("this application requires rizi-vivuz {}, but this runtime is {} and is not compatible", shown(value),
                         shell_version);
    case ProblemKind::InvalidEntry:
      return fmt::format(
          "invalid `entry` \"{}\": expected a path inside the plugin directory, such as \"main.js\"; an absolute path "
          "or one containing `..` is refused for the same reason an `import` of one is",
          shown(value));
    // The two placeholder names are passed as arguments because fmt would read their braces as
    // replacement fields if they stood in the format string.
    case ProblemKind::UnknownPlaceholder:
      return fmt::format("unknown placeholder `{}` in {}: the manifest may use {} and {}", value, field, "${pluginDir}",
                         "${dataDir}");
    case ProblemKind::Capabilities:
      return fmt::format(
          "invalid `capabilities`: {}. The block accepts fs (read, write, execute), network (hosts, http), storage, "
          "clipboard (read, write) and process (exit)",
          value);
    case ProblemKind::Dependencies:
      return fmt::format(
          "invalid `dependencies`: {}. Use a GitHub owner/repository shorthand or full Git URL with an optional #ref, "
          "or an object with a Git URL, exactly one non-empty `branch` or `tag`, and an optional repository-relative "
          "`entry`",
          value);
  }
  // Reached only when `kind` holds no listed enumerator; the switch has no default, which lets
  // compilers warn about an unhandled new kind.
  return value;
}

std::string ManifestError::text() const {
  // With a path the result reads like "/apps/inbox/rizi-vivuz.json: missing field `id`: expected
  // ...".
  if (!path) return problem.text();
  return path->string() + ": " + problem.text();
}

}  // namespace rizi_vivuz::plugin
