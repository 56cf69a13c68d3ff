// The core's record and its updates: what the core reports, the hourly release check, the update
// the person starts, and the update right after the application's own, with fake core programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/core_bin/core_bin.h"
#include "src/update/core.h"
#include "src/update/usage.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"
#include "tests/app/update/release_fixture.h"
#include "tests/app/update/release_server.h"

namespace {

namespace fs = std::filesystem;
namespace update = mirvo_app::update;
using update::CoreInfo;
using update_test::Answer;

// A static list, because the usage counter is set for the whole process and its callback has no
// fixture to point to. It survives from test to test, so SetUp empties it.
std::vector<std::string>& counted() {
  static std::vector<std::string> events;
  return events;
}

class UpdateCore : public ::testing::Test {
 protected:
  // Starts each test from an empty core record, whatever ran before it in this process.
  void SetUp() override {
    update::restore_core({});
    counted().clear();
    update::set_usage_counter([](std::string_view event) { counted().emplace_back(event); });
    ::setenv("MIRVO_RELEASES_URL", server_.url().c_str(), 1);
  }
  // Undoes what SetUp and use_fake_core changed for the whole process. forget_core() matters
  // because the fake program lies in temp_, which is deleted with the fixture.
  void TearDown() override {
    update::set_usage_counter(nullptr);
    update::restore_core(saved_);
    mirvo_app::core_bin::forget_core();
  }
  // A fake core answering `version` to --version and `update_reply` (exit status `status`) to
  // `update --json`; the arguments of each update go to args.
  void use_fake_core(const std::string& version, const std::string& update_reply, int status = 0) {
    const std::string program = temp_.at("bin/mrc");
    // --version exits before anything is written to args, so only updates are recorded there.
    // Lines are appended, so several updates add up. A failing fake answers on stderr and a
    // successful one on stdout. The texts stand in single quotes in the script and must not
    // contain one.
    update_test::write_file(program,
                            "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" + version + "'; exit 0; fi\n"
                            "echo \"$*\" >> '" + temp_.at("args") + "'\n"
                            "echo '" + update_reply + "' >&" + (status ? "2" : "1") + "\nexit " + std::to_string(status) + "\n",
                            0755);
    // Every fake has the same path, so what was learned of the one before is dropped first.
    mirvo_app::core_bin::forget_core();
    mirvo_app::core_bin::use_core(program);
  }
  std::string args() const { return update_test::read_file(temp_.at("args")); }
  void offer_core(const std::string& json) { server_.route("/core/latest.json", Answer{200, json}); }

