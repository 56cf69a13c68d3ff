// The date picker in a headless window: Confirm toggles and Cancel closes in the bubble phase,
// what passes on to the handlers above, the Tab order of a disabled picker, and the combo box it
// announces.
#include "kit/base/date_picker/date_picker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../init/kit_window.h"
#include "kit/base/actions.h"
#include "kit/base/init.h"
#include "zoda/accessibility/node.h"
#include "zoda/accessibility/tree.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/keystroke.h"

namespace kit_date_picker_test {
namespace {

using dedo_rive::DatePicker;
using zoda::App;
using zoda::Window;
using zoda::accessibility::Node;
using zoda::accessibility::Role;
using zoda::accessibility::TreeUpdate;
using Lines = std::vector<std::string>;
namespace actions = dedo_rive::actions;

// An outer box in the context "Dialog" (so Enter and Escape dispatch the kit's actions) that logs
// what reaches it; inside, a tab stop and the picker tracking the trigger's handle.
struct PickerPage : kit_init_test::LoggingKitWindow {
  bool open_state = false;
  bool disabled = false;
  zoda::FocusHandle other = t.update([](App& app) { return app.focus_handle().tab_stop(true); });
  zoda::FocusHandle trigger = make_focus_handle();

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
    open([this](Window&, App&) { return build(); });
  }
  zoda::AnyElement build() {
    zoda::element::Stateful<zoda::Div> outer = zoda::div().id("outer").key_context("Dialog");
    outer.size_full();
    outer.interactivity().on_action<actions::Confirm>(
        [this](const actions::Confirm&, Window&, App&) { log.push_back("outer confirm"); });
    outer.interactivity().on_action<actions::Cancel>(
        [this](const actions::Cancel&, Window&, App&) { log.push_back("outer cancel"); });
    zoda::element::Stateful<zoda::Div> box = zoda::div().id("other").track_focus(other);
    box.style().size.height = zoda::px(20);
    outer.children_list().emplace_back(zoda::element::into_any_element(std::move(box)));
    DatePicker picker = DatePicker("due", trigger).open(open_state).disabled(disabled).on_open_change(
        [this](bool open, Window&, App&) {
          log.push_back(open ? "open" : "close");
          open_state = open;
        });
    picker.style().size.height = zoda::px(20);
    outer.children_list().emplace_back(zoda::element::into_any_element(std::move(picker)));
    return zoda::element::into_any_element(std::move(outer));
  }
};

TEST_F(PickerPage, ConfirmTogglesCancelClosesAndWhatTheyLeavePassesOn) {
  struct Case {
    bool disabled;
    bool open;
    const char* key;
    Lines log;
  };
  const Case cases[] = {
      {false, false, "enter", {"open"}},
      {false, true, "enter", {"close"}},
      {false, true, "escape", {"close"}},
      {false, false, "escape", {"outer cancel"}},
      // Disabled: Enter passes untouched; Escape still closes an open picker.
      {true, false, "enter", {"outer confirm"}},
      {true, true, "escape", {"close"}},
      {true, false, "escape", {"outer cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.disabled ? "disabled " : "") << (c.open ? "open " : "closed ") << c.key);
    disabled = c.disabled;
    open_state = c.open;
    rerender();
    focus(trigger);
    EXPECT_EQ(key(c.key), c.log);
  }
}

TEST_F(PickerPage, ADisabledPickerStillTracksItsHandleButLeavesTheTabOrder) {
  auto tab_from_other = [&] {
    focus(other);
    std::optional<zoda::FocusId> now;
    in_update([&](Window& window, App& app) {
      window.focus_next(app);
      now = window.focused_id();
    });
    return now;
  };
  EXPECT_EQ(tab_from_other(), trigger.id());
  disabled = true;
  rerender();
  EXPECT_EQ(tab_from_other(), other.id());
  // Focused some other way, it still holds the keyboard for its actions.
  focus(trigger);
  EXPECT_EQ(key("escape"), Lines{"outer cancel"});
}

TEST_F(PickerPage, AnnouncesAComboBoxWithItsOpenState) {
  (void)t.platform_window(*handle).simulate_a11y_activation();
  t.run_until_parked();
  for (bool open : {false, true}) {
    open_state = open;
    rerender();
    std::optional<Node> combo;
    const std::vector<zoda::Box>& updates = t.platform_window(*handle).a11y_updates();
    for (auto it = updates.rbegin(); it != updates.rend() && !combo; ++it)
      for (const auto& [id, node] : it->downcast<TreeUpdate>().nodes)
        if (node.role == Role::ComboBox) combo = node;
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->expanded, open);
  }
}

}  // namespace
}  // namespace kit_date_picker_test
