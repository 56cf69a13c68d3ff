// mirvo-app updating itself as a person meets it: installed in an install root at 0.1.13, it
// finds a signed 0.1.14 on a release server on this machine, refuses it while its signature
// covers another digest, stages it once it is signed, switches `current` on `app.update` and
// starts the new executable once it has ended; a staged release found at start is put in place
// and relaunched with the version it must be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/build_info/build_info.h"
#include "src/update/install_root.h"
#include "src/update/signature.h"
#include "src/update/sha256.h"
#include "tests/app/update/release_fixture.h"
#include "tests/app/update/release_server.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace fs = std::filesystem;
namespace update = mirvo_app::update;
using window_x11_test::app_file_text;

class AppUpdateOnX11 : public window_x11_test::AppOnX11 {
 protected:
  // The application at 0.1.13 in an install root, as scripts/install-local leaves it.
  void install() {
    fs::create_directories(root_.version_folder("0.1.13") + "/bin");
    std::error_code linked;
    fs::create_hard_link(MIRVO_APP_EXE, root_.version_folder("0.1.13") + "/bin/mirvo-app", linked);
    if (linked) fs::copy_file(MIRVO_APP_EXE, root_.version_folder("0.1.13") + "/bin/mirvo-app");
    update_test::write_file(root_.marker(), "");
    fs::create_directory_symlink("versions/0.1.13", root_.current());
  }
  // Offers 0.1.14, an executable that answers its version and otherwise tells how it was started;
  // its signature covers the archive's digest, or another one.
  void offer(bool signed_for_it) {
    const std::string program = "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'mirvo-app 0.1.14'; exit 0; fi\n"
                                "echo \"expected=${MIRVO_APP_UPDATE_EXPECTED-unset}\" > '" + started_file() + ".new'\n"
                                "mv '" + started_file() + ".new' '" + started_file() + "'\n";
    const std::string archive = update_test::archive_of(
        {{"mirvo-app/", AE_IFDIR}, {"mirvo-app/bin/", AE_IFDIR}, {"mirvo-app/bin/mirvo-app", AE_IFREG, program}});
    const std::string digest = update::sha256(archive);
    const std::string signed_digest = signed_for_it ? digest : update::sha256("another archive");
    server_.route("/app/0.1.14/app.tar.gz", {200, archive});
    server_.route("/app/latest.json",
                  {200, update_test::latest_json("0.1.14", update::platform_key(), server_.url("/app/0.1.14/app.tar.gz"), digest,
                                                 key_.sign(update::signed_text("0.1.14", update::platform_key(), signed_digest)))});
  }
  // Starts what `current` names, its log going to a file.
  void start_installed() {
    support::process::Options o = options(real_core_dir());
    o.out = support::process::Stdio::Null;
    o.err = support::process::Stdio::Null;
    // The refusal is read from the log, whatever level the test run asks of its programs.
    o.env.insert(o.env.end(), {{"MIRVO_RELEASES_URL", server_.url()},
                               {"MIRVO_UPDATE_PUBLIC_KEY", key_.public_key()},
                               {"MIRVO_APP_LOG", "warn"}});
    auto child = support::process::spawn({"sh", "-c", "exec \"$0\" 2>>\"$1\"", root_.current() + "/bin/mirvo-app", log()}, o);
    ASSERT_TRUE(child) << child.error().detailed();
    app_ = child->pid;
    started_.adopt(app_);
  }
  std::string log() const { return temp_.at("tmp") + "/app.log"; }
  std::string started_file() const { return temp_.at("tmp") + "/started"; }
  std::string current() const { return fs::read_symlink(root_.current()).string(); }

  update::InstallRoot root_{temp_.at("data") + "/mirvo-app"};
  update_test::ReleaseKey key_;
  update_test::ReleaseServer server_;
};

TEST_F(AppUpdateOnX11, ASignedReleaseIsStagedSwitchedToAndStarted) {
  // The application started here must trust the key this test signs with, which only a test
  // build takes from its environment; any other build trusts its configured key alone.
  if (!mirvo_app::build_info::update_key_from_env())
    GTEST_SKIP() << "this build takes no release key from MIRVO_UPDATE_PUBLIC_KEY (configure with "
                    "-DMIRVO_UPDATE_KEY_FROM_ENV=ON, as CMAKE_BUILD_TYPE=CI does)";
  install();
  offer(false);
  ASSERT_NO_FATAL_FAILURE(start_installed());
  ASSERT_TRUE(zoda_linux_test::within_seconds(60, [&] { return app({"status"}).exit.success(); }))
      << "the control socket never answered: " << app_file_text(log());
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] {
    return app_file_text(log()).find("update check: the release is not signed by the release key") != std::string::npos;
  })) << app_file_text(log());
  EXPECT_FALSE(fs::exists(root_.manifest()));
  EXPECT_EQ(server_.asked("/app/0.1.14/app.tar.gz"), 0u) << "nothing unsigned is fetched";

  offer(true);
  EXPECT_TRUE(app({"do", "app.check_updates"}).exit.success());
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return app_file_text(root_.manifest()) == R"({"version":"0.1.14"})"; }))
      << app_file_text(log());

  // The person restarts to update: the window goes, then the new version starts.
  const support::process::Output updated = app({"do", "app.update"});
  EXPECT_TRUE(updated.exit.success()) << updated.out << updated.err;
  EXPECT_EQ(exit_within(60), 0) << app_file_text(log());
  EXPECT_EQ(current(), "versions/0.1.14");
  EXPECT_EQ(fs::read_symlink(root_.previous()).string(), "versions/0.1.13");
  EXPECT_TRUE(fs::exists(home() + "/.updated"));
  EXPECT_FALSE(fs::exists(root_.manifest()));
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return fs::exists(started_file()); }));
  EXPECT_EQ(app_file_text(started_file()), "expected=unset\n") << "app.update relaunches without an expected version";

  // A release staged by an earlier run is put in place at the next start, before anything else,
  // and the new version is started with the version it must be.
  fs::remove(started_file());
  fs::remove(root_.current());
  fs::create_directory_symlink("versions/0.1.13", root_.current());
  fs::remove(root_.previous());
  fs::rename(root_.version_folder("0.1.14"), root_.staged());
  update_test::write_file(root_.manifest(), R"({"version":"0.1.14"})");
  ASSERT_NO_FATAL_FAILURE(start_installed());
  EXPECT_EQ(exit_within(60), 0) << app_file_text(log());
  EXPECT_EQ(current(), "versions/0.1.14");
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return fs::exists(started_file()); }));
  EXPECT_EQ(app_file_text(started_file()), "expected=0.1.14\n");
}

}  // namespace