  // Initialised before SetUp runs, so it still holds the record as it was before the test emptied
  // it.
  CoreInfo saved_ = update::core();
  mirvo_test::RestoreEnv env_{"MIRVO_RELEASES_URL", "PATH"};
  mirvo_app::test_support::TempDir temp_{"update-core"};
  update_test::ReleaseServer server_;
};

TEST_F(UpdateCore, WhatTheCoreReportsReplacesTheRecord) {
  struct Case {
    const char* what;
    std::optional<std::string> ready;
    std::optional<std::string> version;
    std::optional<std::string> managed;
    std::optional<std::string> ready_after;
  };
  // A ready release is dropped once the running version has reached it: with 0.1.12 ready, 0.1.12
  // and 0.1.13 clear it, while 0.1.11 or an unknown version keeps it.
  const Case cases[] = {
      {"the ready release is running", "0.1.12", "0.1.12", std::nullopt, std::nullopt},
      {"a newer one is running", "0.1.12", "0.1.13", std::nullopt, std::nullopt},
      {"an older one is running", "0.1.12", "0.1.11", "brew", "0.1.12"},
      {"no version", "0.1.12", std::nullopt, std::nullopt, "0.1.12"},
  };
  for (const Case& c : cases) {
    // Starts with other values for the version and the manager, so a case that reports none shows
    // that the old ones are really replaced and not kept.
    update::restore_core(CoreInfo{"0.1.1", "apt", c.ready, false, std::nullopt});
    update::set_core(c.version, c.managed);
    EXPECT_EQ(update::core(), (CoreInfo{c.version, c.managed, c.ready_after, false, std::nullopt})) << c.what;
  }
  // The program's name is dropped even when it appears twice.
  EXPECT_EQ(update::core_version_text("mrc mrc 0.1.12"), "0.1.12");
  EXPECT_EQ(support::json::to_string(update::to_json(CoreInfo{"0.1.12", std::nullopt, "0.1.13", true, "down"})),
            R"({"version":"0.1.12","managed":null,"ready":"0.1.13","updating":true,"error":"down"})");
}

TEST_F(UpdateCore, OnlyANewerReleaseOfGenerationOneIsReady) {
  struct Case {
    const char* release;
    std::optional<std::string> ready;
  };
  const Case cases[] = {
      {R"({"version":"0.1.13","generation":1})", "0.1.13"},
      {R"({"version":"0.1.13","generation":2})", std::nullopt},
      {R"({"version":"0.1.13"})", std::nullopt},
      {R"({"version":"0.1.13","generation":null})", std::nullopt},
      {R"({"version":"0.1.12","generation":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    // 0.1.99 is ready beforehand, so a case that expects nothing proves that the old value was
    // cleared, and the first case that it was replaced.
    update::restore_core(CoreInfo{"0.1.12", std::nullopt, "0.1.99", false, std::nullopt});
    offer_core(c.release);
    // A release of another generation, or one that isn't newer, is no error; it only leaves
    // nothing ready.
    EXPECT_EQ(update::check_core(), std::nullopt) << c.release;
    EXPECT_EQ(update::core().ready, c.ready) << c.release;
  }
  // A failed fetch keeps what was ready.
  offer_core("{");
  EXPECT_TRUE(update::check_core()->starts_with("core/latest.json: ")) << "not JSON";
  offer_core(R"({"version":7})");
  EXPECT_TRUE(update::check_core()->starts_with("core/latest.json: ")) << "no version text";
  // The version is newer and well formed, so only the generation can cause the error.
  offer_core(R"({"version":"0.2","generation":-1})");
  EXPECT_TRUE(update::check_core()->starts_with("core/latest.json: ")) << "a negative generation";
  // The last case of the table left nothing ready, and none of the three bad answers may change
  // that.
  EXPECT_EQ(update::core().ready, std::nullopt);

  // A core not reported yet, or installed by a package manager, is never checked.
  const size_t asked = server_.asked("/core/latest.json");
  // Newer than any version used here, so a check that did happen would show in the record as well
  // as in the request count.
  offer_core(R"({"version":"9.0","generation":1})");
  for (const CoreInfo& info : {CoreInfo{}, CoreInfo{"0.1.12", "apt", std::nullopt, false, std::nullopt}}) {
    update::restore_core(info);
    EXPECT_EQ(update::check_core(), std::nullopt);
    EXPECT_EQ(update::core(), info);
  }
  EXPECT_EQ(server_.asked("/core/latest.json"), asked);
}

TEST_F(UpdateCore, TheUpdateThePersonStartsIsRecordedAndCounted) {
  use_fake_core("mrc 0.1.11", R"({"now":"mrc 0.1.13"})");
  // `updating` is already true, as it is while an update runs, so the results below show that
  // run_core_update clears it at the end.
  update::restore_core(CoreInfo{"0.1.11", std::nullopt, "0.1.13", true, "earlier"});
  update::run_core_update();
  // The version is taken from "now" in the reply, without the program's name. It has reached the
  // ready 0.1.13, so ready is cleared. The earlier error stays.
  EXPECT_EQ(update::core(), (CoreInfo{"0.1.13", std::nullopt, std::nullopt, false, "earlier"}));
  EXPECT_EQ(args(), "update --json\n") << "the newest release, no version named";

  use_fake_core("mrc 0.1.11", R"({"error":{"message":"no network","hint":"try later"}})", 1);
  update::restore_core(CoreInfo{"0.1.11", std::nullopt, "0.1.13", true, std::nullopt});
  update::run_core_update();
  // The hint follows the message in brackets. After a failure the version and the ready release
  // stay, so the person can try again.
  EXPECT_EQ(update::core(), (CoreInfo{"0.1.11", std::nullopt, "0.1.13", false, "no network (try later)"}));
  EXPECT_EQ(counted(), std::vector<std::string>({"core_update_ok", "core_update_failed"}));

  // One update at a time: a second one while one runs does nothing.
  update::restore_core(CoreInfo{"0.1.11", std::nullopt, "0.1.13", true, "kept"});
  update::update_core();
  EXPECT_EQ(update::core().error, "kept");
}

TEST_F(UpdateCore, AfterAnApplicationUpdateTheCoreGetsAVersionTheNewOneCanUse) {
  struct Case {
    const char* what;
    const char* running;
    std::optional<std::string> release;
    const char* args;
  };
  // The release offered is named only if it is newer than the running core and of generation 1;
  // otherwise 0.1.11 is asked for, even when 0.1.12 is running. The 0.1.4 core gets no --version
  // at all, with or without an answer from the server.
  const Case cases[] = {
      {"a newer release", "mrc 0.1.7", R"({"version":"0.1.12","generation":1})", "update --json --version 0.1.12\n"},
      {"no usable release", "mrc 0.1.7", R"({"version":"0.1.12","generation":2})", "update --json --version 0.1.11\n"},
      {"nothing newer", "mrc 0.1.12", R"({"version":"0.1.12","generation":1})", "update --json --version 0.1.11\n"},
      {"no release answer", "mrc 0.1.7", std::nullopt, "update --json --version 0.1.11\n"},
      {"too old to choose", "mrc 0.1.4", R"({"version":"0.1.12","generation":1})", "update --json\n"},
      {"too old, no answer", "mrc 0.1.4", std::nullopt, "update --json\n"},
  };
  for (const Case& c : cases) {
    // The fake appends to this file, so without the removal each case would also see the arguments
    // of the ones before it.
    fs::remove(temp_.at("args"));
    use_fake_core(c.running, R"({"now":"mrc 0.1.12"})");
    if (c.release) offer_core(*c.release);
    else server_.route("/core/latest.json", Answer{503, ""});
    // The record is empty, so the running version has to come from the core program itself.
    update::restore_core({});
    update::run_core_update_after_app_update(std::nullopt);
    EXPECT_EQ(args(), c.args) << c.what;
    // Every fake reports 0.1.12 afterwards, whichever version was asked for, so the record follows
    // the reply and not the request.
    EXPECT_EQ(update::core(), (CoreInfo{"0.1.12", std::nullopt, std::nullopt, false, std::nullopt})) << c.what;
  }
  EXPECT_TRUE(counted().empty()) << "logged, not counted";
}

TEST_F(UpdateCore, OnlyASuccessfulCoreUpdateRemovesThePreviousRelease) {
  const update::InstallRoot root = update_test::make_root(temp_.at("root"));
  update_test::make_release(root.version_folder("0.1.12"), "0.1.12");
  // The target is relative to the folder that holds the link, so it resolves inside the install
  // root.
  fs::create_directory_symlink("versions/0.1.12", root.previous());
  offer_core(R"({"version":"0.1.12","generation":1})");

  // This reply has no hint, so the error is the bare message, without brackets.
  use_fake_core("mrc 0.1.7", R"({"error":{"message":"offline"}})", 1);
  update::run_core_update_after_app_update(root);
  EXPECT_EQ(update::core().error, "offline");
  // After a failed core update the previous release must still be there.
  EXPECT_TRUE(fs::exists(root.version_folder("0.1.12")));

  use_fake_core("mrc 0.1.7", R"({"now":"mrc 0.1.12"})");
  update::run_core_update_after_app_update(root);
  // Here a success also clears the error the failed attempt left.
  EXPECT_EQ(update::core().error, std::nullopt);
  EXPECT_FALSE(fs::exists(root.version_folder("0.1.12")));
  // Asks about the link itself. fs::exists follows links and would also be false for one left
  // pointing at the deleted folder.
  EXPECT_FALSE(fs::is_symlink(root.previous()));
  EXPECT_TRUE(fs::exists(root.version_folder("0.1.13"))) << "the running release stays";
}

TEST_F(UpdateCore, TheMarkerStartsOneCheckPerApplicationUpdate) {
  const std::string home = temp_.at("home");
  fs::create_directories(home);
  EXPECT_FALSE(update::take_update_marker(home));
  update_test::write_file(home + "/.updated", "");
  // Reading the marker also removes it, so the last call finds none. The file is empty: its
  // presence is the whole message.
  EXPECT_TRUE(update::take_update_marker(home));
  EXPECT_FALSE(fs::exists(home + "/.updated"));
  EXPECT_FALSE(update::take_update_marker(home));
}

}  // namespace
