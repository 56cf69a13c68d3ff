// Credentials in gnome-keyring's Secret Service, started on the suite's private session bus with
// a temporary home and a login keyring unlocked at its start.
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "tests/zoda_linux/session_bus_fixture.h"
#include "zoda/async/async.h"
#include "zoda/async/task.h"

namespace {

using zoda::Credentials;

// Used twice: to unlock the login keyring when the daemon starts and to unlock it again in
// set_locked. The two must match.
constexpr const char* KEYRING_PASSWORD = "keyring-test-password";

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Calls a method of the keyring on a connection of its own; false when it failed.
bool keyring_call(const std::string& address, const std::function<int(sd_bus*, sd_bus_message**)>& call) {
  // Starts as null so that the cleanup below can run whichever step fails; sd-bus accepts null in
  // both release calls.
  sd_bus* bus = nullptr;
  // The address and the client flag have to be set before the start, and the chain stops at the
  // first step that fails.
  bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
            sd_bus_start(bus) >= 0;
  sd_bus_message* reply = nullptr;
  // The callback fills reply and returns an sd-bus code, negative on failure. It is not run
  // without a started connection.
  ok = ok && call(bus, &reply) >= 0;
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return ok;
}

// One daemon, one home and one keyring serve the whole suite, held in the static members. Tests
// therefore see each other's items and lock state, so each uses its own URLs, deletes what it
// wrote and leaves the keyring unlocked.
class Credentials_ : public zoda_linux_test::SessionBusSuite {
 protected:
  // The bus has to exist before the daemon, which gets its address through the environment. An
  // early return leaves keyring_ready_ false, and SetUp reports that.
  static void SetUpTestSuite() {
    SessionBusSuite::SetUpTestSuite();
    if (!has_bus()) return;
    char pattern[] = "/tmp/zoda-keyring-home-XXXXXX";
    // mkdtemp writes the final name into pattern, which is why that is a writable array and not a
    // literal.
    home_ = new std::string(mkdtemp(pattern));
    std::filesystem::create_directories(*home_ + "/run");
    // A runtime directory has to be accessible to its owner alone, and create_directories leaves
    // the mode to the umask.
    chmod((*home_ + "/run").c_str(), 0700);
    support::process::Options options;
    options.in = support::process::Stdio::Pipe;
    options.out = support::process::Stdio::Null;
    options.err = support::process::Stdio::Null;
    // These keep the daemon on the private bus and its files under home_. XDG_DATA_HOME is what
    // puts the keyring file at data/keyrings, where the last test looks for it.
    options.env = {{"HOME", *home_},
                   {"XDG_DATA_HOME", *home_ + "/data"},
                   {"XDG_CONFIG_HOME", *home_ + "/config"},
                   {"XDG_RUNTIME_DIR", *home_ + "/run"},
                   {"DBUS_SESSION_BUS_ADDRESS", address()}};
    // --foreground keeps the daemon in the spawned process, so the pid stored below is the one to
    // kill.
    auto daemon = support::process::spawn(
        {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, options);
    if (!daemon) return;
    daemon_ = daemon->pid;
    (void)!write(daemon->in, KEYRING_PASSWORD, strlen(KEYRING_PASSWORD));
    // --unlock reads the password from standard input until it ends, so the pipe has to be closed
    // for the daemon to go on.
    support::process::close_pipes(*daemon);
    // Ready once it owns its name on the bus; the bound only ends a daemon that never gets there.
    keyring_ready_ = zoda_linux_test::within_seconds(30, [] {
      // An int and not a bool, because sd-bus writes a "b" value into an int. If the call fails it
      // stays 0 and the wait tries again.
      int owned = 0;
      keyring_call(address(), [&owned](sd_bus* bus, sd_bus_message** reply) {
        int rc = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", nullptr, reply, "s", "org.freedesktop.secrets");
        if (rc >= 0) sd_bus_message_read(*reply, "b", &owned);
        return rc;
      });
      return owned != 0;
    });
  }
  static void TearDownTestSuite() {
    // The daemon goes first, while its bus is still up and before its home is deleted, so that it
    // can't write into a directory being removed.
    if (daemon_ > 0) support::process::kill_and_reap(daemon_);
    daemon_ = -1;
    // libsecret and GLib keep their connection to the bus about to end: closed here, with the
    // close's own events handled, the next suite's bus gets a connection of its own.
    secret_service_disconnect();
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      // A connection from g_bus_get_sync ends the process by default when the bus closes it. That
      // is turned off because the bus is about to end.
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // FALSE means not to block: pending events are handled until none is left.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (home_) {
      // With an error code, remove_all reports a failure without throwing, so the rest of the
      // teardown still runs.
      std::error_code ignored;
      std::filesystem::remove_all(*home_, ignored);
      delete home_;
      home_ = nullptr;
    }
    keyring_ready_ = false;
    SessionBusSuite::TearDownTestSuite();
  }
  void SetUp() override {
    SessionBusSuite::SetUp();
    // A fatal failure in SetUp keeps the test's body from running.
    ASSERT_TRUE(keyring_ready_) << "gnome-keyring-daemon did not start";
  }

