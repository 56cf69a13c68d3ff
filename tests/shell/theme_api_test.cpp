// The theme as scripts read and replace it: the snapshot text, and set_theme with its checks,
// which replace the application's theme whole or not at all.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/base/theme/theme.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/theme_tokens/theme_tokens.h"
#include "tests/shell/script_window.h"

namespace theme_api_test {

using shell_test::ScriptWindow;
namespace scope = rizi_vivuz::scope;
namespace tt = rizi_vivuz::theme_tokens;
using dedo_rive::theme::Theme;

// The application gives its scripts `set_theme` and a theme built from the current snapshot.
constexpr std::string_view kMain = R"(import { View, div } from "zoda";
import { set_theme } from "dedo-rive";
globalThis.set_theme = set_theme;
globalThis.snapshot = () => JSON.parse(__theme_snapshot());
globalThis.full = () => {
  const s = snapshot();
  return { appearance: s.appearance, tokens: { colors: { ...s.colors }, spacing: { ...s.spacing },
                                                radius: { ...s.radius } } };
};
globalThis.attempt = (f) => { try { f(); return "ok"; } catch (e) { return e.name + ": " + e.message; } };
export default class Themed extends View {
  render(cx) {
    globalThis.read = cx.theme();
    return div();
  }
}
)";

struct ThemeWindow {
  // Copied before `w` is built and opens a script, because the cache belongs to the thread and
  // would carry this window's theme into the next test.
  tt::Cached saved = *tt::CACHED.borrow();
  ScriptWindow w;
  // Opening draws the view once, so `read` already holds a theme when a test begins.
  ThemeWindow() { w.open(kMain); }
  ~ThemeWindow() { *tt::CACHED.borrow_mut() = std::move(saved); }

  // `expression` evaluated inside a host call of the given phase.
  std::string in_call(std::string_view expression, scope::Phase phase = scope::Phase::Event) {
    std::string out;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      // The call counts as live only while `frame` exists, so the script has to be evaluated
      // before the lambda returns.
      auto frame = scope::push(&window, &app, phase, std::nullopt, w.rt.downgrade(), w.policy, {});
      out = w.eval(expression);
    });
    return out;
  }
  // Returns a copy, so a theme taken before a change can be compared with the one after it.
  Theme theme() {
    Theme out;
    w.t.update([&](zoda::App& app) { out = Theme::global(app); });
    return out;
  }
};

TEST(ThemeApi, RefusalsComeInOrderAndChangeNothing) {
  ThemeWindow f;
  const std::string before = f.w.eval("__theme_snapshot()");
  const uint32_t revision = tt::revision();
  struct Case {
    std::string_view call;
    scope::Phase phase;
    std::string_view error;
  };
  // Cases with two faults pin the order of the checks: a missing colour is reported before a
  // negative spacing, and spacing before radius. 1e39 is finite as a script number but beyond a
  // 32-bit float, so it is refused as not finite. The weights 0 and 1001 lie just outside the
  // accepted range.
  const Case cases[] = {
      {"set_theme(full())", scope::Phase::Render,
       "TypeError: set_theme(theme) cannot run during render or layout; switch themes from an event handler or task"},
      {"set_theme(full())", scope::Phase::Layout,
       "TypeError: set_theme(theme) cannot run during render or layout; switch themes from an event handler or task"},
      {"set_theme(undefined)", scope::Phase::Event, "TypeError: set_theme(theme) expects an object"},
      {"set_theme(() => 1)", scope::Phase::Event, "TypeError: set_theme(theme) expects an object"},
      {"set_theme(3)", scope::Phase::Event, "TypeError: invalid theme snapshot: invalid type: integer `3`"},
      {"(() => { const t = full(); t.appearance = 'dim'; set_theme(t); })()", scope::Phase::Event,
       "TypeError: invalid theme snapshot: unknown variant `dim`, expected `light` or `dark`"},
      {"(() => { const t = full(); delete t.tokens.colors.selection; t.tokens.spacing.xxs = -1; set_theme(t); })()",
       scope::Phase::Event, "TypeError: theme tokens.colors is missing `selection`"},
      {"(() => { const t = full(); t.tokens.colors.ring = 'nope'; set_theme(t); })()", scope::Phase::Event,
       "TypeError: theme color `ring`: "},
      {"(() => { const t = full(); t.tokens.spacing.xxs = -1; t.tokens.radius.sm = -1; set_theme(t); })()",
       scope::Phase::Event, "TypeError: theme token `xxs` must be finite and non-negative"},
      {"(() => { const t = full(); delete t.tokens.radius.full; set_theme(t); })()", scope::Phase::Event,
       "TypeError: theme token scale is missing `full`"},
      {"(() => { const t = full(); t.tokens.radius.lg = 1e39; set_theme(t); })()", scope::Phase::Event,
       "TypeError: theme token `lg` must be finite and non-negative"},
      {"(() => { const t = full(); t.tokens.typography = { sm: { size: 0 } }; set_theme(t); })()", scope::Phase::Event,
       "TypeError: theme typography `sm.size` must be above zero"},
      {"(() => { const t = full(); t.tokens.typography = { xl: { line_height: -2 } }; set_theme(t); })()",
       scope::Phase::Event, "TypeError: theme typography `xl.line_height` must be above zero"},
      {"(() => { const t = full(); t.tokens.typography = { md: { weight: 0 } }; set_theme(t); })()", scope::Phase::Event,
       "TypeError: theme typography `md.weight` must be between 1 and 1000"},
      {"(() => { const t = full(); t.tokens.typography = { md: { weight: 1001 } }; set_theme(t); })()",
       scope::Phase::Event, "TypeError: theme typography `md.weight` must be between 1 and 1000"},
  };
  for (const Case& c : cases) {
    const std::string got = f.in_call("attempt(() => " + std::string(c.call) + ")", c.phase);
    // Compares only the start of the result: one character for the opening JSON quote plus the
    // expected text. This lets the `ring` case stop after its colon and leave the colour parser's
    // own words open. A shorter result is compared whole, as `substr` cuts at the end.
    EXPECT_EQ(got.substr(0, c.error.size() + 1), "\"" + std::string(c.error)) << c.call;
  }
  // Evaluated without `in_call`, so no host call is on the scope stack and even a valid theme is
  // refused.
  EXPECT_EQ(f.w.eval("attempt(() => set_theme(full()))"),
            R"("TypeError: set_theme(theme) needs a live host call; call it from an event handler")");
  // Checked once after all the cases: had any of them taken effect, even in part, the snapshot or
  // the revision would differ.
  EXPECT_EQ(f.w.eval("__theme_snapshot()"), before);
  EXPECT_EQ(tt::revision(), revision);
}

