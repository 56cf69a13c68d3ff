// The code editor's completions with a completion service the test answers or keeps waiting, on
// the virtual clock: where the completed word starts, when a request is made, kept or dropped,
// the inline suggestion after a typing pause, Tab accepting it, and the menu's keys.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/text/keys/field_window.h"
#include "tests/kit/text/lsp/fake_services.h"

namespace kit_text_lsp_test {
namespace {

using kit_text_keys_test::EditorMode;
using kit_text_keys_test::FieldWindow;
using zoda::App;
using zoda::Window;
using Editor = FieldWindow<EditorMode>;
using State = Editor::State;
using Cx = Editor::Cx;
using Items = std::vector<lsp::CompletionItem>;
using Inline = std::vector<lsp::InlineCompletionItem>;
namespace s = dedo_rive::input::state;

std::shared_ptr<FakeCompletions> install(Editor& f) {
  auto service = std::make_shared<FakeCompletions>();
  f.with([&](State& st, Window&, Cx&) { st.extras.lsp.completion_provider = service; });
  return service;
}

void type(Editor& f, std::string_view text) {
  f.with([&](State& st, Window& w, Cx& cx) { st.replace_text_in_range(std::nullopt, text, w, cx); });
}

const dedo_rive::input::ContextMenuContent& menus(const State& st) { return st.extras.menus; }

TEST(Completions, ShowCompletionsAsksForTheWordBeforeTheCaret) {
  struct Case {
    const char* name;
    const char* text;
    size_t caret;
    size_t word_start;
    const char* query;
  };
  const Case cases[] = {
      {"letters, digits and underscores after a space", "let foo_1", 9, 4, "foo_1"},
      {"a full stop before the last letter", "a.b", 3, 2, "b"},
      {"at a line start", "x\ny", 2, 2, ""},
      {"right after a space", "x ", 2, 2, ""},
      {"letters beyond ASCII", "x ça1", 7, 2, "ça1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    auto service = install(f);
    f.set_value(c.text);
    f.select(c.caret, c.caret);
    f.dispatch(s::ShowCompletions{});
    ASSERT_EQ(service->asked.size(), 1u);
    EXPECT_EQ(service->asked[0].caret, c.caret);
    EXPECT_EQ(service->asked[0].context, lsp::CompletionContext{});  // invoked, no trigger character
    EXPECT_EQ(f.read([](const State& st) { return menus(st).completion_query; }),
              (std::optional<std::pair<size_t, std::string>>{{c.word_start, c.query}}));
  }
}

TEST(Completions, AnAnswerOpensTheMenuOnlyWhileItStillFits) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> meanwhile;
    bool stored;
  };
  const Case cases[] = {
      {"nothing happened", [](Editor&) {}, true},
      {"the caret moved", [](Editor& f) { f.select(1, 1); }, false},
      {"the focus went elsewhere",
       [](Editor& f) {
         f.in_window([](Window& w, App&) { w.blur(); });
         f.draw();
       },
       false},
      {"the editor became read-only", [](Editor& f) { f.with([](State& st, Window&, Cx&) { st.read_only = true; }); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    auto service = install(f);
    f.set_value("let foo");
    f.select(7, 7);
    f.dispatch(s::ShowCompletions{});
    c.meanwhile(f);
    service->menu.answer(lsp::CompletionList{true, Items{completion("foo"), completion("foobar")}});
    f.t.run_until_parked();
    f.read([&](const State& st) {
      EXPECT_EQ(menus(st).completions_open, c.stored);
      EXPECT_EQ(menus(st).completions.size(), c.stored ? 2u : 0u);
      EXPECT_EQ(menus(st).completions_revision, c.stored ? 1u : 0u);
      return 0;
    });
  }
}

TEST(Completions, AnEmptyOrFailedAnswerClosesTheMenu) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "empty");
    Editor f;
    auto service = install(f);
    f.set_value("foo");
    f.select(3, 3);
    f.dispatch(s::ShowCompletions{});
    service->menu.answer(Items{completion("foo")});
    f.t.run_until_parked();
    // The menu is open; asking again while it is open does nothing.
    f.dispatch(s::ShowCompletions{});
    EXPECT_EQ(service->asked.size(), 1u);

    f.with([](State& st, Window&, Cx&) { st.extras.menus.completions_open = false; });
    f.dispatch(s::ShowCompletions{});
    if (fails) service->menu.answer(service_failure());
    else service->menu.answer(Items{});
    f.t.run_until_parked();
    f.read([](const State& st) {
      EXPECT_FALSE(menus(st).completions_open);
      EXPECT_TRUE(menus(st).completions.empty());
      EXPECT_EQ(menus(st).completions_revision, 2u);
      return 0;
    });
  }
}

