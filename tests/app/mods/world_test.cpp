// Read records: a copy re-renders once per change of a slot it read, never for slots it did not
// read or changes made before it read them; and the values mods start from.
#include "src/mods/world.h"

#include <gtest/gtest.h>

namespace mods = mirvo_app::mods;
namespace json = support::json;

TEST(WorldReads, OnlyCopiesThatReadAChangedSlotRenderAgainOncePerChange) {
  mods::World world;
  world.store_counted("spaces", json::Value::array());
  world.store_counted("agents", json::Value::array());
  world.record(1, "agents");
  world.record(2, "spaces");
  world.record(2, "spaces");  // read twice in one render
  world.record(2, "agents");

  world.store_counted("spaces", json::Value(json::Value::Array{json::Value("renamed")}));
  EXPECT_FALSE(world.changed(1)) << "it read agents only";
  EXPECT_TRUE(world.changed(2));
  EXPECT_FALSE(world.changed(2)) << "brought up to date by the check";

  world.store_counted("spaces", json::Value(json::Value::Array{json::Value("again")}));
  world.store_counted("agents", json::Value(json::Value::Array{json::Value("working")}));
  EXPECT_TRUE(world.changed(1));
  EXPECT_TRUE(world.changed(2)) << "two changed slots: one re-render";
  EXPECT_FALSE(world.changed(2));

  EXPECT_FALSE(world.store_counted("agents", json::Value(json::Value::Array{json::Value("working")})));
  EXPECT_FALSE(world.changed(1)) << "the same world twice changes nothing";

  // A copy that reads after a change is not re-rendered for it.
  world.store_counted("agents", json::Value::array());
  world.record(3, "agents");
  EXPECT_FALSE(world.changed(3));
  EXPECT_FALSE(world.changed(4)) << "a copy that read nothing";

  world.forget_view(1);
  world.store_counted("agents", json::Value(json::Value::Array{json::Value(1)}));
  EXPECT_FALSE(world.changed(1));
  EXPECT_TRUE(world.changed(3));
}

TEST(WorldReads, SlotsStartFromTheValuesModsExpect) {
  mods::World world;
  for (const char* name : {"layout", "focused", "window"}) EXPECT_EQ(*world.get(name), json::Value()) << name;
  for (const char* name : {"spaces", "machines", "agents", "panes", "terminals"})
    EXPECT_EQ(*world.get(name), json::Value::array()) << name;
  EXPECT_EQ(*world.get("floats"), json::Value::object());
  EXPECT_EQ(world.get("other"), nullptr);
  EXPECT_EQ(world.terminals(), json::Value::array());
  EXPECT_EQ(world.count("spaces"), 0u);
}
