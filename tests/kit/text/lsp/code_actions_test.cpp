// The code editor's code-action menu with code-action sources the test answers, fails or keeps
// waiting: every source is asked with the active selection, the answers form one menu in the
// sources' order, each action tagged with its source, and a menu is stored only while the editor
// holds the focus.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/input/editor/lsp/providers.h"
#include "tests/kit/text/keys/field_window.h"
#include "zoda/async/oneshot.h"

namespace kit_text_lsp_test {
namespace {

namespace lsp = dedo_rive::input::lsp;
using dedo_rive::input::CodeActionItem;
using kit_text_keys_test::EditorMode;
using kit_text_keys_test::FieldWindow;
using zoda::App;
using zoda::IndexRange;
using zoda::Window;
using Editor = FieldWindow<EditorMode>;
using State = Editor::State;
using Cx = Editor::Cx;
using Actions = std::vector<lsp::CodeAction>;
using ActionsAnswer = zoda::Result<Actions>;

// A code-action source that answers at once when `answer` is set and otherwise keeps the request
// waiting until the test answers it.
struct FakeCodeActions : lsp::CodeActionProvider {
  std::string name;
  std::optional<ActionsAnswer> answer;
  std::vector<IndexRange> asked;
  std::vector<zoda::oneshot::Sender<ActionsAnswer>> waiting;
  std::weak_ptr<int> last_request;  // expires when the last request's task is dropped

  explicit FakeCodeActions(std::string n, std::optional<ActionsAnswer> a = std::nullopt)
      : name(std::move(n)), answer(std::move(a)) {}

  zoda::SharedString id() const override { return zoda::SharedString(name); }