  // The task's output, awaited by a task of the UI thread.
  template <class T>
  T finish(zoda::Task<T> task) {
    // Declared before the waiter, which writes through a pointer to it, so it outlives the waiter.
    std::optional<T> output;
    // The lambda takes its values as parameters and captures nothing: parameters are kept in the
    // coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    zoda::Task<void> waiter = platform().foreground_executor().spawn(
        [](zoda::Task<T> t, std::optional<T>* into) -> zoda::Async<void> {
          T value = co_await t;
          into->emplace(std::move(value));
        }(std::move(task), &output));
    EXPECT_TRUE(run_until([&] { return output.has_value(); }, 20000));
    return std::move(*output);
  }

  // Locks or unlocks the login keyring behind the library's back.
  static bool set_locked(bool locked) {
    // Both calls of the unlock run on this one connection, since the session opened by the first
    // is named in the second.
    return keyring_call(address(), [locked](sd_bus* bus, sd_bus_message** reply) {
      const char* collection = "/org/freedesktop/secrets/collection/login";
      if (locked)
        return sd_bus_call_method(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                  "org.freedesktop.Secret.Service", "Lock", nullptr, reply, "ao", 1, collection);
      // Unlocking without a prompt: gnome-keyring's own interface, with the password in a plain session.
      int rc = sd_bus_call_method(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                  "org.freedesktop.Secret.Service", "OpenSession", nullptr, reply, "sv", "plain", "s", "");
      const char* session = nullptr;
      // OpenSession answers a variant and then the session's path. The variant has to be skipped
      // before the path can be read.
      if (rc >= 0) rc = sd_bus_message_skip(*reply, "v");
      if (rc >= 0) rc = sd_bus_message_read(*reply, "o", &session);
      if (rc < 0) return rc;
      // The string read points into the reply, so it is copied before the reply is released. The
      // release also sets *reply to null, ready to take the second call's answer.
      std::string session_path = session;
      *reply = sd_bus_message_unref(*reply);
      sd_bus_message* call = nullptr;
      rc = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                          "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                          "UnlockWithMasterPassword");
      if (rc >= 0) rc = sd_bus_message_append(call, "o", collection);
      // The secret as one struct: session path, parameters, value and content type. The parameters
      // are empty because a plain session encrypts nothing.
      if (rc >= 0) rc = sd_bus_message_open_container(call, 'r', "oayays");
      if (rc >= 0) rc = sd_bus_message_append(call, "o", session_path.c_str());
      if (rc >= 0) rc = sd_bus_message_append_array(call, 'y', "", 0);
      if (rc >= 0) rc = sd_bus_message_append_array(call, 'y', KEYRING_PASSWORD, strlen(KEYRING_PASSWORD));
      if (rc >= 0) rc = sd_bus_message_append(call, "s", "text/plain");
      if (rc >= 0) rc = sd_bus_message_close_container(call);
      // A timeout of 0 means sd-bus's default.
      if (rc >= 0) rc = sd_bus_call(bus, call, 0, nullptr, reply);
      // Reached on failure too; call is then null or partly built, and both can be released.
      sd_bus_message_unref(call);
      return rc;
    });
  }

  static inline std::string* home_ = nullptr;
  static inline pid_t daemon_ = -1;
  static inline bool keyring_ready_ = false;
};
using CredentialsInKeyring = Credentials_;

