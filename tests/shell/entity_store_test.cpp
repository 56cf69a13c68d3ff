// The retained-entity store: handles and their stores, the cap, foreign and other applications'
// handles, releasing singly, by view through nested views, by generation and by rollback, the
// subscriptions, the editor's options and font.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/init.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"

namespace entity_store_test {

namespace entities = rizi_vivuz::entities;
using entities::EntityStore;
using entities::Owner;
using zoda::App;
using zoda::Window;


// Default arguments are evaluated anew at each call, so two bare owner_of() calls give two
// different generations and two different policies. That is what makes app_a and app_b below count
// as separate applications.
Owner owner_of(rizi_vivuz::runtime::ApplicationGenerationRef g = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>(),
               rizi_vivuz::scope::PolicyRef p = zoda::make_rc<rizi_vivuz::policy::Policy>()) {
  return Owner{std::move(g), std::move(p)};
}

// The store's id is 7, and a handle keeps that id in its upper 32 bits with a running number in
// the lower 32. The first handle here is therefore 7 * 4294967296 + 0 = 30064771072. WindowApp is
// a base, so the test application is built before the store and destroyed after it.
struct Store : testing::Test, shell_test::WindowApp {
  EntityStore store{7};
  Owner app_a = owner_of();
  Owner app_b = owner_of();