  lsp::Answer<Actions> code_actions(const lsp::EditorHandle&, IndexRange range, Window&, App& cx) override {
    asked.push_back(range);
    auto [tx, rx] = zoda::oneshot::channel<ActionsAnswer>();
    if (answer) {
      std::move(tx).send(*answer);
    } else {
      waiting.push_back(std::move(tx));
    }
    auto alive = std::make_shared<int>(0);
    last_request = alive;
    return cx.foreground_executor().spawn(
        [rx = std::move(rx), alive = std::move(alive)]() mutable -> zoda::Async<ActionsAnswer> {
          std::optional<ActionsAnswer> got = co_await rx;
          if (!got) co_return zoda::err(zoda::Errc::invalid_data, "the source went away");
          co_return std::move(*got);
        });
  }
};

lsp::CodeAction action(std::string title) {
  lsp::CodeAction a;
  a.title = std::move(title);
  return a;
}

ActionsAnswer failure() { return zoda::err(zoda::Errc::io, "the language server stopped"); }

CodeActionItem item(std::string title, const char* provider) {
  return CodeActionItem{action(std::move(title)), zoda::SharedString(provider)};
}

// An editor holding "let value = 1;\n" with "value" selected and the given sources installed.
void start(Editor& f, std::vector<std::shared_ptr<FakeCodeActions>> sources) {
  f.set_value("let value = 1;\n");
  f.select(4, 9);
  f.with([&](State& s, Window&, Cx&) {
    for (const auto& source : sources) s.extras.lsp.code_action_providers.push_back(source);
  });
}

const dedo_rive::input::CodeActionMenuState& menu(const State& s) { return s.extras.menus.code_action_menu; }

TEST(CodeActions, EverySourceIsAskedWithTheSelectionAndListedInItsOrder) {
  Editor f;
  auto first = std::make_shared<FakeCodeActions>("first");  // answers last
  auto second = std::make_shared<FakeCodeActions>("second", Actions{action("Rename")});
  start(f, {first, second});

  f.press("ctrl-.");
  EXPECT_EQ(first->asked, (std::vector<IndexRange>{{4, 9}}));
  EXPECT_EQ(second->asked, (std::vector<IndexRange>{{4, 9}}));
  EXPECT_FALSE(f.read([](const State& s) { return menu(s).open; })) << "the first source has not answered";

  std::move(first->waiting.front()).send(Actions{action("Inline value"), action("Extract constant")});
  f.t.run_until_parked();
  f.read([](const State& s) {
    EXPECT_TRUE(menu(s).open);
    EXPECT_EQ(menu(s).items, (std::vector<CodeActionItem>{item("Inline value", "first"),
                                                          item("Extract constant", "first"),
                                                          item("Rename", "second")}));
    EXPECT_EQ(menu(s).revision, 1u);
    EXPECT_FALSE(s.extras.menus.completions_open);
    return 0;
  });

  // Pressed again while the menu is open, it asks anew rather than closing it; a caret asks for
  // an empty range.
  f.select(2, 2);
  f.press("ctrl-.");
  EXPECT_EQ(second->asked.back(), (IndexRange{2, 2}));
  EXPECT_TRUE(f.read([](const State& s) { return menu(s).open; }));
}

TEST(CodeActions, FailingAndEmptySourcesAddNothing) {
  struct Case {
    const char* name;
    std::vector<std::optional<ActionsAnswer>> answers;  // one source each, in order
    std::vector<CodeActionItem> listed;                 // empty: the menu is closed and cleared
  };
  const Case cases[] = {
      {"the first source fails", {failure(), Actions{action("Rename")}}, {item("Rename", "source 1")}},
      {"the last source fails", {Actions{action("Rename")}, failure()}, {item("Rename", "source 0")}},
      {"every source fails", {failure(), failure()}, {}},
      {"every source finds nothing", {Actions{}, Actions{}}, {}},
      {"no source installed", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    std::vector<std::shared_ptr<FakeCodeActions>> sources;
    for (size_t i = 0; i < c.answers.size(); ++i)
      sources.push_back(std::make_shared<FakeCodeActions>("source " + std::to_string(i), c.answers[i]));
    start(f, sources);
    // A menu from an earlier request is on show.
    f.with([](State& s, Window&, Cx&) {
      s.extras.menus.code_action_menu = {{item("Earlier", "source 0")}, 1, true};
    });
    size_t redraws = 0;
    f.in_window([&](Window&, App& app) {
      f.subs.push_back(app.observe(*f.field, [&](zoda::Entity<State>, App&) { ++redraws; }));
    });

    f.press("ctrl-.");
    f.read([&](const State& s) {
      EXPECT_EQ(menu(s).open, !c.listed.empty());
      EXPECT_EQ(menu(s).items, c.listed);
      EXPECT_EQ(menu(s).revision, 2u);
      return 0;
    });
    EXPECT_GE(redraws, 1u);
    EXPECT_TRUE(f.trail->travelled.empty()) << "the editor takes ctrl-.";
  }
}

TEST(CodeActions, AskingCancelsAPendingCompletionRequestButLeavesItsMenuOpen) {
  Editor f;
  auto source = std::make_shared<FakeCodeActions>("source");
  start(f, {source});
  auto completion_request = std::make_shared<int>(0);
  std::weak_ptr<int> completion_alive = completion_request;
  f.with([&](State& s, Window&, Cx& cx) {
    s.extras.menus.completions_open = true;
    s.extras.menu_task = cx.app().foreground_executor().spawn(
        [alive = std::move(completion_request)]() -> zoda::Async<void> { co_await std::suspend_always{}; });
  });

  f.press("ctrl-.");
  EXPECT_TRUE(completion_alive.expired()) << "the completion request was cancelled";
  std::move(source->waiting.front()).send(Actions{action("Rename")});
  f.t.run_until_parked();
  f.read([](const State& s) {
    EXPECT_TRUE(s.extras.menus.completions_open);
    EXPECT_TRUE(menu(s).open);
    EXPECT_EQ(menu(s).items, (std::vector<CodeActionItem>{item("Rename", "source")}));
    return 0;
  });
}

TEST(CodeActions, AnEditorThatLostTheFocusGetsNoMenu) {
  // With no menu open the blur cancels the request; with the completion menu open the request
  // goes on, and its answer is dropped.
  for (const bool completion_menu_open : {false, true}) {
    SCOPED_TRACE(completion_menu_open ? "completion menu open" : "no menu open");
    Editor f;
    auto source = std::make_shared<FakeCodeActions>("source");
    start(f, {source});
    f.with([&](State& s, Window&, Cx&) { s.extras.menus.completions_open = completion_menu_open; });

    f.press("ctrl-.");
    f.in_window([](Window& w, App&) { w.blur(); });
    f.draw();  // the blur reaches the editor with the frame
    f.t.run_until_parked();
    EXPECT_EQ(source->last_request.expired(), !completion_menu_open);
    if (completion_menu_open) std::move(source->waiting.front()).send(Actions{action("Rename")});
    f.t.run_until_parked();
    f.read([](const State& s) {
      EXPECT_FALSE(menu(s).open);
      EXPECT_TRUE(menu(s).items.empty());
      EXPECT_EQ(menu(s).revision, 0u);
      return 0;
    });
  }
}

TEST(CodeActions, AnEditReplacesNothingButCancelsTheRequest) {
  Editor f;
  auto source = std::make_shared<FakeCodeActions>("source");
  start(f, {source});
  f.press("ctrl-.");
  f.with([](State& s, Window& w, Cx& cx) { s.replace_text_in_range(std::nullopt, "x", w, cx); });
  EXPECT_TRUE(source->last_request.expired());
  EXPECT_EQ(f.read([](const State& s) { return menu(s).revision; }), 0u);
}

}  // namespace
}  // namespace kit_text_lsp_test