TEST(Completions, NothingIsAskedWhileComposingDisabledOrWithoutAService) {
  {
    Editor f;
    auto service = install(f);
    f.set_value("foo");
    f.with([](State& st, Window& w, Cx& cx) {
      st.replace_and_mark_text_in_range(std::nullopt, "か", std::nullopt, w, cx);
    });
    f.dispatch(s::ShowCompletions{});
    EXPECT_TRUE(service->asked.empty()) << "composing";
    f.with([](State& st, Window& w, Cx& cx) { st.unmark_text(w, cx); });
    f.with([](State& st, Window&, Cx&) { st.disabled = true; });
    f.dispatch(s::ShowCompletions{});
    EXPECT_TRUE(service->asked.empty()) << "disabled";
  }
  {
    Editor f;
    f.set_value("foo");
    f.dispatch(s::ShowCompletions{});
    f.read([](const State& st) {
      EXPECT_FALSE(st.extras.menu_task.has_value());
      EXPECT_FALSE(st.extras.menus.completion_query.has_value());
      return 0;
    });
  }
}

TEST(Completions, AnEditCancelsThePendingRequest) {
  Editor f;
  auto service = install(f);
  f.set_value("foo");
  f.select(3, 3);
  f.dispatch(s::ShowCompletions{});
  EXPECT_FALSE(service->menu.cancelled());
  type(f, " ");
  EXPECT_TRUE(service->menu.cancelled());
}

TEST(Completions, ATypedTriggerAsksAndKeepsTheWordStartWhileTheQueryGrows) {
  Editor f;
  auto service = install(f);
  service->triggers = ".a";
  f.set_value("x");
  f.select(1, 1);

  type(f, ".");
  ASSERT_EQ(service->asked.size(), 1u);
  EXPECT_EQ(service->asked[0].caret, 2u);
  EXPECT_EQ(service->asked[0].context,
            (lsp::CompletionContext{lsp::CompletionTriggerKind::TriggerCharacter, std::string(".")}));
  EXPECT_EQ(f.read([](const State& st) { return menus(st).completion_query; }),
            (std::optional<std::pair<size_t, std::string>>{{1, "."}}));

  // The text since the recorded start (".") still begins the recorded query: the start stays.
  type(f, "a");
  ASSERT_EQ(service->asked.size(), 2u);
  EXPECT_EQ(service->asked[1].context.trigger_character, std::optional<std::string>(".a"));
  EXPECT_EQ(f.read([](const State& st) { return menus(st).completion_query; }),
            (std::optional<std::pair<size_t, std::string>>{{1, ".a"}}));

  // Not a trigger: nothing asked, and the open menu (if any) is left alone.
  type(f, "z");
  EXPECT_EQ(service->asked.size(), 2u);
  EXPECT_EQ(service->trigger_asked, (std::vector<std::string>{".", "a", "z"}));
}

TEST(Completions, TheInlineSuggestionFollowsTheLastKeystrokeAfterThePause) {
  Editor f;
  auto service = install(f);
  f.set_value("");
  for (const char* key : {"f", "o", "o"}) {
    type(f, key);
    f.t.advance_clock(zoda::Duration::milliseconds(200));  // shorter than the pause
    f.t.run_until_parked();
  }
  EXPECT_TRUE(service->inline_asked.empty());
  f.t.advance_clock(zoda::Duration::milliseconds(100));
  f.t.run_until_parked();
  EXPECT_EQ(service->inline_asked, (std::vector<size_t>{3}));
  EXPECT_TRUE(service->asked.empty()) << "no key was a trigger";

  service->inline_replies.answer(Inline{suggestion("bar"), suggestion("baz")});
  f.t.run_until_parked();
  EXPECT_EQ(f.read([](const State& st) { return st.extras.inline_completion.item; }),
            std::optional<lsp::InlineCompletionItem>(suggestion("bar")));
}

TEST(Completions, NoInlineSuggestionWhileAMenuIsOpenOrAfterTheCaretMoved) {
  struct Case {
    const char* name;
    bool during_request;  // false: during the pause, before the service is asked
    std::function<void(Editor&)> meanwhile;
  };
  const auto open_menu = [](Editor& f) {
    f.with([](State& st, Window&, Cx&) { st.extras.menus.code_action_menu.open = true; });
  };
  const auto move_caret = [](Editor& f) { f.with([](State& st, Window&, Cx&) { st.set_cursor_to(0); }); };
  const Case cases[] = {
      {"a menu opened in the pause", false, open_menu},
      {"the caret moved in the pause", false, move_caret},
      {"a menu opened while the service answered", true, open_menu},
      {"the caret moved while the service answered", true, move_caret},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    auto service = install(f);
    service->inline_replies.fixed = lsp::InlineCompletionResponse(Inline{suggestion("bar")});
    f.set_value("");
    type(f, "f");
    if (c.during_request) {
      service->inline_replies.fixed.reset();
      f.t.advance_clock(service->debounce);
      f.t.run_until_parked();
      ASSERT_EQ(service->inline_asked.size(), 1u);
      c.meanwhile(f);
      service->inline_replies.answer(Inline{suggestion("bar")});
    } else {
      c.meanwhile(f);
      f.t.advance_clock(service->debounce);
    }
    f.t.run_until_parked();
    EXPECT_EQ(service->inline_asked.size(), c.during_request ? 1u : 0u);
    EXPECT_FALSE(f.read([](const State& st) { return st.extras.inline_completion.item.has_value(); }));
  }
}

