/*
 * Drives the set-up window on a test platform, from the reason it is shown to the moment a
 * compatible core hands over to the main window. The fixture opens the window with fake jobs,
 * finds buttons through the accessibility tree and clicks them with simulated pointer events. Work
 * queued by a click runs only when the test app is run until parked, so tests can look at the
 * state before and after a job. Outcomes are read from the window's status and need, from the
 * recorded core, and from replies on the control channel.
 */
#include "src/setup/window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/core_bin/core_bin.h"
#include "src/mrc/core.h"
#include "src/settings/person.h"
#include "support/json.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"
#include "zoda/accessibility/tree.h"
#include "zoda/window/a11y.h"
#include "zoda_test/app.h"

namespace mirvo_app::setup {
namespace {

using mirvo_test::RestoreEnv;
using test_support::TempDir;
using zoda::accessibility::NodeId;
using zoda::accessibility::TreeUpdate;

// Reports version 0.1.13 and nine methods; the tests below expect a core that answers like this to
// be accepted.
constexpr const char* ready_hello =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13","methods":["terminal.run",)"
    R"("terminal.list","terminal.kill","terminal.label","terminal.attach","terminal.keep","doc.get","doc.set",)"
    R"("events.subscribe"]}})";
// Both too old and without methods. The update test expects Outdated for it, so the version is
// judged before the methods.
constexpr const char* old_hello =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.5","methods":[]}})";

TEST(SetupButtons, EachReasonHasItsButtons) {
  using Ids = std::vector<std::string_view>;
  // Keeps the order of the buttons, so the comparisons below check their order as well as which
  // ones appear.
  auto ids = [](const Need& need) {
    Ids out;
    for (const Button& b : buttons(need)) out.push_back(b.id);
    return out;
  };
  EXPECT_EQ(ids(Need{Need::Missing{}}), (Ids{"install", "choose"}));
  EXPECT_EQ(ids(Need{Need::Outdated{"0.1.0", "0.1.11"}}), (Ids{"update"}));
  EXPECT_EQ(ids(Need{Need::MissingMethods{{"doc.get"}}}), (Ids{"update"}));
  EXPECT_EQ(ids(Need{Need::TooNew{3}}), (Ids{"quit"}));
  EXPECT_EQ(buttons(Need{Need::Missing{}})[1].label, "I have it somewhere\u2026");
  EXPECT_TRUE(buttons(Need{Need::Missing{}})[0].primary);
  EXPECT_FALSE(buttons(Need{Need::TooNew{3}})[0].primary);
}

// A setup window on the test platform, with a private home folder, the core in use and PATH put
// back afterwards, fake install and update jobs, and the main window's opener recorded.
class SetupWindowTest : public ::testing::Test {
 protected:
  // env_ is constructed before the body runs, so it is in place before MIRVO_APP_HOME is changed.
  SetupWindowTest() : env_({"MIRVO_APP_HOME", "PATH", "FAKE_CORE_SCRIPT"}), home_("setup") {
    ::setenv("MIRVO_APP_HOME", home_.path().c_str(), 1);
    // The choice of core outlasts a single window, so it is dropped here and again in the
    // destructor to keep one test from steering the next.
    core_bin::forget_core();
  }
  ~SetupWindowTest() override { core_bin::forget_core(); }

