// The generated declarations: the comment and type builders, the style methods against the
// runtime's own tables, the declared exports against the modules' real ones, writing them into
// an application, and the pinned TypeScript checker over fixture applications.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/host_modules/host_modules.h"
#include "kit/shell/style/param_style.h"
#include "kit/shell/style/table.h"
#include "kit/shell/typings/declarations.h"
#include "support/process.h"
#include "tests/shell/temp_tree.h"

namespace typings_test {

namespace typings = rizi_vivuz::typings;
using rizi_vivuz::component_registry::ArgumentDescriptor;
using rizi_vivuz::component_registry::ArgumentSchema;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& text() {
  static const std::string t = typings::declarations_with_components({});
  return t;
}

// The block of `declare module "name" {` up to its closing line.
std::string module_block(const std::string& name) {
  const std::string open = fmt::format("declare module \"{}\" {{\n", name);
  size_t at = text().find(open);
  if (at == std::string::npos) return {};
  size_t end = text().find("\n}\n", at);
  return text().substr(at, end - at);
}

// The value names a block exports: functions, consts and classes.
std::set<std::string> value_exports(const std::string& block) {
  std::set<std::string> out;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    for (std::string_view prefix : {"  export function ", "  export const ", "  export abstract class ", "  export class "}) {
      if (!line.starts_with(prefix)) continue;
      std::string rest = line.substr(prefix.size());
      out.insert(rest.substr(0, rest.find_first_of("(:<{ ")));
    }
  }
  return out;
}

TEST(Declarations, CommentsTypesAndUnions) {
  EXPECT_EQ(typings::doc_comment(std::nullopt), std::nullopt);
  EXPECT_EQ(typings::doc_comment("\n  \n"), std::nullopt);
  EXPECT_EQ(typings::doc_comment("  Sets the width. "), "    /** Sets the width. */\n");
  EXPECT_EQ(typings::doc_comment("One\n\n  two */ three\n"),
            "    /**\n     * One\n     *\n     * two *\u200b/ three\n     */\n");
  std::string out;
  typings::push_jsdoc(out, std::nullopt, std::nullopt, "  ");
  EXPECT_EQ(out, "");
  typings::push_jsdoc(out, "First\r\n\nthird", "use `b`", "  ");
  EXPECT_EQ(out, "  /**\n   * First\n   * \n   * third\n   * @deprecated use `b`\n   */\n");

  const ArgumentSchema one_of{ArgumentSchema::OneOf{{"a", "b"}}};
  const std::pair<ArgumentSchema, const char*> types[] = {
      {{ArgumentSchema::String{}}, "string"},
      {{ArgumentSchema::FiniteNumber{}}, "number"},
      {{ArgumentSchema::Boolean{}}, "boolean"},
      {{ArgumentSchema::Element{}}, "Element"},
      {{ArgumentSchema::Entity{"ChartState"}}, "ChartState"},
      {one_of, "\"a\" | \"b\""},
      {ArgumentSchema::array_of(ArgumentSchema::optional({ArgumentSchema::Element{}})), "Array<Element>"},
      {ArgumentSchema::optional(one_of), "\"a\" | \"b\""},
  };
  for (const auto& [schema, expected] : types) EXPECT_EQ(typings::argument_type(schema), expected);
  out.clear();
  typings::push_arguments(out, {ArgumentDescriptor{{ArgumentSchema::String{}}, "id"},
                                ArgumentDescriptor{ArgumentSchema::optional({ArgumentSchema::FiniteNumber{}}), "size"}});
  EXPECT_EQ(out, "id: string, size?: number");
  out.clear();
  typings::push_union(out, "Side", {"left", "right"});
  EXPECT_EQ(out, "  export type Side =\n    | \"left\"\n    | \"right\"\n    ;\n\n");
}

