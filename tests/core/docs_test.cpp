#include "core/docs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/app/temp_dir.h"

namespace {

using mirvo_core::DocStore;
namespace json = support::json;

json::Value doc(std::string_view text) { return *json::parse(text); }

TEST(DocStore, WritesNameTheVersionTheyWereBasedOn) {
  mirvo_app::test_support::TempDir dir("docs");
  const std::string path = dir.at("docs.json");
  {
    DocStore store(path);
    EXPECT_EQ(store.get("mirvo-app").version, 0u);
    EXPECT_TRUE(store.get("mirvo-app").value.is_null());
    EXPECT_EQ(store.set("mirvo-app", 0, doc(R"({"spaces":[]})")), 1u);
    EXPECT_EQ(store.set("mirvo-app", 1, doc(R"({"spaces":[1]})")), 2u);
    auto stale = store.set("mirvo-app", 1, doc(R"({"spaces":[2]})"));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().kind, "conflict");
    EXPECT_EQ(stale.error().message, "the document changed elsewhere (version 2, not 1)");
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
  for (const char* broken : {"{not json", R"({"docs":{"a":{"value":1}}})", "[]"}) {
    std::ofstream(path) << broken;
    DocStore store(path);
    EXPECT_EQ(store.get("a").version, 0u) << broken;
    EXPECT_FALSE(std::filesystem::exists(path)) << broken;
    size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      aside += entry.path().filename().string().starts_with("docs.json.corrupt-") ? 1 : 0;
    EXPECT_GE(aside, 1u) << broken;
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
  EXPECT_EQ(store.get("mirvo-app").version, 0u);
  EXPECT_EQ(store.set("mirvo-app", 0, 1).error().kind, "io");  // still version 0
}

}  // namespace
