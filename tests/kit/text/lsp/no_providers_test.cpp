// A code editor with no language service installed, as every editor of this application is:
// keys behave as in a field without language services, no request is ever made, and nothing the
// services would fill is ever filled.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/text/keys/field_window.h"

namespace kit_text_lsp_test {
namespace {

using kit_text_keys_test::ByteRange;
using kit_text_keys_test::EditorMode;
using kit_text_keys_test::FieldWindow;
using zoda::App;
using zoda::Window;
using Editor = FieldWindow<EditorMode>;
using State = Editor::State;
using Cx = Editor::Cx;
namespace s = dedo_rive::input::state;

// Nothing a language service would fill is filled, and no request of any kind is pending.
void expect_idle(const State& st) {
  const auto& x = st.extras;
  EXPECT_FALSE(x.menus.completions_open);
  EXPECT_TRUE(x.menus.completions.empty());
  // Still 0 shows that the menu was not filled and emptied again in between. The code action
  // menu's revision is left to the callers, because toggling that menu raises it even when empty.
  EXPECT_EQ(x.menus.completions_revision, 0u);
  EXPECT_FALSE(x.menus.code_action_menu.open);
  EXPECT_TRUE(x.menus.code_action_menu.items.empty());
  EXPECT_FALSE(x.inline_completion.item);
  EXPECT_FALSE(x.hover_popover);
  EXPECT_TRUE(x.hover_definition.locations->empty());
  EXPECT_TRUE(x.lsp.document_colors.empty());
  EXPECT_TRUE(x.lsp.semantic_tokens.empty());
  // A task may be absent or kept after it finished; both count as idle, and one still waiting does
  // not.
  for (const auto* task : {&x.menu_task, &x.inline_completion.task, &x.lsp.hover_task, &x.lsp.definition_task,
                           &x.lsp.document_color_task, &x.lsp.semantic_token_task})
    EXPECT_TRUE(!*task || (*task)->is_finished());
}

TEST(NoLanguageServices, KeysBehaveAsWithoutServices) {
  // "let value = 1;\nvalue\n" with the caret after the second "value", or the second "value"
  // selected (without a layout, vertical moves collapse the selection).
  struct Case {
    const char* name;
    ByteRange start;
    std::function<void(Editor&)> act;
    const char* text;
    ByteRange selection;
    std::vector<std::string> travelled;
  };
  // The first line takes 15 bytes with its break, so the second "value" is 15 to 20. Tab inserts
  // two spaces and moves the caret to 22. Up collapses the selection to its start, 15, and Down to
  // its end, 20. Escape alone is expected to travel on past the editor; the other rows expect an
  // empty trail.
  const Case cases[] = {
      {"typing", {20, 20},
       [](Editor& f) {
         f.with([](State& st, Window& w, Cx& cx) { st.replace_text_in_range(std::nullopt, ".", w, cx); });
       },
       "let value = 1;\nvalue.\n", {21, 21}, {}},
      {"ShowCompletions", {20, 20}, [](Editor& f) { f.dispatch(s::ShowCompletions{}); }, "let value = 1;\nvalue\n", {20, 20}, {}},
      {"GoToDefinition", {20, 20}, [](Editor& f) { f.dispatch(s::GoToDefinition{}); }, "let value = 1;\nvalue\n", {20, 20}, {}},
      {"Tab", {20, 20}, [](Editor& f) { f.press("tab"); }, "let value = 1;\nvalue  \n", {22, 22}, {}},
      {"Up", {15, 20}, [](Editor& f) { f.press("up"); }, "let value = 1;\nvalue\n", {15, 15}, {}},
      {"Down", {15, 20}, [](Editor& f) { f.press("down"); }, "let value = 1;\nvalue\n", {20, 20}, {}},
      {"Enter", {20, 20}, [](Editor& f) { f.press("enter"); }, "let value = 1;\nvalue\n\n", {21, 21}, {}},
      {"Escape", {20, 20}, [](Editor& f) { f.press("escape"); }, "let value = 1;\nvalue\n", {20, 20}, {"input::Escape"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new editor for each row, so that no text, selection or revision carries over.
    Editor f;
    f.set_value("let value = 1;\nvalue\n");
    f.select(c.start.start, c.start.end);
    // Cleared after the setup, so the trail holds what `act` caused and nothing else.
    f.clear_trail();
    c.act(f);
    EXPECT_EQ(f.text(), c.text);
    EXPECT_EQ(f.ranges(), std::vector<ByteRange>{c.selection});
    EXPECT_EQ(f.trail->travelled, c.travelled);
    f.read([](const State& st) {
      expect_idle(st);
      // None of these keys touches the code action menu, not even to clear it.
      EXPECT_EQ(st.extras.menus.code_action_menu.revision, 0u);
      return 0;
    });
  }
}

TEST(NoLanguageServices, ToggleCodeActionsOnlyClearsTheEmptyMenuAndRedraws) {
  Editor f;
  f.set_value("let value = 1;\n");
  size_t redraws = 0;
  f.in_window([&](Window&, App& app) {
    // Stored in the fixture because the observation ends with its subscription, and the key is
    // pressed after this callback has returned.
    f.subs.push_back(app.observe(*f.field, [&](zoda::Entity<State>, App&) { ++redraws; }));
  });
  f.press("ctrl-.");
  EXPECT_EQ(f.text(), "let value = 1;\n");
  // At least one, because the number of notifications for a key press is not part of what is
  // checked.
  EXPECT_GE(redraws, 1u);
  f.read([](const State& st) {
    expect_idle(st);
    // Clearing counts as a change of the menu's content even though it was empty, so the revision
    // goes from 0 to 1 while the menu stays closed.
    EXPECT_EQ(st.extras.menus.code_action_menu.revision, 1u);
    return 0;
  });
}

TEST(NoLanguageServices, ANewValueDropsTheDocumentsColoursAndTokens) {
  Editor f;
  f.set_value("color: #ff0000;\n");
  f.with([](State& st, Window&, Cx& cx) {
    // Filled by hand, since without a service nothing else would put entries here for the new
    // value to drop.
    st.extras.lsp.document_colors.push_back({{{0, 7}, {0, 14}}, zoda::Hsla{0, 1, 0.5f, 1}});
    st.extras.lsp.semantic_tokens.push_back({{{0, 0}, {0, 5}}, zoda::SharedString("property")});
    // This task suspends for good and cannot finish by itself. `expect_idle` therefore passes only
    // if setting the value drops it, as it must: a late answer would describe the old text.
    st.extras.lsp.document_color_task =
        cx.app().foreground_executor().spawn([]() -> zoda::Async<void> { co_await std::suspend_always{}; });
  });
  f.set_value("color: blue;\n");
  f.read([](const State& st) {
    expect_idle(st);
    return 0;
  });
}

TEST(NoLanguageServices, ARefusedEditLeavesAnOpenMenuOpen) {
  // The two flags are tried one at a time, so each has to refuse the edit without the other's
  // help.
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    Editor f;
    f.set_value("let value = 1;\n");
    f.with([&](State& st, Window&, Cx&) {
      // Opened by setting the flag, as no service is there to open it.
      st.extras.menus.completions_open = true;
      (disabled ? st.disabled : st.read_only) = true;
    });
    // The edit goes in the way typed text does, and must leave both the text and the menu as they
    // were.
    f.with([](State& st, Window& w, Cx& cx) { st.replace_text_in_range(std::nullopt, "x", w, cx); });
    EXPECT_EQ(f.text(), "let value = 1;\n");
    EXPECT_TRUE(f.read([](const State& st) { return st.extras.menus.completions_open; }));
  }
}

}  // namespace
}  // namespace kit_text_lsp_test