TEST(Completions, TabInsertsTheSuggestionAsTheProgramsOwnText) {
  Editor f;
  auto service = install(f);
  service->triggers = "(";
  f.set_value("");
  type(f, "f");
  const size_t triggers_before = service->trigger_asked.size();
  f.with([](State& st, Window&, Cx&) { st.extras.inline_completion.item = suggestion("oo("); });

  f.press("tab");
  EXPECT_EQ(f.text(), "foo(") << "no closer added, no indentation";
  EXPECT_EQ(f.ranges(), (std::vector<dedo_rive::input::ByteRange>{{4, 4}}));
  EXPECT_EQ(service->trigger_asked.size(), triggers_before) << "no completion asked for the inserted text";
  EXPECT_TRUE(service->asked.empty());
  EXPECT_FALSE(f.read([](const State& st) { return st.extras.inline_completion.item.has_value(); }));

  // Without a suggestion Tab indents.
  f.press("tab");
  EXPECT_NE(f.text(), "foo(");
}

TEST(Completions, TheOpenMenuTakesItsKeysThroughTheOverlayHandler) {
  struct Case {
    const char* name;
    std::function<void(Editor&)> key;
    const char* action;
    bool stays_open;
  };
  const Case cases[] = {
      {"enter", [](Editor& f) { f.press("enter"); }, "input::Enter", false},
      {"shift-enter", [](Editor& f) { f.press("shift-enter"); }, "input::Enter", false},
      {"ctrl-enter", [](Editor& f) { f.dispatch(s::Enter{true, false}); }, "input::Enter", true},
      {"escape", [](Editor& f) { f.press("escape"); }, "input::Escape", false},
      {"up", [](Editor& f) { f.press("up"); }, "input::MoveUp", true},
      {"down", [](Editor& f) { f.press("down"); }, "input::MoveDown", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    auto overlay = std::make_shared<FakeOverlay>();
    f.set_value("one\ntwo");
    f.select(5, 5);
    f.with([&](State& st, Window& w, Cx& cx) {
      st.overlay_handler = overlay;
      st.extras.menus.completions_open = true;
      st.extras.menu_task = cx.spawn_in(w, [](zoda::WeakEntity<State>, zoda::AsyncWindowContext) -> zoda::Async<void> {
        co_await std::suspend_always{};
      });
    });
    c.key(f);
    EXPECT_EQ(overlay->offered, (std::vector<std::pair<bool, std::string>>{{false, c.action}}));
    EXPECT_EQ(f.text(), "one\ntwo") << "the menu took the key";
    EXPECT_EQ(f.ranges(), (std::vector<dedo_rive::input::ByteRange>{{5, 5}}));
    f.read([&](const State& st) {
      EXPECT_EQ(st.extras.menus.completions_open, c.stays_open);
      EXPECT_EQ(st.extras.menu_task.has_value(), c.stays_open);
      return 0;
    });
  }
}

TEST(Completions, WithoutAHandlerTheKeysActAsIfNoMenuWereOpen) {
  Editor f;
  f.set_value("one\ntwo");
  f.select(5, 5);
  f.with([](State& st, Window&, Cx&) { st.extras.menus.completions_open = true; });
  f.press("enter");
  EXPECT_EQ(f.text(), "one\nt\nwo");
  // The edit closed the menu; Escape, taken by no handler, closes it too.
  f.with([](State& st, Window&, Cx&) { st.extras.menus.completions_open = true; });
  f.press("escape");
  EXPECT_FALSE(f.read([](const State& st) { return st.extras.menus.completions_open; }));
  f.select(5, 5);

  // A handler that declines leaves the key to the editor; the code-action menu is named open.
  auto overlay = std::make_shared<FakeOverlay>();
  overlay->takes = false;
  f.with([&](State& st, Window&, Cx&) {
    st.overlay_handler = overlay;
    st.extras.menus.code_action_menu.open = true;
  });
  f.press("down");
  EXPECT_EQ(overlay->offered, (std::vector<std::pair<bool, std::string>>{{true, "input::MoveDown"}}));
  EXPECT_EQ(f.ranges(), (std::vector<dedo_rive::input::ByteRange>{{5, 5}}));
}

}  // namespace
}  // namespace kit_text_lsp_test