TEST_F(CredentialsInKeyring, WriteCreatesThenUpdatesAndReadAnswersTheNewest) {
  const std::string url = "https://git.example.com/write";
  ASSERT_TRUE(finish(platform().write_credentials(url, "ada", bytes_of("first"))).has_value());
  auto first = finish(platform().read_credentials(url));
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  // Two layers: the outer result says whether the read worked, the inner optional whether anything
  // was stored.
  EXPECT_EQ(*first, std::optional(Credentials{"ada", bytes_of("first")}));

  // Another user and binary bytes replace the item; a different URL keeps its own.
  std::vector<uint8_t> binary = {0, 1, 2, 0xff, 0xfe, 0};
  // The user changes along with the password, and the read below must answer "grace" alone: the
  // URL by itself identifies an item. The zero and 0xff bytes show that the password is kept by
  // length and not as text.
  ASSERT_TRUE(finish(platform().write_credentials(url, "grace", binary)).has_value());
  // This URL begins with the first one, so a match by prefix would mix up the two items.
  ASSERT_TRUE(finish(platform().write_credentials(url + "/other", "linus", bytes_of("x"))).has_value());
  auto second = finish(platform().read_credentials(url));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, std::optional(Credentials{"grace", binary}));
  auto other = finish(platform().read_credentials(url + "/other"));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(*other, std::optional(Credentials{"linus", bytes_of("x")}));

  ASSERT_TRUE(finish(platform().delete_credentials(url)).has_value());
  ASSERT_TRUE(finish(platform().delete_credentials(url + "/other")).has_value());
}

TEST_F(CredentialsInKeyring, ReadingNothingAnswersNoneAndDeletingNothingFails) {
  const std::string url = "https://nothing.example.com";
  auto read = finish(platform().read_credentials(url));
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  // Finding nothing is a successful read, unlike deleting nothing, which is an error.
  EXPECT_EQ(*read, std::nullopt);
  auto deleted = finish(platform().delete_credentials(url));
  ASSERT_FALSE(deleted.has_value());
  EXPECT_NE(deleted.error().to_string().find("delete password failed: no password is stored for " + url),
            std::string::npos)
      << deleted.error().to_string();

  ASSERT_TRUE(finish(platform().write_credentials(url, "u", bytes_of("p"))).has_value());
  ASSERT_TRUE(finish(platform().delete_credentials(url)).has_value());
  auto gone = finish(platform().read_credentials(url));
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(*gone, std::nullopt);
}

TEST_F(CredentialsInKeyring, ALockedKeyringIsAnErrorForEveryOperation) {
  const std::string url = "https://locked.example.com";
  ASSERT_TRUE(finish(platform().write_credentials(url, "u", bytes_of("p"))).has_value());
  ASSERT_TRUE(set_locked(true));
  // The three results are only collected while the keyring is locked. An ASSERT here would leave
  // the test at once and keep the keyring locked for the tests after it.
  auto read = finish(platform().read_credentials(url));
  auto update = finish(platform().write_credentials(url, "u", bytes_of("q")));
  // No item has this URL, so the write takes the creating path, while the one before it finds an
  // item to update.
  auto create = finish(platform().write_credentials(url + "/new", "u", bytes_of("q")));
  ASSERT_TRUE(set_locked(false));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().detail(), "reading password failed: the keyring is locked");
  ASSERT_FALSE(update.has_value());
  EXPECT_EQ(update.error().detail(), "updating password failed: the keyring is locked");
  ASSERT_FALSE(create.has_value());
  EXPECT_EQ(create.error().detail(), "creating password failed: the keyring is locked");
  auto after = finish(platform().read_credentials(url));
  ASSERT_TRUE(after.has_value());
  // Still "p": the refused update must not have stored "q".
  EXPECT_EQ(*after, std::optional(Credentials{"u", bytes_of("p")}));
  ASSERT_TRUE(finish(platform().delete_credentials(url)).has_value());
}

TEST_F(CredentialsInKeyring, NoFileAnywhereHoldsThePasswordInTheClear) {
  const std::string secret = "correct-horse-battery-staple-7f3a";
  const std::filesystem::path keyring = *home_ + "/data/keyrings/login.keyring";
  std::error_code missing;
  // If the file does not exist yet, missing is set and before holds the largest uintmax_t, which
  // no size can exceed. The wait below therefore tests missing first and then accepts any file
  // that appears.
  const uintmax_t before = std::filesystem::file_size(keyring, missing);
  ASSERT_TRUE(finish(platform().write_credentials("https://clear.example.com", "u", bytes_of(secret))).has_value());
  // The keyring saves the new item into its file.
  ASSERT_TRUE(zoda_linux_test::within_seconds(30, [&] {
    std::error_code ignored;
    const uintmax_t size = std::filesystem::file_size(keyring, ignored);
    return !ignored && (missing || size > before);
  }));
  // Counted so that the search can't pass by finding no files at all.
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*home_)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Read as raw bytes, so the password would be found at any position, even inside binary data.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str().find(secret), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 0u);  // the keyring's own, encrypted
  ASSERT_TRUE(finish(platform().delete_credentials("https://clear.example.com")).has_value());
}

}  // namespace