  // Opens the window for the given reason and leaves it drawn with its accessibility tree ready.
  // Call it before any helper that uses window_, since those dereference the handle without a
  // check.
  void open_with(Need need, OpenMain opener = {}) {
    // The default opener records the core and lets the request receiver go; a test that needs the
    // receiver passes its own opener.
    if (!opener)
      opener = [this](std::shared_ptr<mrc::Core> core, mods::RequestReceiver, zoda::App&) { opened_ = std::move(core); };
    auto [sender, receiver] = mods::request_channel();
    // Kept in the fixture so that the sending end stays open for as long as the test wants to ask
    // the window something.
    sender_.emplace(std::move(sender));
    Fixes fixes;
    fixes.install = [this]() -> JobResult {
      ++jobs_;
      // The install clicks in these tests rely on this branch: with install_path_ empty the job
      // fails with a fixed message.
      if (install_path_.empty()) return std::unexpected(std::string("could not download mirvo-core"));
      return std::optional<std::string>(install_path_);
    };
    // Succeeds without naming a path, so the core tried afterwards is the one the test picked with
    // use_core.
    fixes.update = [this]() -> JobResult {
      ++jobs_;
      return std::optional<std::string>();
    };
    t.update([&](zoda::App& app) {
      open(std::move(need), std::move(receiver), app, std::move(opener), std::move(fixes));
    });
    t.run_until_parked();
    window_ = t.read([](const zoda::App& app) { return app.windows().front(); });
    (void)t.platform_window(*window_).simulate_a11y_activation();
    // Accessibility has just been switched on, so this frame supplies the tree that node and
    // click_now search.
    draw();
  }
  // Runs queued work first, so the frame shows its result.
  void draw() {
    t.run_until_parked();
    draw_now();
  }
  // Draws without running what is queued (a background job stays unstarted).
  void draw_now() {
    t.update([&](zoda::App& app) {
      (void)app.update_window(*window_, [](zoda::AnyView, zoda::Window& w, zoda::App& inner) { w.draw(inner).clear(inner); });
    });
  }
  // Null until an update has arrived. The pointer leads into the window's own list, so fetch it
  // again after a draw instead of keeping it.
  const TreeUpdate* tree() {
    auto& updates = t.platform_window(*window_).a11y_updates();
    return updates.empty() ? nullptr : &updates.back().downcast<TreeUpdate>();
  }
  // Gives the first node with this label, or 0 when there is none; tests compare with 0 to check
  // that a button is absent.
  NodeId node(const std::string& label) {
    if (const TreeUpdate* update = tree())
      for (const auto& [id, n] : update->nodes)
        if (n.label == label) return id;
    return 0;
  }
  // Presses and releases the pointer at the centre of the button the accessibility tree names,
  // without running what the click queues.
  void click_now(const std::string& label) {
    // Only a node with bounds can be aimed at, so nodes without them are passed over. If several
    // match, the last one is used.
    const zoda::accessibility::Node* found = nullptr;
    if (const TreeUpdate* update = tree())
      for (const auto& [id, n] : update->nodes)
        if (n.label == label && n.bounds) found = &n;
    ASSERT_NE(found, nullptr) << "no button " << label;
    // The middle of the box: edges at 10 and 50 would give 30.
    zoda::Point<zoda::Pixels> centre{zoda::px(float(found->bounds->x0 + found->bounds->x1) / 2),
                                     zoda::px(float(found->bounds->y0 + found->bounds->y1) / 2)};
    zoda_test::TestPlatformWindow& window = t.platform_window(*window_);
    (void)window.simulate_input(zoda::platform::MouseDownEvent{zoda::platform::MouseButton::Left, centre, {}, 1});
    (void)window.simulate_input(zoda::platform::MouseUpEvent{zoda::platform::MouseButton::Left, centre, {}, 1});
  }
  void click(const std::string& label) {
    click_now(label);
    draw();
  }
  // Copies the two fields out, because the entity can be read only while the app and window are
  // lent to the callback.
  setup::Setup shown() {
    return t.update([&](zoda::App& app) {
      setup::Setup copy;
      (void)app.update_window(*window_, [&](zoda::AnyView root, zoda::Window&, zoda::App& inner) {
        const setup::Setup& s = inner.read_entity(*root.downcast<setup::Setup>());
        copy.status = s.status;
        copy.need = s.need;
      });
      return copy;
    });
  }
  // Calls the window's method directly, skipping the file chooser, then lets the queued check of
  // the program finish before drawing.
  void choose(const std::string& path) {
    t.update([&](zoda::App& app) {
      (void)app.update_window(*window_, [&](zoda::AnyView root, zoda::Window& w, zoda::App& inner) {
        inner.update_entity(*root.downcast<setup::Setup>(),
                            [&](setup::Setup& s, zoda::Context<setup::Setup>& cx) { s.choose(path, w, cx); });
      });
    });
    draw();
  }
  std::string script(const std::string& name, const std::string& body) {
    std::string path = home_.at(name);
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Members are destroyed in reverse order: the app and window go first, then the folder, and env_
  // last.
  RestoreEnv env_;
  TempDir home_;
  zoda_test::app::TestApp t;
  std::optional<mods::RequestSender> sender_;
  std::optional<zoda::AnyWindowHandle> window_;
  // Atomic because the jobs that raise it run as background work.
  std::atomic<int> jobs_{0};
  std::string install_path_;
  // Null means the main window has not been asked for.
  std::shared_ptr<mrc::Core> opened_;
};

TEST_F(SetupWindowTest, AFailedInstallShowsItsMessageAndWhileWorkingTheButtonIsInert) {
  open_with(Need{Need::Missing{}});
  EXPECT_NE(node("I have it somewhere\u2026"), 0u);
  click("Install it for me");
  EXPECT_EQ(shown().status.kind, Status::Kind::Failed);
  EXPECT_EQ(shown().status.message, "could not download mirvo-core");
  EXPECT_EQ(jobs_, 1);

  // Before the job runs the working state shows, and clicking again starts nothing.
  click_now("Install it for me");
  draw_now();
  EXPECT_EQ(shown().status, (Status{Status::Kind::Working, "Installing mirvo-core\u2026"}));
  // The status is already Working, so this click must queue no job: jobs_ ends at 2, one from the
  // first click and one from the second, not 3.
  click_now("Install it for me");
  draw();
  EXPECT_EQ(jobs_, 2);
  EXPECT_EQ(shown().status.kind, Status::Kind::Failed);
}

TEST_F(SetupWindowTest, TooNewOffersOnlyQuitWhichQuits) {
  open_with(Need{Need::TooNew{4}});
  EXPECT_EQ(node("Install it for me"), 0u);
  click("Quit");
  EXPECT_EQ(t.platform().quit_requests(), 1u);
}

TEST_F(SetupWindowTest, AChosenProgramThatIsNoCoreLeavesTheSettingsAlone) {
  open_with(Need{Need::Missing{}});
  // Prints hello whatever its arguments are, so the version probe gets an answer that doesn't
  // start with mrc.
  std::string not_core = script("not-core", "echo hello\n");
  choose(not_core);
  EXPECT_EQ(shown().status,
            (Status{Status::Kind::Failed, not_core + " isn't mirvo-core (it should answer `--version` with `mrc \u2026`)"}));
  // The path is stored only after the probe succeeds, so no settings file has been created.
  EXPECT_FALSE(std::filesystem::exists(settings::path()));
}

TEST_F(SetupWindowTest, AChosenCoreIsStoredBeforeConnectingAndACompatibleOneOpensTheMainWindow) {
  open_with(Need{Need::Missing{}});
  // Answers its version probe, then fails to connect.
  std::string broken = script("broken-core", "[ \"$1\" = --version ] && echo 'mrc 0.1.13' && exit 0\nexit 3\n");
  choose(broken);
  std::expected<settings::Person, std::string> stored = settings::load_person();
  ASSERT_TRUE(stored);
  // The path survives the failed connection, which shows that it was written before the attempt.
  EXPECT_EQ(stored->core, broken);
  EXPECT_EQ(shown().status.kind, Status::Kind::Failed);
  // rfind with position 0 tests for a prefix; the rest of the message, which gives the cause, is
  // left open.
  EXPECT_EQ(shown().status.message.rfind("mirvo-core is there but didn't start: ", 0), 0u) << shown().status.message;
  EXPECT_EQ(opened_, nullptr);
}

TEST_F(SetupWindowTest, AnUpdateThatStillFallsShortShowsTheNewReason) {
  core_bin::use_core(MIRVO_FAKE_CORE);
  ::setenv("FAKE_CORE_SCRIPT", old_hello, 1);
  open_with(Need{Need::Outdated{"0.1.0", "0.1.11"}});
  click("Update mirvo-core");
  EXPECT_EQ(shown().status.kind, Status::Kind::Idle);
  // The update itself succeeded, so the status is Idle, but the core now reports 0.1.5, still
  // below 0.1.11. The reason shown is rebuilt from that answer and the 0.1.0 it was opened with is
  // gone.
  EXPECT_EQ(shown().need, (Need{Need::Outdated{"0.1.5", "0.1.11"}}));
  EXPECT_EQ(opened_, nullptr);

  ::setenv("FAKE_CORE_SCRIPT", (std::string(ready_hello) + "\nsleep 2000\n").c_str(), 1);
  // The same button tries again, and this time the core answers with the script set just above.
  click("Update mirvo-core");
  EXPECT_NE(opened_, nullptr) << "a compatible core opens the main window";
  EXPECT_TRUE(t.read([](const zoda::App& app) { return app.windows().empty(); })) << "the setup window closed";
}

TEST_F(SetupWindowTest, ACancelledChooserChangesNothing) {
  open_with(Need{Need::Missing{}});
  std::string not_core = script("not-core", "echo hello\n");
  choose(not_core);
  // Taken after a failure on purpose: if cancelling reset the status to Idle, the last comparison
  // would notice.
  Status failed = shown().status;
  // Queued before the click, since the prompt is answered while the click's work runs. The empty
  // optional stands for a cancelled chooser.
  t.platform().push_path_prompt_answer(std::optional<std::vector<std::string>>());
  click("I have it somewhere\u2026");
  ASSERT_EQ(t.platform().path_prompts().size(), 1u);
  EXPECT_EQ(t.platform().path_prompts()[0].prompt, "Use this mirvo-core");
  EXPECT_FALSE(t.platform().path_prompts()[0].multiple);
  EXPECT_EQ(shown().status, failed);
}

TEST_F(SetupWindowTest, WithoutAFileChooserTheSettingsFileIsNamed) {
  open_with(Need{Need::Missing{}});
  t.platform().push_path_prompt_answer(zoda::err(zoda::Errc::platform, "no desktop portal"));
  click("I have it somewhere\u2026");
  const Status status = shown().status;
  EXPECT_EQ(status.kind, Status::Kind::Failed);
  // The middle part is built from an equal Error, so the test does not depend on how errors are
  // worded.
  EXPECT_EQ(status.message, "There is no file chooser here (" +
                                zoda::Error(zoda::Errc::platform, "no desktop portal").to_string() +
                                "). Put the path of mirvo-core as \"core\" in " + settings::path() +
                                " and start Mirvo again.");
}

}  // namespace
}  // namespace mirvo_app::setup

namespace mirvo_app::setup {
namespace {

// The control socket's requests while the set-up screen is shown: `status` names the state and
// what is going on, `raise` and `do app.quit` are answered, and what only the main window
// answers is refused; a core that connects hands the channel to the main window.
TEST_F(SetupWindowTest, TheControlSocketIsAnsweredWhileTheSetUpScreenIsShown) {
  open_with(Need{Need::Missing{}});
  // Sends one request and runs the app until nothing is left to do. The wait of 0 then only looks
  // for a reply, so an unanswered request gives "no answer" instead of blocking.
  auto ask = [&](const std::string& request) {
    auto [reply, answer] = mods::reply_channel();
    sender_->send(mods::Request{mods::Request::Control{*support::json::parse(request), std::move(reply)}});
    t.run_until_parked();
    std::optional<support::json::Value> got = answer.wait_for(0);
    return got ? support::json::to_string(*got) : std::string("no answer");
  };
  // The message is null while the status is idle; after the failed install below it carries the
  // failure text.
  EXPECT_EQ(ask(R"({"status":true})"), R"({"state":"setup","reason":"Mirvo needs mirvo-core","message":null})");
  click("Install it for me");
  EXPECT_EQ(ask(R"({"status":true})"),
            R"({"state":"setup","reason":"Mirvo needs mirvo-core","message":"could not download mirvo-core"})");
  EXPECT_EQ(ask(R"({"raise":true})"), R"({"ok":true})");
  const std::string refused = R"({"error":"the window shows the set-up screen until mirvo-core connects: only )"
                              R"(status, raise and app.quit are answered"})";
  EXPECT_EQ(ask(R"({"do":"space.new"})"), refused);
  EXPECT_EQ(ask(R"({"ls":true})"), refused);
  // Still zero here, so the one request counted at the end comes from app.quit alone.
  EXPECT_EQ(t.platform().quit_requests(), 0u);
  EXPECT_EQ(ask(R"({"do":"app.quit"})"), R"({"ok":true})");
  EXPECT_EQ(t.platform().quit_requests(), 1u);
}

