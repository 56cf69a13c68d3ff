// The asset cache: one load per source, shared results, removal, image drops.
#include "zoda/asset_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "zoda/assets.h"

namespace zoda_app_test {
namespace {

using zoda::Async;
using zoda::FxHasher;
using zoda::RenderImage;
using zoda::platform::atlas::ImageKey;

int g_loads = 0;

Async<std::string> load_text(std::string source) { co_return "loaded " + source; }

// Sources are texts; the load makes a text from them.
struct TextAsset {
  using Source = std::string;
  using Output = std::string;
  static uint64_t source_hash(const Source& source) {
    FxHasher hasher;
    hasher.write_bytes(source);
    return hasher.finish();
  }
  static Async<Output> load(const Source& source, App&) {
    ++g_loads;
    return load_text(source);
  }
};

// Every source hashes alike.
struct CollidingAsset {
  using Source = std::string;
  using Output = std::string;
  static uint64_t source_hash(const Source&) { return 42; }
  static Async<Output> load(const Source& source, App&) {
    ++g_loads;
    return load_text(source);
  }
};

// Finishes a load the way its completion task will once it exists: takes the background
// task's output and stores it.
template <class A>
void complete(App& app, const std::string& source) {
  zoda::CachedLoad<std::string>* load = app.find_asset<A>(source);
  ASSERT_NE(load, nullptr);
  ASSERT_TRUE(load->task().is_finished());
  (void)load->complete(std::move(load->task()).take_output());
}

struct AssetCache : ::testing::Test {
  void SetUp() override { g_loads = 0; }
  TestApp t;
};

TEST_F(AssetCache, TwoRequestsStartOneLoadAndSeeOneResult) {
  t.update([](App& app) {
    zoda::CachedLoad<std::string>& first = app.asset_entry<TextAsset>("a");
    zoda::CachedLoad<std::string>& second = app.asset_entry<TextAsset>("a");
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(app.cached_asset<TextAsset>("a"), std::nullopt);  // pending
  });
  EXPECT_EQ(g_loads, 1);
  t.run_until_parked();
  t.update([](App& app) {
    complete<TextAsset>(app, "a");
    EXPECT_EQ(app.cached_asset<TextAsset>("a"), "loaded a");
    EXPECT_EQ(app.asset_entry<TextAsset>("a").get(), "loaded a");
    EXPECT_FATAL((void)app.asset_entry<TextAsset>("a").complete("again"), "a cached load completes only once");
  });
  EXPECT_EQ(g_loads, 1);
}

TEST_F(AssetCache, ARequestAfterRemovalStartsANewLoadEvenWhileTheOldOneRuns) {
  t.update([](App& app) {
    zoda::CachedLoad<std::string>& old = app.asset_entry<TextAsset>("a");
    EXPECT_FALSE(old.task().is_finished());
    app.remove_asset<TextAsset>("a");
    EXPECT_EQ(app.find_asset<TextAsset>("a"), nullptr);
    (void)app.asset_entry<TextAsset>("a");
  });
  EXPECT_EQ(g_loads, 2);
  t.run_until_parked();
  t.update([](App& app) {
    complete<TextAsset>(app, "a");
    EXPECT_EQ(app.cached_asset<TextAsset>("a"), "loaded a");
  });
}

TEST_F(AssetCache, CachedAssetNeverStartsALoad) {
  t.update([](App& app) {
    EXPECT_EQ(app.cached_asset<TextAsset>("never asked"), std::nullopt);
    EXPECT_EQ(app.find_asset<TextAsset>("never asked"), nullptr);
    app.remove_asset<TextAsset>("never asked");
  });
  EXPECT_EQ(g_loads, 0);
}

TEST_F(AssetCache, SourcesWhoseHashesCollideLoadSeparately) {
  t.update([](App& app) {
    EXPECT_NE(&app.asset_entry<CollidingAsset>("x"), &app.asset_entry<CollidingAsset>("y"));
  });
  EXPECT_EQ(g_loads, 2);
  t.run_until_parked();
  t.update([](App& app) {
    complete<CollidingAsset>(app, "x");
    complete<CollidingAsset>(app, "y");
    EXPECT_EQ(app.cached_asset<CollidingAsset>("x"), "loaded x");
    EXPECT_EQ(app.cached_asset<CollidingAsset>("y"), "loaded y");
    app.remove_asset<CollidingAsset>("x");
    EXPECT_EQ(app.cached_asset<CollidingAsset>("y"), "loaded y");
    // Another asset type with the same source is another entry.
    EXPECT_EQ(app.cached_asset<TextAsset>("y"), std::nullopt);
  });
}

TEST_F(AssetCache, DropImageReachesTheWindowBeingUpdatedOnlyWhenPassed) {
  WindowHandle<Root> updated = open_root_window(t);
  WindowHandle<Root> other = open_root_window(t);
  auto image = std::make_shared<RenderImage>(2);
  auto removals = [&](const WindowHandle<Root>& window) { return t.platform_window(window).atlas().removed().size(); };
  (void)t.update([&](App& app) {
    return app.update_window(updated, [&](AnyView, Window& w, App& inner) {
      inner.drop_image(image, nullptr);
      EXPECT_EQ(removals(updated), 0u);
      EXPECT_EQ(removals(other), 2u);
      inner.drop_image(image, &w);
    });
  });
  EXPECT_EQ(removals(updated), 2u);
  EXPECT_EQ(removals(other), 4u);
  std::vector<zoda::AtlasKey> keys = t.platform_window(updated).atlas().removed();
  EXPECT_EQ(std::get<ImageKey>(keys[1]), (ImageKey{image->id(), 1}));
}

// A text view's set of requested images, released as the script text view releases it.
struct DocumentImages {
  std::vector<std::string> sources;
};

TEST_F(AssetCache, ReleasingATextViewsImagesStartsNoLoad) {
  std::optional<Entity<DocumentImages>> images = t.update([](App& app) {
    return app.new_entity<DocumentImages>([](Context<DocumentImages>& cx) {
      cx.on_release([](DocumentImages& images, App& app) {
          for (const std::string& source : images.sources) {
            // Looked up, never created: an absent entry must not start a load.
            if (zoda::CachedLoad<std::string>* load = app.find_asset<TextAsset>(source))
              if (load->is_loaded()) app.drop_image(std::make_shared<RenderImage>(1), nullptr);
            app.remove_asset<TextAsset>(source);
          }
        }).detach();
      return DocumentImages{{"a", "b"}};
    });
  });
  t.update([](App& app) { (void)app.asset_entry<TextAsset>("a"); });
  EXPECT_EQ(g_loads, 1);
  images.reset();
  t.update([](App&) {});
  EXPECT_EQ(g_loads, 1);
  t.with_app([](App& app) { EXPECT_EQ(app.find_asset<TextAsset>("a"), nullptr); });
}

TEST(FxHasher, WordsAndBytes) {
  FxHasher empty;
  EXPECT_EQ(empty.finish(), 0u);
  FxHasher one;
  one.write_u64(1);
  EXPECT_EQ(one.finish(), std::rotl(FxHasher::kSeed, 26));
  FxHasher a;
  a.write_bytes("abcdefghi");
  FxHasher b;
  b.write_bytes("abcdefgh");
  EXPECT_NE(a.finish(), b.finish());
}

}  // namespace
}  // namespace zoda_app_test