TEST(Declarations, TheTextInItsOrder) {
  const std::string& t = text();
  EXPECT_TRUE(t.starts_with("// Auto-generated — add `zoda-deck.d.ts` to your .gitignore.\n"
                            "// The built-in modules, as TypeScript declarations, for rizi-vivuz 0.7.1.\n"));
  size_t header_lines = 0;
  for (size_t at = 0; t.compare(at, 2, "//") == 0; at = t.find('\n', at) + 1) ++header_lines;
  EXPECT_EQ(header_lines, 27u);
  size_t last = 0;
  for (const char* piece : {"declare module \"zoda-deck\" {", "export type Role =", "export type Anchor =",
                            "export type MouseButton = \"left\" | \"right\" | \"middle\";", "export interface NativeElement {",
                            "declare module \"zoda\" {\n  export * from \"zoda-deck\";\n}", "declare module \"dedo-rive\" {",
                            "export type ColorToken =\n    | \"background\"\n    | \"foreground\"\n    | \"surface\"\n",
                            "declare module \"rari-dodorivod\" {", "declare module \"rizi-vivuz\" {",
                            "export type ScopePhase =\n    | \"none\"\n    | \"render\"", "declare module \"vave-vav\" {",
                            "declare module \"buffer\" {", "declare var window: import(\"zoda-deck\").Window;"}) {
    size_t at = t.find(piece, last);
    ASSERT_NE(at, std::string::npos) << piece;
    last = at;
  }
  EXPECT_EQ(t.find("| \"generic_container\""), std::string::npos);
  EXPECT_NE(t.find("    | \"selection\"\n    ;\n"), std::string::npos);
}

TEST(Declarations, StyleMethodsAreTheRuntimesWithTheTypesItAccepts) {
  const std::string& t = text();
  std::set<std::string> declared;
  std::istringstream lines(t);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("<Self extends Element>(this: Self");
    if (line.starts_with("    ") && at != std::string::npos) declared.insert(line.substr(4, at - 4));
  }
  const auto& known = rizi_vivuz::style::known_names();
  EXPECT_EQ(declared, std::set<std::string>(known.begin(), known.end()));
  const std::pair<const char*, const char*> probed[] = {
      {"p", "DefiniteLength"}, {"rounded", "AbsoluteLength"}, {"bg", "Color"}, {"w", "Length"},
      {"opacity", "number"},   {"font_family", "string"},     {"font_weight", "number"}};
  for (const auto& [name, type] : probed)
    EXPECT_NE(t.find(fmt::format("    {}<Self extends Element>(this: Self, value: {}): Self;\n", name, type)), std::string::npos)
        << name;
  EXPECT_NE(t.find(fmt::format("    // The {} no-argument style methods", known.size() - rizi_vivuz::style::PARAM_STYLE_COUNT)),
            std::string::npos);
}

TEST(Declarations, DeclaredValuesAreTheModulesExports) {
  namespace qjs = rizi_vivuz::engine::quickjs;
  auto names = [](std::span<const char* const> list) { return std::set<std::string>(list.begin(), list.end()); };
  EXPECT_EQ(value_exports(module_block("zoda-deck")), names(qjs::zoda_module_exports()));
  EXPECT_EQ(value_exports(module_block("dedo-rive")), names(qjs::zoda_base_module_exports()));
  EXPECT_EQ(value_exports(module_block("vave-vav")), names(qjs::zoda_fps_module_exports()));
  EXPECT_EQ(value_exports(module_block("rizi-vivuz")), std::set<std::string>{});
  for (std::string_view standard : qjs::standard_module_names)
    EXPECT_FALSE(module_block(std::string(standard)).empty()) << standard;
}

TEST(Declarations, HostModulesOfThePolicy) {
  namespace hm = rizi_vivuz::host_modules;
  hm::HostModules modules;
  modules.insert(hm::HostModule("mirvo").declarations("\n    export function a(): void;\n\n      export const b: number;   \n"));
  modules.insert(hm::HostModule("tools")
                     .function("zeta", [](const hm::HostArguments&) -> hm::HostResult<hm::HostValue> { return {}; })
                     .async_function("alpha", [](const hm::HostArguments&) -> hm::HostResult<hm::HostFuture> {
                       return std::unexpected(hm::HostError{});
                     })
                     .component("Chart", {}));
  std::string t = typings::declarations_with_components({}, &modules);
  const std::string import_line = "  import type { NativeElement, HostValue } from \"zoda-deck\";\n\n";
  EXPECT_NE(t.find("\ndeclare module \"mirvo\" {\n" + import_line + "\n  export function a(): void;\n\n    export const b: number;\n}\n"),
            std::string::npos);
  EXPECT_NE(t.find("\ndeclare module \"tools\" {\n" + import_line +
                       "  export function alpha(...args: HostValue[]): Promise<HostValue>;\n"
                       "  export function zeta(...args: HostValue[]): HostValue;\n"
                       "  export const Chart: { \"new\"(id: string, props: HostValue): NativeElement };\n}\n"),
            std::string::npos)
      << t.substr(t.find("declare module \"tools\""));
}