  Store() {
    t.update([](App& app) { dedo_rive::init(app); });
  }
  // Focus records are the cheapest way to fill the store, as they need the application but no
  // window. The store must have room, because push returns an empty optional at the cap and the
  // result is dereferenced.
  uint64_t focus(const Owner& owner) {
    std::optional<uint64_t> h;
    t.update([&](App& app) { h = store.push(entities::Record{entities::FocusRecord{app.focus_handle()}, owner}); });
    return *h;
  }
  // The view is default-built, with no runtime or script object behind it, which is enough for
  // tests that use it as a record and as an owner. The optional carries the entity out of the
  // update callback.
  zoda::Entity<rizi_vivuz::view::ScriptView> script_view() {
    std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> v;
    t.update([&](App& app) {
      v = app.new_entity<rizi_vivuz::view::ScriptView>(
          [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView(); });
    });
    return *v;
  }
  // Goes through in_window because create_input takes the window as well as the application. Like
  // focus, it needs room in the store.
  uint64_t input(const Owner& owner, std::optional<std::string> value = std::nullopt) {
    std::optional<uint64_t> h;
    in_window([&](Window& w, App& app) { h = store.create_input("name", value, owner, w, app); });
    return *h;
  }
};

TEST(StoreHandles, TheFirstHandleOfEachRuntimesStoreStartsAtItsStoreId) {
  // The id counter is static and outlives this test, so its value is saved here and put back at
  // the end. The checks between use EXPECT, not ASSERT, so that a failed one still reaches the
  // restoring line.
  const uint32_t saved = rizi_vivuz::engine::quickjs::ShellRuntime::next_store_id_for_test();
  rizi_vivuz::engine::quickjs::ShellRuntime::set_next_store_id_for_test(0);
  {
    shell_test::WindowApp w;
    zoda::Rc<rizi_vivuz::engine::quickjs::ShellRuntime> first = shell_test::isolated_runtime();
    zoda::Rc<rizi_vivuz::engine::quickjs::ShellRuntime> second = shell_test::isolated_runtime();
    w.t.update([&](App& app) {
      // Store id 0 and running number 0 give handle 0, so zero is a valid handle and can't stand
      // for "no handle". The second runtime takes id 1, and its first handle is 1 << 32 =
      // 4294967296.
      EXPECT_EQ(first->entity_store().push(entities::Record{entities::FocusRecord{app.focus_handle()}, owner_of()}), 0u);
      EXPECT_EQ(second->entity_store().push(entities::Record{entities::FocusRecord{app.focus_handle()}, owner_of()}),
                uint64_t{1} << 32);
    });
  }
  rizi_vivuz::engine::quickjs::ShellRuntime::set_next_store_id_for_test(saved);
}

TEST_F(Store, TheCapRefusesCreationAndFreedNumbersAreNotReused) {
  std::vector<uint64_t> handles;
  // Uses up the running numbers 0 to 9999, so handles[17] carries the number 17.
  for (size_t i = 0; i < entities::kMaxLiveRecords; ++i) handles.push_back(focus(app_a));
  EXPECT_EQ(store.live_count(), 10'000u);
  // Input, calendar and plain push are separate ways in, and each must respect the cap. They
  // report it with an empty result and leave the live count as it was.
  in_window([&](Window& w, App& app) {
    EXPECT_FALSE(store.create_input(std::nullopt, std::nullopt, app_a, w, app));
    EXPECT_FALSE(store.create_calendar(app_a, app));
    EXPECT_FALSE(store.push(entities::Record{entities::FocusRecord{app.focus_handle()}, app_a}));
  });
  EXPECT_EQ(store.live_count(), 10'000u);
  // The cap counts live records, not numbers handed out, so one release makes room for one more.
  EXPECT_TRUE(store.release(handles[17]));
  const uint64_t next = input(app_a);
  // The number is 10000: the three refused creations used none up, and the freed 17 isn't handed
  // out again. Reuse would let an old handle reach a new record, which the last check also rules
  // out.
  EXPECT_EQ(uint32_t(next), 10'000u);
  EXPECT_EQ(next >> 32, 7u);
  EXPECT_FALSE(store.focus(handles[17]));
}

TEST_F(Store, ForeignAndOtherApplicationsHandlesResolveToNothing) {
  const uint64_t mine = input(app_a, "text");
  // Must exist before the foreign lookups, as it collects the warnings they write.
  shell_test::LogLines log("warn");
  // Keeps the running number and swaps the store id for 9. The input is this store's first record,
  // so the result is 9 * 4294967296 + 0 = 38654705664. A lookup by the lower half alone would
  // wrongly find it.
  const uint64_t foreign = (uint64_t{9} << 32) | uint32_t(mine);
  EXPECT_FALSE(store.input(foreign));
  EXPECT_FALSE(store.release(foreign));
  // One warning for the lookup and one for the release. ASSERT is needed because lines[0] is read
  // next.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("entity handle " + std::to_string(foreign) + " belongs to store 9, not to store 7"),
            std::string::npos);
  // Another application of the same store sees nothing under the number; its own asker and host
  // code do.
  EXPECT_FALSE(store.input(mine, app_b));
  EXPECT_FALSE(store.kind(mine, app_b));
  EXPECT_FALSE(store.release(mine, app_b));
  // With an owner argument a lookup is limited to that application's records; without one, as in
  // the next check, it is not limited.
  EXPECT_TRUE(store.input(mine, app_a));
  EXPECT_EQ(store.kind(mine), "InputState");
  // A wrong kind is nothing either.
  EXPECT_FALSE(store.slider(mine));
  EXPECT_FALSE(store.release_view(mine));
}

TEST_F(Store, ViewsAreReleasedWithEverythingTheyAndTheirNestedViewsOwn) {
  zoda::Entity<rizi_vivuz::view::ScriptView> outer = script_view(), inner = script_view(), other = script_view();
  // Both are pushed outside any scope frame, so no view owns them.
  const uint64_t outer_h = *store.push(entities::Record{entities::ViewRecord{outer, {}}, app_a});
  const uint64_t other_h = *store.push(entities::Record{entities::ViewRecord{other, {}}, app_a});
  uint64_t inner_h = 0, outer_input = 0, inner_input = 0;
  in_window([&](Window& w, App& app) {
    // While this frame lives, outer is the current view and new records are filed under it. The
    // frame has to be a named local, since the end of its lifetime ends the ownership.
    auto frame = rizi_vivuz::scope::push(&w, &app, rizi_vivuz::scope::Phase::Event, outer, {}, {}, {});
    inner_h = *store.push(entities::Record{entities::ViewRecord{inner, {}}, app_a});
    outer_input = *store.create_input(std::nullopt, std::nullopt, app_a, w, app);
    {
      // Makes inner the current view for one record. That input is reached from outer only through
      // inner, so releasing outer has to follow nested views.
      auto nested = rizi_vivuz::scope::push(&w, &app, rizi_vivuz::scope::Phase::Event, inner, {}, {}, {});
      inner_input = *store.create_input(std::nullopt, std::nullopt, app_a, w, app);
    }
  });
  EXPECT_FALSE(store.release(outer_h));  // a view goes only with release_view
  std::optional<entities::EntityRelease> release = store.release_view(outer_h);
  ASSERT_TRUE(release);
  // The handles come in creation order, with numbers 0, 2, 3 and 4. Number 1 is the unrelated
  // other view and must not appear.
  EXPECT_EQ(release->handles, (std::vector<uint64_t>{outer_h, inner_h, outer_input, inner_input}));
  EXPECT_EQ(release->views.size(), 2u);
  // Releasing takes two steps: release_view gives back what was taken out, and retire then marks
  // the views, which needs the application. It is called on an rvalue, so the release must not be
  // used again.
  t.update([&](App& app) { std::move(*release).retire(app); });
  t.update([&](App& app) {
    EXPECT_TRUE(outer.read(app).retired);
    EXPECT_TRUE(inner.read(app).retired);
    EXPECT_FALSE(inner.read(app).dirty);
    EXPECT_FALSE(other.read(app).retired);
  });
  // Five records were made and four released, which leaves other_h.
  EXPECT_EQ(store.live_count(), 1u);
  EXPECT_TRUE(store.view(other_h));
}

TEST_F(Store, RollbackAndReleasingAGeneration) {
  const uint64_t kept = focus(app_a);
  // The checkpoint is a bare 32-bit running number, not a full handle. Here kept is number 0 and
  // the checkpoint 1, so rollback takes a (1) and b (2), whichever application owns them.
  const uint32_t checkpoint = store.next_handle();
  const uint64_t a = input(app_a), b = focus(app_b);
  entities::EntityRelease undone = store.rollback(checkpoint);
  EXPECT_EQ(undone.handles, (std::vector<uint64_t>{a, b}));
  EXPECT_TRUE(store.focus(kept));
  const uint64_t c = focus(app_b);
  // Selects by generation alone: c belongs to app_b and goes, while kept belongs to app_a and
  // stays.
  entities::EntityRelease gone = store.release_application(app_b.generation);
  EXPECT_EQ(gone.handles, std::vector<uint64_t>{c});
  EXPECT_TRUE(store.focus(kept));
  EXPECT_TRUE(store.release_application({}).handles.empty());  // no generation selects nothing
}

TEST_F(Store, SubscriptionsRunPerKindOtpReplacesAndAReleasedInputFallsSilent) {
  const uint64_t field = input(app_a);
  std::optional<uint64_t> code;
  // The code field has 6 places, starts with "12" and is masked; the last two are read back below.
  in_window([&](Window& w, App& app) { code = store.create_otp(6, std::string("12"), true, app_a, w, app); });
  std::vector<std::string> heard;
  in_window([&](Window& w, App& app) {
    using K = dedo_rive::input::InputEvent::Kind;
    EXPECT_TRUE(store.subscribe_input(field, K::Change, w, [&](const auto&, Window&, App&) { heard.push_back("change 1"); }, app));
    EXPECT_TRUE(store.subscribe_input(field, K::Change, w, [&](const auto&, Window&, App&) { heard.push_back("change 2"); }, app));
    EXPECT_TRUE(store.subscribe_input(field, K::Submit, w, [&](const auto&, Window&, App&) { heard.push_back("submit"); }, app));
    using O = dedo_rive::otp_input::OtpEvent::Kind;
    EXPECT_TRUE(store.subscribe_otp(*code, O::Change, w, [&](const auto&, Window&, App&) { heard.push_back("otp 1"); }, app));
    EXPECT_TRUE(store.subscribe_otp(*code, O::Change, w, [&](const auto&, Window&, App&) { heard.push_back("otp 2"); }, app));
    // A handle of the other kind is refused with false, even though it is live and of the same
    // store.
    EXPECT_FALSE(store.subscribe_otp(field, O::Change, w, [](const auto&, Window&, App&) {}, app));
    EXPECT_FALSE(store.subscribe_input(*code, K::Change, w, [](const auto&, Window&, App&) {}, app));
    EXPECT_TRUE(app.read_entity(*store.otp(*code)).masked());
    EXPECT_EQ(std::string_view(app.read_entity(*store.otp(*code)).value()), "12");
  });
  // Both events are emitted in one update, and running until parked delivers them to the
  // subscribers before the caller looks at what was heard.
  auto emit_change = [&] {
    t.update([&](App& app) {
      store.input(field)->update(app, [](entities::InputState&, zoda::Context<entities::InputState>& cx) {
        cx.emit(dedo_rive::input::InputEvent{dedo_rive::input::InputEvent::Kind::Change});
      });
      store.otp(*code)->update(app, [](entities::OtpState&, zoda::Context<entities::OtpState>& cx) {
        cx.emit(dedo_rive::otp_input::OtpEvent{dedo_rive::otp_input::OtpEvent::Kind::Change});
      });
    });
    t.run_until_parked();
  };
  emit_change();
  // Input handlers add up and run in the order they were subscribed, while a second OTP handler
  // for the same kind replaces the first. The submit handler stays quiet, because no Submit was
  // emitted.
  EXPECT_EQ(heard, (std::vector<std::string>{"change 1", "change 2", "otp 2"}));
  heard.clear();
  // Holds the entity past its release, so it can still emit. The silence checked below then comes
  // from the ended subscriptions and not from a dead entity.
  std::optional<zoda::Entity<entities::InputState>> still = store.input(field);
  EXPECT_TRUE(store.release(field));
  t.update([&](App& app) {
    still->update(app, [](entities::InputState&, zoda::Context<entities::InputState>& cx) {
      cx.emit(dedo_rive::input::InputEvent{dedo_rive::input::InputEvent::Kind::Change});
    });
  });
  t.run_until_parked();
  EXPECT_TRUE(heard.empty());
}

TEST(EditorOptions, DefaultsAndTheReadersRefusals) {
  auto empty = entities::read_editor_options("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->line_numbers);
  EXPECT_TRUE(empty->folding);
  EXPECT_FALSE(empty->readonly);
  EXPECT_FALSE(empty->soft_wrap);
  EXPECT_EQ(empty->value, "");
  EXPECT_EQ(empty->language, "");
  EXPECT_FALSE(empty->font_family);
  auto full = entities::read_editor_options(
      R"({"language":"rust","value":"fn main() {}","readonly":true,"syntax":{"keyword":"#ff0000"},"font_family":null,"font_size":13})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->syntax, (std::vector<std::pair<std::string, std::string>>{{"keyword", "#ff0000"}}));
  // An explicit null is accepted and means the same as leaving the field out.
  EXPECT_FALSE(full->font_family);
  EXPECT_EQ(full->font_size, 13.0f);
  struct Case {
    const char* json;
    const char* error;
  };
  // Each expected text is looked for as a part of the message. An unknown or repeated field is an
  // error, not ignored or settled by the last value, and 1e300 is refused because it lies beyond
  // the range of a float, about 3.4e38.
  for (Case c : {Case{R"({"tabs":2})", "unknown field `tabs`, expected one of `language`, `value`, `line_numbers`, "
                                      "`folding`, `readonly`, `soft_wrap`, `syntax`, `font_family`, `font_size`"},
                 Case{R"({"value":"a","value":"b"})", "duplicate field `value`"},
                 Case{R"({"folding":"yes"})", "invalid type: string \"yes\", expected a boolean"},
                 Case{R"([1])", "expected struct EditorOptions"},
                 Case{R"({"font_size":1e300})", "invalid value"},
                 Case{R"({"syntax":{"keyword":1}})", "invalid type: integer `1`"},
                 Case{"{", ""}}) {
    auto r = entities::read_editor_options(c.json);
    // Stops the test at the first input that is wrongly accepted, since reading error() below
    // needs a failed result.
    ASSERT_FALSE(r) << c.json;
    EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.json << ": " << r.error().message;
  }
}

TEST_F(Store, EditorsKeepTheirFontAndOptions) {
  std::optional<uint64_t> plain, styled;
  in_window([&](Window& w, App& app) {
    plain = store.create_editor(*entities::read_editor_options("{}"), {}, app_a, w, app);
    styled = store.create_editor(
        *entities::read_editor_options(R"({"value":"x = 1","line_numbers":false,"font_family":"Mono","font_size":12})"), {},
        app_a, w, app);
  });
  const uint64_t field = input(app_a);
  // An input and an editor without font settings give the same empty pair, so the result doesn't
  // tell a caller which of the two the handle names.
  EXPECT_EQ(store.editor_font(field), (std::pair<std::optional<std::string>, std::optional<float>>{}));
  EXPECT_EQ(store.editor_font(*plain), (std::pair<std::optional<std::string>, std::optional<float>>{}));
  EXPECT_EQ(store.editor_font(*styled), (std::pair<std::optional<std::string>, std::optional<float>>{"Mono", 12.0f}));
  t.update([&](App& app) {
    const entities::EditorState& s = app.read_entity(*store.editor(*styled));
    // Guards the reads below, which go through the editor part of the layout mode.
    ASSERT_TRUE(s.layout_mode.editor());
    EXPECT_FALSE(s.layout_mode.editor()->line_number);
    EXPECT_TRUE(s.layout_mode.editor()->folding);
    EXPECT_FALSE(s.soft_wrap);
  });
}

}  // namespace entity_store_test
