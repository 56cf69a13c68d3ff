/*
 * Builds the text of a TypeScript declaration file by appending fixed passages and passages made
 * from the run-time tables to one string. builtin_declarations writes the header and the built-in
 * modules, host_module_declarations adds the policy's modules, and the fixed globals come last.
 * The parts share names, such as the `{component}Element` interfaces that push_registered declares
 * and the `Element` union lists. `import` and `export` stay inside `declare module` blocks, since
 * one at the top level would make the file a module and hide its global declarations.
 * declarations_for_policy adds a cache per thread.
 */
#include "kit/shell/typings/declarations.h"

#include <fmt/core.h>

#include <algorithm>
#include <span>

#include "kit/shell/description/roles.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/host_modules/host_modules.h"
#include "kit/shell/plugin/manifest.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/style/param_style.h"
#include "kit/shell/style/table.h"
#include "kit/shell/typings/fixed_text.h"
#include "kit/shell/value.h"
#include "support/text.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::typings {

namespace {

using component_registry::ArgumentSchema;
using component_registry::FrozenComponentRegistry;

// In the order the theme defines them.
constexpr std::string_view color_tokens[] = {
    "background", "foreground", "surface", "surface_foreground", "primary", "primary_foreground",
    "secondary", "secondary_foreground", "muted", "muted_foreground", "accent", "accent_foreground",
    "destructive", "destructive_foreground", "border", "input", "ring", "selection"};

// Goes between `*` and `/` in documentation text, so that the pair looks the same to a reader but
// no longer closes the comment around it.
constexpr std::string_view zero_width_space = "\u200b";

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, because an empty pattern matches at every position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The lines of a text; a final line end starts no further line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so the caller's characters must outlive them. An empty text gives
  // one empty line, not an empty list.
  std::vector<std::string_view> out;
  if (text.ends_with('\n')) text.remove_suffix(1);
  while (true) {
    size_t end = text.find('\n');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The type a one-argument style method is declared with: the first probe the runtime's own
// reading accepts.
std::string_view probed_type(std::string_view name) {
  // These two are answered by name before a probe runs, so the order of the probes has no effect
  // on them.
  if (name == "font_family") return "string";
  if (name == "font_weight") return "number";
  // Ordered from the widest length type to the narrowest. With "12px" first, a method that also
  // takes "auto" would be declared as AbsoluteLength and its valid calls would be type errors.
  const std::pair<value::Bridged, std::string_view> probes[] = {
      {value::Bridged::string("#ff0000"), "Color"},     {value::Bridged::string("auto"), "Length"},
      {value::Bridged::string("50%"), "DefiniteLength"}, {value::Bridged::string("12px"), "AbsoluteLength"},
      {value::Bridged::number(1), "number"}};
  for (const auto& [probe, type] : probes)
    if (style::apply_param(name, std::span(&probe, 1), zoda::style::StyleRefinement{})) return type;
  // No probe was accepted: a parameter of type `never` makes each call with an ordinary argument a
  // type error.
  return "never";
}

void push_style_methods(std::string& out) {
  // Both lists keep the order of known_names, so the output is stable as long as that table is.
  std::vector<std::string_view> with_value, without;
  for (std::string_view name : style::known_names())
    (style::find_param_style(name) ? with_value : without).push_back(name);
  auto push_doc = [&](std::string_view name) {
    auto doc = style::documentation(name);
    if (auto comment = doc_comment(doc ? std::optional<std::string_view>(*doc) : std::nullopt)) out += *comment;
  };
  out += "\n    // The styles that take a value. The accepted length type follows the method's native\n"
         "    // signature, so `.p(\"auto\")` and `.rounded(\"50%\")` are type errors for the same reason\n"
         "    // they throw at run time.\n";
  for (std::string_view name : with_value) {
    push_doc(name);
    // `Self` is inferred from the receiver, so a chain of calls keeps the type it started with
    // instead of widening to Element.
    out += fmt::format("    {0}<Self extends Element>(this: Self, value: {1}): Self;\n", name, probed_type(name));
  }
  out += fmt::format(
      "\n    // The {0} no-argument style methods, generated from ZODA's reflection\n    // table. A name here is a name "
      "the runtime dispatches, and the\n    // documentation is ZODA's own.\n",
      without.size());
  for (std::string_view name : without) {
    push_doc(name);
    out += fmt::format("    {0}<Self extends Element>(this: Self): Self;\n", name);
  }
}

std::vector<std::string> strings(std::span<const std::string_view> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// Writes one complete module. The interface opened after the Element union stays open across the
// fixed members and the style methods, and is closed only after both.
void push_zoda_deck(std::string& out, const FrozenComponentRegistry& components) {
  out += "declare module \"zoda-deck\" {\n";
  out += fixed::length_types;
  out += "  /** A concrete \"#rgb\", \"#rrggbb\" or \"#rrggbbaa\" value; semantic colours are read from\n"
         "   * `cx.theme().colors`. */\n  export type Color = `#${string}`;\n\n";
  out += "  /** The accessibility roles, the framework's in snake case; `generic_container` is left out. */\n";
  push_union(out, "Role", a11y::role_names());
  out += "  /** Where an overlay such as the frame-rate display sits. */\n";
  push_union(out, "Anchor", strings(engine::quickjs::anchor_names()));
  out += "  /** Which pointer button opens a `Popover`. */\n  export type MouseButton = \"left\" | \"right\" | \"middle\";\n\n";
  out += fixed::context_and_events;
  // NativeElement is written first, so the union is valid with no registered components. Each
  // component then adds a line naming the interface push_registered declares for it.
  out += "  export type Element =\n    | NativeElement";
  for (const auto& component : components.components)
    out += fmt::format("\n    | import(\"rari-dodorivod\").{}Element", component.name);
  out += ";\n\n  export interface NativeElement {\n";
  out += fixed::element_members;
  push_style_methods(out);
  out += "  }\n\n";
  out += fixed::element_factories;
  out += "}\n\n";
}

void push_registered(std::string& out, const FrozenComponentRegistry& components) {
  out += "declare module \"rari-dodorivod\" {\n"
         "  import type { ClickEvent, Context, Element, NativeElement } from \"zoda-deck\";\n\n";
  out += fixed::input_types;
  for (const auto& state : components.states) {
    // The doubled braces come out as single ones. The name as a literal type keeps two states with
    // equal methods apart, since TypeScript compares interfaces by their members.
    out += fmt::format("\n  export interface {}State {{\n    readonly __zodaComponentState: \"{}\";\n", state.name, state.name);
    for (const auto& method : state.methods) {
      out += fmt::format("    {}(", method.name);
      push_arguments(out, method.arguments);
      out += "): unknown;\n";
    }
    out += "  }\n";
    // The quotes make `new` an ordinary method, called as `NameState.new(...)`; unquoted it would
    // declare a constructor for `new NameState(...)`.
    out += fmt::format("  export const {0}State: {{ \"new\"(", state.name);
    push_arguments(out, state.parameters);
    out += fmt::format("): {}State }};\n", state.name);
  }
  for (const auto& component : components.components) {
    out += "\n";
    for (const auto& constructor : component.constructors) {
      // Owns the joined text while push_jsdoc reads it through a view. Without a deprecation both
      // arguments are empty and no comment is written.
      std::optional<std::string> deprecated;
      if (constructor.deprecated)
        deprecated = fmt::format("use `{}` instead. {}", constructor.deprecated->replacement, constructor.deprecated->note);
      push_jsdoc(out, std::nullopt, deprecated ? std::optional<std::string_view>(*deprecated) : std::nullopt, "  ");
      out += fmt::format("  export function {}(", constructor.name);
      push_arguments(out, constructor.parameters);
      out += fmt::format("): {}Element;\n", component.name);
    }
    out += fmt::format("  export interface {}Element extends NativeElement {{\n", component.name);
    std::vector<std::string_view> declared;
    for (const auto& method : component.methods) {
      declared.push_back(method.name);
      out += fmt::format("    {}(", method.name);
      push_arguments(out, method.arguments);
      out += "): this;\n";
    }
    // The component's interface inherits every member of NativeElement, so what the component does
    // not declare has to be overridden by name. For a component that declares only `disabled`,
    // `href` gets a `never` version and `disabled` keeps its own.
    std::vector<std::string_view> refused(fixed::element_member_names().begin(), fixed::element_member_names().end());
    for (std::string_view name : style::known_names()) refused.push_back(name);
    for (std::string_view name : refused) {
      if (std::ranges::find(declared, name) != declared.end()) continue;
      out += fmt::format("    /** Not available on this component: `{}` does not declare `{}`, and the runtime refuses it. */\n"
                         "    {}(value: never): never;\n",
                         component.name, name, name);
    }
    out += "  }\n";
  }
  out += "}\n\n";
}

void push_host_module(std::string& out, const host_modules::HostModule& module) {
  out += fmt::format("\ndeclare module \"{}\" {{\n  import type {{ NativeElement, HostValue }} from \"zoda-deck\";\n\n",
                     module.name());
  // A module's own text replaces the generated declarations entirely: its function and component
  // tables are read only when it has none.
  if (const auto& text = module.declarations()) {
    std::vector<std::string_view> lines = lines_of(*text);
    // The smallest indent among lines with text. Lines indented by 4 and 6 give 4, and come out
    // indented by 2 and 4, so their nesting survives. A tab counts as one character. Blank lines
    // are left out, as they would distort the minimum.
    size_t common = std::string_view::npos;
    for (std::string_view line : lines) {
      if (support::text::trim(line).empty()) continue;
      common = std::min(common, line.find_first_not_of(" \t"));
    }
    for (std::string_view line : lines) {
      // Trailing spaces and a carriage return are cut here, so texts with Windows line ends come
      // out with plain ones.
      size_t end = line.find_last_not_of(" \t\r");
      if (end == std::string_view::npos) {
        out += "\n";
        continue;
      }
      out += "  ";
      out += line.substr(common, end + 1 - common);
      out += "\n";
    }
  } else {
    // Only names are known here, so arguments and results are typed as HostValue. An asynchronous
    // function gets a promise of it.
    for (const std::string& name : module.function_names()) {
      bool async = module.async_functions().contains(name);
      out += fmt::format("  export function {}(...args: HostValue[]): {};\n", name, async ? "Promise<HostValue>" : "HostValue");
    }
    for (const auto& [name, factory] : module.components())
      out += fmt::format("  export const {}: {{ \"new\"(id: string, props: HostValue): NativeElement }};\n", name);
  }
  out += "}\n";
}

}  // namespace

std::optional<std::string> doc_comment(std::optional<std::string_view> text, std::string_view indent) {
  if (!text) return std::nullopt;
  std::string safe(*text);
  // Done before the text is split, because the kept lines are views into `safe` and a later
  // replacement could move its characters.
  replace_all(safe, "*/", fmt::format("*{}/", zero_width_space));
  std::vector<std::string_view> kept;
  for (std::string_view line : lines_of(safe)) {
    line = support::text::trim(line);
    if (!line.empty()) kept.push_back(line);
  }
  if (kept.empty()) return std::nullopt;
  if (kept.size() == 1) return fmt::format("{}/** {} */\n", indent, kept[0]);
  // Each kept line becomes a paragraph, with a bare ` *` line between two. "A." and "B." on two
  // lines thus give five lines, counting the opening and the closing one.
  std::string out = fmt::format("{0}/**\n{0} * {1}\n", indent, kept[0]);
  for (size_t i = 1; i < kept.size(); ++i) out += fmt::format("{0} *\n{0} * {1}\n", indent, kept[i]);
  out += fmt::format("{} */\n", indent);
  return out;
}

// Unlike doc_comment it keeps blank lines and indentation, and adds the deprecation as the last
// line.
void push_jsdoc(std::string& out, std::optional<std::string_view> documentation,
                std::optional<std::string_view> deprecated, std::string_view indent) {
  if (!documentation && !deprecated) return;
  out += indent;
  out += "/**\n";
  if (documentation) {
    for (std::string_view line : lines_of(*documentation)) {
      if (line.ends_with('\r')) line.remove_suffix(1);
      out += fmt::format("{} * {}\n", indent, line);
    }
  }
  if (deprecated) out += fmt::format("{} * @deprecated {}\n", indent, *deprecated);
  out += indent;
  out += " */\n";
}

// Works recursively through nested schemas. The visitor has one overload per kind, so a new kind
// in the variant does not compile until it is given a type text here.
std::string argument_type(const ArgumentSchema& schema) {
  struct Visit {
    std::string operator()(const ArgumentSchema::String&) const { return "string"; }
    std::string operator()(const ArgumentSchema::FiniteNumber&) const { return "number"; }
    std::string operator()(const ArgumentSchema::Boolean&) const { return "boolean"; }
    std::string operator()(const ArgumentSchema::Element&) const { return "Element"; }
    std::string operator()(const ArgumentSchema::Entity& e) const { return e.kind; }
    std::string operator()(const ArgumentSchema::Function&) const { return "Function"; }
    std::string operator()(const ArgumentSchema::OneOf& o) const {
      std::string out;
      // Allowed values "a" and "b" give `"a" | "b"`. The separator is left out while `out` is
      // still empty.
      for (const std::string& a : o.allowed) out += (out.empty() ? "" : " | ") + fmt::format("\"{}\"", a);
      return out;
    }
    // The `Array<...>` form needs no parentheses around a union, where `"a" | "b"[]` would make
    // only the last member an array.
    std::string operator()(const ArgumentSchema::Array& a) const { return fmt::format("Array<{}>", argument_type(*a.inner)); }
    // Gives the inner type alone; the question mark belongs to the argument's name, and
    // push_arguments writes it.
    std::string operator()(const ArgumentSchema::Optional& o) const { return argument_type(*o.inner); }
  };
  return std::visit(Visit{}, schema.kind);
}

void push_arguments(std::string& out, const std::vector<component_registry::ArgumentDescriptor>& arguments) {
  bool first = true;
  for (const auto& argument : arguments) {
    if (!first) out += ", ";
    first = false;
    // Only an outermost Optional counts. A string `id` and an optional number `size` give `id:
    // string, size?: number`.
    bool optional = std::holds_alternative<ArgumentSchema::Optional>(argument.schema.kind);
    out += fmt::format("{}{}: {}", argument.name, optional ? "?" : "", argument_type(argument.schema));
  }
}

// TypeScript allows the bar before the first member, so all lines have one form. `members` must
// not be empty, or no type would follow the equals sign.
void push_union(std::string& out, std::string_view name, const std::vector<std::string>& members) {
  out += fmt::format("  export type {} =\n", name);
  for (const std::string& member : members) out += fmt::format("    | \"{}\"\n", member);
  out += "    ;\n\n";
}

namespace {

// Everything before the host modules: the built-in modules for `components`.
std::string builtin_declarations(const FrozenComponentRegistry& components) {
  std::string out;
  out.reserve(96 * 1024);
  // A plain replacement is used because the header holds other braces, which fmt would read as
  // fields.
  std::string header(fixed::header);
  replace_all(header, "{version}", plugin::shell_version);
  out += header;
  out += "\n";
  push_zoda_deck(out, components);
  out += "declare module \"zoda\" {\n  export * from \"zoda-deck\";\n}\n\n";
  out += "declare module \"dedo-rive\" {\n"
         "  import type { Color, Context, Element, NativeElement, FocusHandle, HostValue } from \"zoda-deck\";\n\n"
         "  /** Every semantic color token the installed Base palette defines. */\n";
  push_union(out, "ColorToken", strings(color_tokens));
  // The same passage goes into "rari-dodorivod" as well, so both modules declare these names
  // without importing them.
  out += fixed::input_types;
  out += "\n";
  out += fixed::base_module;
  out += "}\n\n";
  push_registered(out, components);
  out += "declare module \"rizi-vivuz\" {\n"
         "  export type LengthString = `${number}px` | `${number}rem` | `${number}%`;\n"
         "  /** The call scope reported by `cx.phase()`. */\n";
  push_union(out, "ScopePhase", {"none", "render", "event", "task", "layout"});
  out += fixed::shell_module;
  out += "}\n\n";
  out += "declare module \"vave-vav\" {\n";
  out += fixed::fps_module;
  out += "}\n\n";
  out += fixed::standard_modules;
  return out;
}

// Without a module set the result is empty, which leaves the surrounding text valid.
std::string host_module_declarations(const host_modules::HostModules* modules) {
  std::string out;
  if (modules)
    for (const auto& [name, module] : modules->modules()) push_host_module(out, module);
  return out;
}

}  // namespace

std::string declarations_with_components(const FrozenComponentRegistry& components,
                                         const host_modules::HostModules* modules) {
  // Declared outside the `if` so that it keeps the default policy's modules alive while the raw
  // pointer is in use.
  zoda::Rc<host_modules::HostModules> policy_modules;
  if (!modules) {
    policy_modules = policy::default_policy()->modules();
    modules = policy_modules.get();
  }
  std::string out = builtin_declarations(components);
  out += host_module_declarations(modules);
  out += fixed::globals;
  return out;
}

std::string type_declarations(const FrozenComponentRegistry& components) {
  return declarations_with_components(components);
}

// The reference points to a string of the calling thread and later calls on that thread can
// overwrite it, so a caller that keeps the text must copy it.
const std::string& declarations_for_policy(const FrozenComponentRegistry& components) {
  // The built-in part is built once, on the first load of an application on this thread. Hosts
  // that give each loaded application a module set of its own (a new generation each time) give
  // the same texts: the whole text is built again only when the host modules' part differs.
  thread_local std::string builtin;
  thread_local std::string cached_modules;
  thread_local std::string cached;
  thread_local std::string uncached;
  // Registered components change the built-in part, so this text is rebuilt on each call and the
  // cached strings stay untouched.
  if (!components.components.empty() || !components.states.empty()) {
    uncached = declarations_with_components(components);
    return uncached;
  }
  zoda::Rc<host_modules::HostModules> modules = policy::default_policy()->modules();
  std::string modules_part = host_module_declarations(modules.get());
  // The emptiness test is needed for the first call: with no host modules both parts are empty and
  // compare equal.
  if (cached.empty() || modules_part != cached_modules) {
    // Reached only with no components and no states, which is why one `builtin` serves all later
    // calls.
    if (builtin.empty()) builtin = builtin_declarations(components);
    cached = builtin + modules_part + std::string(fixed::globals);
    cached_modules = std::move(modules_part);
  }
  return cached;
}

}  // namespace rizi_vivuz::typings
