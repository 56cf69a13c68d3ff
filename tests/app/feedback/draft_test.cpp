/*
 * Builds feedback drafts and checks the JSON they turn into, first as one whole string and then
 * field by field. The second test changes the core version that every draft reads, so it saves the
 * current one first and puts it back at the end.
 */
#include "src/feedback/draft.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "src/update/core.h"

namespace json = support::json;

TEST(FeedbackDraft, HoldsTheMessageAndCoarseFacts) {
  json::Value d = mirvo_app::feedback::draft(" \u00a0 the tabs flicker\n\u3000", "  me@example.org ", 2, "agent", "main");
  // The arch is read back from the draft itself because it depends on the machine; the rest must
  // match exactly, key order included.
  EXPECT_EQ(json::to_string(d),
            "{\"v\":1,\"from\":\"agent\",\"message\":\"the tabs flicker\",\"email\":\"me@example.org\","
            "\"app\":{\"version\":\"0.1.13\",\"os\":\"linux\",\"arch\":" +
                json::to_string(*d.find("app")->find("arch")) +
                ",\"channel\":\"stable\"},\"core\":{\"version\":null},\"layout\":\"main\",\"images\":2}");
  json::Value p = mirvo_app::feedback::draft("x", " \t", 0, "Agent", "my-layout");
  EXPECT_EQ(*p.find("from"), json::Value("person"));
  EXPECT_TRUE(p.find("email")->is_null());
  EXPECT_EQ(*p.find("layout"), json::Value("other"));
  EXPECT_EQ(*mirvo_app::feedback::draft("   ", "", 0, "agent", "terminals").find("message"), json::Value(""));
}

TEST(FeedbackDraft, TheCoresVersionGoesThroughTheFilter) {
  const mirvo_app::update::CoreInfo before = mirvo_app::update::core();
  const std::pair<const char*, const char*> cases[] = {
      {"0.4.2", "\"0.4.2\""}, {"v1.2.3-rc.1", "\"1.2.3-rc.1\""}, {"nightly build", "\"other\""}};
  // The checks are EXPECT, not ASSERT, so a failing case still reaches the restore below.
  for (const auto& [known, sent] : cases) {
    mirvo_app::update::set_core(known, std::nullopt);
    json::Value d = mirvo_app::feedback::draft("x", "", 0, "person", "main");
    EXPECT_EQ(json::to_string(*d.find("core")->find("version")), sent) << known;
  }
  mirvo_app::update::restore_core(before);
}
