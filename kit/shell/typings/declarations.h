// The type declarations of the script API (`zoda-deck.d.ts`), generated from the tables the
// runtime dispatches through (style names and their argument readings, accessibility roles,
// registered components, the policy's host modules), so what type-checks exists at run time; and
// writing them, with a `jsconfig.json` once, into an application's folders.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/engine/quickjs/ports.h"
#include "support/error.h"

namespace rizi_vivuz::host_modules {
class HostModules;
}

namespace rizi_vivuz::typings {

inline constexpr std::string_view declarations_file_name = "zoda-deck.d.ts";
// The built-in module names, in the order imports are looked for.
inline constexpr std::string_view builtin_module_names[] = {"zoda-deck", "zoda", "dedo-rive",
                                                            "rari-dodorivod", "rizi-vivuz", "vave-vav"};

// The whole declaration text for `components` and the host modules given (none: the thread's
// default policy's).
std::string declarations_with_components(const component_registry::FrozenComponentRegistry& components,
                                         const host_modules::HostModules* modules = nullptr);
std::string type_declarations(const component_registry::FrozenComponentRegistry& components);
// The same text for the thread's default policy, built once per module set of the policy.
const std::string& declarations_for_policy(const component_registry::FrozenComponentRegistry& components);

// Writes the declaration file into `directory` and each folder below it whose scripts import a
// built-in module, and jsconfig.json once; the declaration files written (unchanged ones are not).
std::expected<std::vector<std::filesystem::path>, support::Error> write_application_with_components(
    const std::filesystem::path& directory, const component_registry::FrozenComponentRegistry& components);

// The folders of `directory` that get a declaration file: itself, then every folder (depth first,
// at most 8 levels, 4,096 files read) whose .js or .mjs names a built-in module in quotes.
std::vector<std::filesystem::path> declaration_targets(const std::filesystem::path& directory);

// Comment builders and type texts of the generator.
std::optional<std::string> doc_comment(std::optional<std::string_view> text, std::string_view indent = "    ");
void push_jsdoc(std::string& out, std::optional<std::string_view> documentation,
                std::optional<std::string_view> deprecated, std::string_view indent);
std::string argument_type(const component_registry::ArgumentSchema& schema);
void push_arguments(std::string& out, const std::vector<component_registry::ArgumentDescriptor>& arguments);
// "  export type {name} =\n", one "    | \"member\"\n" each, "    ;\n\n".
void push_union(std::string& out, std::string_view name, const std::vector<std::string>& members);

}  // namespace rizi_vivuz::typings
