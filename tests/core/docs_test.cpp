/*
 * Exercises the document store against real files, each test in a temporary folder of its own. A
 * writer passes the version it last read and gets the next one back, with 0 standing for a
 * document that does not exist yet. The tests follow that number through stale writes, a reload
 * from disk, damaged files, failing writes and size limits. A refused write must leave the stored
 * version as it was, and the error's kind tells the reason.
 */
#include "core/docs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/app/temp_dir.h"

namespace {

using mirvo_core::DocStore;
namespace json = support::json;

// The parse result is dereferenced unchecked, so pass only valid JSON.
json::Value doc(std::string_view text) { return *json::parse(text); }

TEST(DocStore, WritesNameTheVersionTheyWereBasedOn) {
  mirvo_app::test_support::TempDir dir("docs");
  const std::string path = dir.at("docs.json");
  {
    // The inner scope destroys this store before the file is opened again, so the second one knows
    // only what reached the disk.
    DocStore store(path);
    EXPECT_EQ(store.get("mirvo-app").version, 0u);
    EXPECT_TRUE(store.get("mirvo-app").value.is_null());
    EXPECT_EQ(store.set("mirvo-app", 0, doc(R"({"spaces":[]})")), 1u);
    EXPECT_EQ(store.set("mirvo-app", 1, doc(R"({"spaces":[1]})")), 2u);
    // Based on version 1 while the store is already at 2, so accepting it would silently drop the
    // `[1]` written in between.
    auto stale = store.set("mirvo-app", 1, doc(R"({"spaces":[2]})"));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().kind, "conflict");
    EXPECT_EQ(stale.error().message, "the document changed elsewhere (version 2, not 1)");
    // Versions count per document: this one goes from 0 to 1 while `mirvo-app` stands at 2.
    EXPECT_EQ(store.set("other", 0, 5), 1u);
  }
  DocStore reread(path);
  EXPECT_EQ(reread.get("mirvo-app").version, 2u);
  EXPECT_EQ(reread.get("mirvo-app").value, doc(R"({"spaces":[1]})"));
  EXPECT_EQ(reread.get("other").value, json::Value(5));
}

TEST(DocStore, AnUnreadableFileIsSetAsideNotLost) {
  mirvo_app::test_support::TempDir dir("docs");
  const std::string path = dir.at("docs.json");
  // Three kinds of damage: text that is not JSON, an entry without its version, and valid JSON
  // whose top level is not an object.
  for (const char* broken : {"{not json", R"({"docs":{"a":{"value":1}}})", "[]"}) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the store opens it.
    std::ofstream(path) << broken;
    DocStore store(path);
    EXPECT_EQ(store.get("a").version, 0u) << broken;
    EXPECT_FALSE(std::filesystem::exists(path)) << broken;
    size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      aside += entry.path().filename().string().starts_with("docs.json.corrupt-") ? 1 : 0;
    EXPECT_GE(aside, 1u) << broken;
    // Emptied for the next round, which would otherwise count this round's copy as its own.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry.path());
  }
}

TEST(DocStore, AWriteThatCannotReachTheDiskChangesNothing) {
  mirvo_app::test_support::TempDir dir("docs");
  // The folder the file should live in is a file: no write can succeed, whoever runs this.
  std::ofstream(dir.at("not-a-folder")) << "x";
  DocStore store(dir.at("not-a-folder/docs.json"));
  auto failed = store.set("mirvo-app", 0, 1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, "io");
  // The failed write must not advance the version in memory either, or the next writer would be
  // told of a change that was never saved.
  EXPECT_EQ(store.get("mirvo-app").version, 0u);
  EXPECT_EQ(store.set("mirvo-app", 0, 1).error().kind, "io");  // still version 0
}

TEST(DocStore, AFileThatCanBeNeitherReadNorSetAsideIsNeverOverwritten) {
  mirvo_app::test_support::TempDir dir("docs");
  const std::string folder = dir.at("state");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/docs.json";
  std::ofstream(path) << R"({"docs":{"layout":{"version":3,"value":"precious"}}})";
  // Unreadable, in a folder that cannot be written: as an ordinary user (root reads and renames
  // anything, so a child that gave up root does it).
  const bool root = ::geteuid() == 0;
  // The child will run as user 65534, so that user is made the owner; the modes set below then
  // deny it reading the file and renaming it within the folder.
  if (root) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  ::chmod(path.c_str(), 0);
  ::chmod(folder.c_str(), 0500);
  // Returns a plain bool because it may run in a forked child, where a failed expectation would
  // not reach the parent's test result.
  const auto check = [&path] {
    DocStore store(path);
    auto refused = store.set("layout", 0, 1);
    return !refused && refused.error().kind == "io" && store.get("layout").version == 0;
  };
  bool refused = false;
  if (root) {
    const pid_t child = ::fork();
    // The group is changed first, since a process that has given up root may no longer do so.
    // `_exit` skips destructors, so the child does not clean up the folder its parent still uses.
    if (child == 0) _exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && check() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as a failure, not as a refusal.
    refused = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  } else {
    refused = check();
  }
  ::chmod(folder.c_str(), 0700);
  ::chmod(path.c_str(), 0600);
  // Checked after the modes are restored, so a failure cannot leave the folder locked and the file
  // can be read below.
  EXPECT_TRUE(refused);
  std::string kept;
  std::getline(std::ifstream(path), kept);
  EXPECT_EQ(kept, R"({"docs":{"layout":{"version":3,"value":"precious"}}})");
}

TEST(DocStore, DocumentsAreBoundedInSize) {
  mirvo_app::test_support::TempDir dir("docs");
  DocStore store(dir.at("docs.json"));
  // The characters alone come to max_doc_bytes, and the quotes around them make the JSON text two
  // bytes longer.
  auto big = store.set("big", 0, std::string(DocStore::max_doc_bytes, 'x'));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, "invalid_params");
  // Four nearly full documents fit the file; a fifth does not.
  const std::string most(DocStore::max_doc_bytes - 1000, 'x');
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(store.set("d" + std::to_string(i), 0, most)) << i;
  auto fifth = store.set("d4", 0, most);
  ASSERT_FALSE(fifth);
  EXPECT_EQ(fifth.error().kind, "invalid_params");
  EXPECT_EQ(store.get("d4").version, 0u);
}

}  // namespace