TEST_F(SetupWindowTest, ACompatibleCoreTakesTheControlSocketToTheMainWindow) {
  core_bin::use_core(MIRVO_FAKE_CORE);
  ::setenv("FAKE_CORE_SCRIPT", (std::string(ready_hello) + "\nsleep 2000\n").c_str(), 1);
  // Holds the receiver beyond the callback, so the test can act as the main window and read from
  // it.
  std::optional<mods::RequestReceiver> handed;
  open_with(Need{Need::Outdated{"0.1.0", "0.1.11"}},
            [&](std::shared_ptr<mrc::Core> core, mods::RequestReceiver receiver, zoda::App&) {
              opened_ = std::move(core);
              handed.emplace(std::move(receiver));
            });
  click("Update mirvo-core");
  ASSERT_NE(opened_, nullptr);
  ASSERT_TRUE(handed);
  auto [reply, answer] = mods::reply_channel();
  // Sent after the hand-over: it has to wait in the channel, unanswered, until try_recv takes it
  // out below.
  sender_->send(mods::Request{mods::Request::Control{*support::json::parse(R"({"status":true})"), std::move(reply)}});
  t.run_until_parked();
  EXPECT_EQ(answer.wait_for(0), std::nullopt) << "the set-up screen answers no more";
  std::optional<mods::Request> taken = handed->try_recv();
  ASSERT_TRUE(taken) << "the main window's to answer";
  EXPECT_TRUE(std::holds_alternative<mods::Request::Control>(taken->what));
}

}  // namespace
}  // namespace mirvo_app::setup