TEST(ThemeApi, AnAcceptedThemeReplacesTheWholeThemeAndMovesTheRevision) {
  ThemeWindow f;
  const Theme start = f.theme();
  // Colours read back from their text are the theme's own from then on: a second call with the
  // same text changes nothing.
  EXPECT_EQ(f.in_call("attempt(() => set_theme(full()))"), R"("ok")");
  // Read after the first call, because that call may itself move the revision: colours pass
  // through hex text, and the rounding can alter them slightly.
  const uint32_t revision = tt::revision();
  EXPECT_EQ(f.in_call("attempt(() => set_theme(full()))"), R"("ok")");
  EXPECT_EQ(tt::revision(), revision) << "the same theme again";

  // Extra names are ignored; weights 1 and 1000 pass; a lone size changes only that size.
  EXPECT_EQ(f.in_call(R"(attempt(() => { const t = full(); t.appearance = "dark"; t.extra = 1;
    t.tokens.colors.background = "#0a0a0a"; t.tokens.colors.nope = "#000000"; t.tokens.spacing.huge = 99;
    t.tokens.typography = { md: { size: 12 }, xs: { weight: 1 }, xl: { weight: 1000 } }; set_theme(t); }))"),
            R"("ok")");
  // Asks only that the revision differs, not by how much.
  EXPECT_NE(tt::revision(), revision);
  const Theme now = f.theme();
  EXPECT_EQ(now.appearance, dedo_rive::theme::ThemeAppearance::Dark);
  EXPECT_EQ(now.tokens.typography.md.size, zoda::Pixels(12));
  // The call gave `md` a size alone, so its line height and weight must be those from before.
  EXPECT_EQ(now.tokens.typography.md.line_height, start.tokens.typography.md.line_height);
  EXPECT_EQ(now.tokens.typography.md.weight, start.tokens.typography.md.weight);
  EXPECT_EQ(now.tokens.typography.sm, start.tokens.typography.sm);
  EXPECT_EQ(now.tokens.typography.sans, start.tokens.typography.sans);
  EXPECT_EQ(now.tokens.typography.xs.weight.value, 1.0f);
  // The unknown name `huge` left no trace, and the known steps came through the script's numbers
  // unchanged.
  EXPECT_EQ(now.tokens.spacing, start.tokens.spacing);
  const std::string text = f.w.eval("__theme_snapshot()");
  // The snapshot is JSON text held in a script string, and `eval` writes that string as JSON once
  // more, so its inner quotes appear with backslashes.
  EXPECT_NE(text.find(R"(\"background\":\"#0a0a0a\")"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(R"(\"appearance\":\"dark\",\"is_dark\":true}")")) << text;
  EXPECT_EQ(f.w.eval("__theme_dirty"), "true");
}

// What the declarations let a script pass: an appearance with its tokens, or the theme `cx.theme()`
// read, as it is or as a changed copy; a group given in part is refused whole.
TEST(ThemeApi, AThemeReadFromCxThemeIsTakenBackAsItIsOrChanged) {
  ThemeWindow f;
  EXPECT_EQ(f.in_call("attempt(() => set_theme(read))"), R"("ok")");
  // Taken after the first call for the same reason as above: giving the colours back as text may
  // round them once.
  const uint32_t revision = tt::revision();
  // `read` is assigned in `render`, so a new render is needed for it to hold the theme just
  // applied.
  f.w.rerender();
  EXPECT_EQ(f.in_call("attempt(() => set_theme(read))"), R"("ok")");
  EXPECT_EQ(tt::revision(), revision) << "the theme it read, given back, is the theme";

  // The theme that `cx.theme()` gives has each colour both in `colors` and directly on the object.
  // Here the two disagree, and the value in the `colors` group is the one taken.
  EXPECT_EQ(f.in_call(R"(attempt(() => set_theme({ ...read, appearance: "dark",
    colors: { ...read.colors, background: "#123456" }, background: "#ffffff" })))"),
            R"("ok")");
  EXPECT_EQ(f.theme().appearance, dedo_rive::theme::ThemeAppearance::Dark);
  // Without this render `read` would still show the theme from before the call.
  f.w.rerender();
  EXPECT_EQ(f.w.eval("[read.background, read.colors.background, read.is_dark]"), R"(["#123456","#123456",true])");

  struct Case {
    std::string_view call;
    std::string_view error;
  };
  // Which field is reported depends on the shape passed. With an appearance alone, `tokens` is
  // missing; once `colors` stands directly on the object it is taken as the flat shape, and the
  // next group, `spacing`, is missing. A partial group is not filled from the current theme,
  // unlike typography.
  const Case refused[] = {
      {R"(set_theme({ colors: { background: "#0a0a0a" } }))", "TypeError: invalid theme snapshot: missing field `appearance`"},
      {R"(set_theme({ appearance: "dark" }))", "TypeError: invalid theme snapshot: missing field `tokens`"},
      {R"(set_theme({ appearance: "dark", colors: { ...read.colors } }))",
       "TypeError: invalid theme snapshot: missing field `spacing`"},
      {R"(set_theme({ ...read, colors: { background: "#0a0a0a" } }))", "TypeError: theme tokens.colors is missing `foreground`"},
      {R"(set_theme({ ...read, spacing: { md: 12 } }))", "TypeError: theme token scale is missing `xxs`"},
  };
  // Taken after the accepted changes above, so it holds the dark theme the refusals must leave in
  // place.
  const std::string before = f.w.eval("__theme_snapshot()");
  for (const Case& c : refused) {
    const std::string got = f.in_call("attempt(() => " + std::string(c.call) + ")");
    EXPECT_EQ(got.substr(0, c.error.size() + 1), "\"" + std::string(c.error)) << c.call;
  }
  EXPECT_EQ(f.w.eval("__theme_snapshot()"), before);
}

TEST(ThemeApi, TheSnapshotIsStableAndWritesColoursWithoutAlpha) {
  ThemeWindow f;
  f.w.t.update([](zoda::App& app) {
    // Writes to the application's theme directly and not through `set_theme`, so the cache knows
    // nothing of it until `sync` copies it over.
    Theme::global_mut(app).tokens.colors.selection = zoda::Rgba{1.0f, 0.5f, 0.0f, 0.3f}.to_hsla();
    tt::sync(app);
  });
  const std::string first = f.w.eval("__theme_snapshot()");
  EXPECT_EQ(f.w.eval("__theme_snapshot()"), first);
  // Each channel is scaled to 255 and rounded: 1.0 gives ff, 0.5 gives 127.5 and so 80, and 0
  // gives 00. The alpha of 0.3 is left out of the text.
  EXPECT_NE(first.find(R"(\"selection\":\"#ff8000\")"), std::string::npos) << first;
  // Compares the text and so the order of the names too, from the smallest step to the largest.
  EXPECT_EQ(f.w.eval("snapshot().spacing"), R"({"xxs":2,"xs":4,"sm":8,"md":12,"lg":16,"xl":24,"xxl":32})");
}

}  // namespace theme_api_test