TEST(Declarations, WritingIntoAnApplication) {
  shell_test::TempTree tree;
  auto write = [&]() {
    auto r = typings::write_application_with_components(tree.path(), {});
    std::vector<std::string> out;
    if (!r) out.push_back("error: " + r.error().detailed());
    else
      for (const auto& p : *r) out.push_back(p.string().substr(tree.path().size()));
    return out;
  };
  tree.file("main.js", "export default 1;\n");
  tree.folder("ui");
  tree.file("ui/panel.js", "import { Button } from 'dedo-rive';\n");
  tree.folder("notes");
  tree.file("notes/a.js", "// zoda-deck, mentioned without quotes\n");
  tree.folder(".hidden");
  tree.file(".hidden/x.js", "import 'zoda';\n");
  tree.folder("node_modules");
  tree.file("node_modules/x.js", "import 'zoda';\n");
  EXPECT_EQ(write(), (std::vector<std::string>{"/zoda-deck.d.ts", "/ui/zoda-deck.d.ts"}));
  EXPECT_EQ(read_file(tree.at("zoda-deck.d.ts")), text());
  EXPECT_NE(read_file(tree.at("jsconfig.json")).find("\"moduleResolution\": \"bundler\""), std::string::npos);
  // Nothing changed: nothing written; jsconfig.json is the user's from now on.
  tree.file("jsconfig.json", "{}");
  EXPECT_EQ(write(), std::vector<std::string>{});
  EXPECT_EQ(read_file(tree.at("jsconfig.json")), "{}");
  // A tsconfig.json keeps jsconfig.json away.
  shell_test::TempTree other;
  other.file("tsconfig.json", "{}");
  ASSERT_TRUE(typings::write_application_with_components(other.path(), {}));
  EXPECT_NE(::access(other.at("jsconfig.json").c_str(), F_OK), 0);
  // A linked declaration file stops the run, untouched.
  std::remove(tree.at("ui/zoda-deck.d.ts").c_str());
  tree.file("target.d.ts", "mine");
  tree.link("ui/zoda-deck.d.ts", tree.at("target.d.ts"));
  EXPECT_EQ(write(), std::vector<std::string>{"error: refusing to replace symlink " + tree.at("ui/zoda-deck.d.ts")});
  EXPECT_EQ(read_file(tree.at("target.d.ts")), "mine");
  // A folder that does not exist yet is made.
  auto fresh = typings::write_application_with_components(tree.at("new/app"), {});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->size(), 1u);
}

// The pinned checker that scripts/setup installs, over a fixture copied with its declarations.
struct TypeScript : testing::Test {
  std::string tsc = std::string(SHELL_TEST_DATA) + "/../../../scripts/tsc";
  std::string check(const std::string& fixture, const rizi_vivuz::component_registry::FrozenComponentRegistry& components = {}) {
    shell_test::TempTree tree;
    EXPECT_TRUE(support::process::run({"cp", "-r", std::string(SHELL_TEST_DATA) + "/../" + fixture + "/.", tree.path()}, {}));
    EXPECT_TRUE(typings::write_application_with_components(tree.path(), components));
    auto ran = support::process::run({tsc, "-p", tree.at("jsconfig.json"), "--pretty", "false"}, {.cwd = tree.path()},
                                     size_t(1) << 20, 120'000);
    if (!ran) return "error: " + ran.error().message();
    return ran->out + ran->err;
  }
};

TEST_F(TypeScript, FixturesCheckClean) {
  for (const char* fixture :
       {"apps/hello", "apps/exits", "apps/boxes", "apps/themes", "demo/blue", "demo/ticker", "demo/rearm", "demo/waiting"})
    EXPECT_EQ(check(fixture), "") << fixture;
}

TEST_F(TypeScript, MistakesGetTheirDiagnostics) {
  std::string out = check("apps/mistakes");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find(": error")));
  EXPECT_EQ(lines, (std::vector<std::string>{"main.js(10,12)", "main.js(11,18)", "main.js(12,10)", "main.js(13,15)",
                                             "main.js(14,17)"}))
      << out;
}

// A registered component's element takes its own methods and refuses the others.
TEST_F(TypeScript, RegisteredComponents) {
  rizi_vivuz::component_registry::FrozenComponentRegistry registry;
  rizi_vivuz::component_registry::RegisteredComponent chart;
  chart.name = "Chart";
  chart.methods.push_back({"series", {ArgumentDescriptor{ArgumentSchema::array_of({ArgumentSchema::FiniteNumber{}}), "values"}}, {}});
  chart.constructors.push_back({"chart", std::nullopt, {ArgumentDescriptor{{ArgumentSchema::String{}}, "id"}}, {}});
  registry.components.push_back(chart);
  std::string out = check("apps/registered", registry);
  EXPECT_EQ(out.substr(0, out.find(": error")), "main.js(6,37)") << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace typings_test
