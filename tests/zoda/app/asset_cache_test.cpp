// The asset cache: one load per source, shared results, removal, image drops.
#include "zoda/assets/asset_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "zoda/assets/assets.h"
#include "zoda/image/image.h"
#include "zoda/platform/atlas.h"
#include "zoda/assets/resource.h"
#include "zoda/image/svg_renderer.h"

namespace zoda_app_test {
namespace {

using zoda::Async;
using zoda::FxHasher;
using zoda::RenderImage;
using zoda::platform::atlas::ImageKey;

// Counts calls of the load functions. It is global because those functions are static and have no
// fixture to write to.
int g_loads = 0;

// The source is taken by value so that the coroutine frame owns it; a reference could dangle once
// load has returned and the coroutine is resumed.
Async<std::string> load_text(std::string source) { co_return "loaded " + source; }

uint64_t hash_text(const std::string& text) {
  FxHasher hasher;
  hasher.write_bytes(text);
  return hasher.finish();
}

// Sources are texts; the load makes a text from them.
struct TextAsset {
  using Source = std::string;
  using Output = std::string;
  static uint64_t source_hash(const Source& source) { return hash_text(source); }
  // An ordinary function that returns a coroutine's result: the counter goes up at the moment of
  // the call, whenever the coroutine body itself gets to run.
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

struct AssetCache : ::testing::Test {
  // The counter outlives each fixture, so it starts from zero for every test; the app is new each
  // time as a member.
  void SetUp() override { g_loads = 0; }
  TestApp t;
};

TEST_F(AssetCache, TwoRequestsStartOneLoadAndSeeOneResult) {
  t.update([](App& app) {
    zoda::CachedLoad<std::string>& first = app.asset_entry<TextAsset>("a");
    zoda::CachedLoad<std::string>& second = app.asset_entry<TextAsset>("a");
    // Equal addresses show that both requests reached the same entry, not two entries with equal
    // contents.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(app.cached_asset<TextAsset>("a"), std::nullopt);  // pending
  });
  // Already 1 before anything is run to completion: the request itself calls load, and the second
  // request does not.
  EXPECT_EQ(g_loads, 1);
  t.run_until_parked();
  t.update([](App& app) {
    EXPECT_EQ(app.cached_asset<TextAsset>("a"), "loaded a");
    EXPECT_EQ(app.asset_entry<TextAsset>("a").get(), "loaded a");
    // The entry is complete by now, so completing its state a second time must be fatal instead of
    // replacing the shared result.
    EXPECT_FATAL((void)zoda::CachedLoad<std::string>::complete(*app.asset_entry<TextAsset>("a").state(), "again"),
                 "internal error: entered unreachable code: a cached load completes only once");
  });
  EXPECT_EQ(g_loads, 1);
}

TEST_F(AssetCache, ARequestAfterRemovalStartsANewLoadEvenWhileTheOldOneRuns) {
  t.update([](App& app) {
    EXPECT_FALSE(app.asset_entry<TextAsset>("a").is_loaded());
    // Removed while its load is still pending. The next request finds no entry and calls load
    // again, which makes two loads in total.
    app.remove_asset<TextAsset>("a");
    EXPECT_EQ(app.find_asset<TextAsset>("a"), nullptr);
    (void)app.asset_entry<TextAsset>("a");
  });
  EXPECT_EQ(g_loads, 2);
  t.run_until_parked();
  t.update([](App& app) { EXPECT_EQ(app.cached_asset<TextAsset>("a"), "loaded a"); });
}

TEST_F(AssetCache, CachedAssetNeverStartsALoad) {
  t.update([](App& app) {
    EXPECT_EQ(app.cached_asset<TextAsset>("never asked"), std::nullopt);
    EXPECT_EQ(app.find_asset<TextAsset>("never asked"), nullptr);
    // Removing a source that has no entry does nothing.
    app.remove_asset<TextAsset>("never asked");
  });
  EXPECT_EQ(g_loads, 0);
}

TEST_F(AssetCache, SourcesWhoseHashesCollideLoadSeparately) {
  t.update([](App& app) {
    // Both sources hash to 42, so only a comparison of the sources themselves can keep the entries
    // apart.
    EXPECT_NE(&app.asset_entry<CollidingAsset>("x"), &app.asset_entry<CollidingAsset>("y"));
  });
  EXPECT_EQ(g_loads, 2);
  t.run_until_parked();
  t.update([](App& app) {
    EXPECT_EQ(app.cached_asset<CollidingAsset>("x"), "loaded x");
    EXPECT_EQ(app.cached_asset<CollidingAsset>("y"), "loaded y");
    // Removal must also compare sources: dropping "x" by hash alone could take "y" with it.
    app.remove_asset<CollidingAsset>("x");
    EXPECT_EQ(app.cached_asset<CollidingAsset>("y"), "loaded y");
    // Another asset type with the same source is another entry.
    EXPECT_EQ(app.cached_asset<TextAsset>("y"), std::nullopt);
  });
}

TEST_F(AssetCache, DropImageReachesTheWindowBeingUpdatedOnlyWhenPassed) {
  WindowHandle<Root> updated = open_root_window(t);
  WindowHandle<Root> other = open_root_window(t);
  // Two frames, so that each drop reaching a window adds two removed atlas keys.
  auto image = std::make_shared<const RenderImage>(RenderImage::Frames{zoda::ImageFrame{}, zoda::ImageFrame{}});
  auto removals = [&](const WindowHandle<Root>& window) { return t.platform_window(window).atlas().removed().size(); };
  (void)t.update([&](App& app) {
    return app.update_window(updated, [&](AnyView, Window& w, App& inner) {
      // Without the window argument the App cannot reach the window that is being updated: it
      // stays at 0 removals while the other one goes to 2.
      inner.drop_image(image, nullptr);
      EXPECT_EQ(removals(updated), 0u);
      EXPECT_EQ(removals(other), 2u);
      // Passing the window includes it this time, so it ends at 2. The other window is reached
      // again and ends at 4, as a repeated drop is not filtered out.
      inner.drop_image(image, &w);
    });
  });
  EXPECT_EQ(removals(updated), 2u);
  EXPECT_EQ(removals(other), 4u);
  std::vector<zoda::AtlasKey> keys = t.platform_window(updated).atlas().removed();
  // The second key is the image's id with frame index 1: each frame has a key of its own.
  EXPECT_EQ(std::get<ImageKey>(keys[1]), (ImageKey{image->id(), 1}));
}

// A text view's set of requested images, released as the script text view releases it.
struct DocumentImages {
  std::vector<std::string> sources;
};

TEST_F(AssetCache, ReleasingATextViewsImagesStartsNoLoad) {
  std::optional<Entity<DocumentImages>> images = t.update([](App& app) {
    return app.new_entity<DocumentImages>([](Context<DocumentImages>& cx) {
      // Detached because no one keeps the subscription; the callback has to stay registered until
      // the entity is released.
      cx.on_release([](DocumentImages& images, App& app) {
          for (const std::string& source : images.sources) {
            // Looked up, never created: an absent entry must not start a load.
            if (zoda::CachedLoad<std::string>* load = app.find_asset<TextAsset>(source))
              if (load->is_loaded()) app.drop_image(std::make_shared<const RenderImage>(RenderImage::Frames{zoda::ImageFrame{}}), nullptr);
            app.remove_asset<TextAsset>(source);
          }
        }).detach();
      // Only "a" is requested below. "b" has no entry at release time, and a lookup that created
      // one would raise the load count to 2.
      return DocumentImages{{"a", "b"}};
    });
  });
  t.update([](App& app) { (void)app.asset_entry<TextAsset>("a"); });
  EXPECT_EQ(g_loads, 1);
  // Drops the test's handle to the entity; the empty update that follows gives the app a turn in
  // which the release callback can run.
  images.reset();
  t.update([](App&) {});
  EXPECT_EQ(g_loads, 1);
  t.with_app([](App& app) { EXPECT_EQ(app.find_asset<TextAsset>("a"), nullptr); });
}

// Decodes a one-pixel image from text: the image path of the cache, end to end.
struct PixelAsset {
  using Source = std::string;
  using Output = zoda::Result<std::shared_ptr<const RenderImage>>;
  static uint64_t source_hash(const Source& source) { return hash_text(source); }
  static Async<Output> load(const Source& source, App&) {
    ++g_loads;
    return decode(source);
  }
  // Takes the text by value for the same reason as load_text: the coroutine must own what it
  // reads.
  static Async<Output> decode(std::string pnm) {
    co_return zoda::Image::from_bytes(zoda::ImageFormat::Pnm, std::vector<uint8_t>(pnm.begin(), pnm.end()))
        .to_image_data(zoda::SvgRenderer(std::make_shared<zoda::assets::EmptyAssetSource>()));
  }
};

TEST_F(AssetCache, ViewsThatWaitedAreNotifiedOnceAndShareTheImage) {
  // The bystander is observed like the others but never asks for the image, so it must not be
  // notified.
  Entity<Counter> first = make<Counter>(t), second = make<Counter>(t), bystander = make<Counter>(t);
  std::map<zoda::EntityId, int> notified;
  std::vector<Subscription> observers = t.update([&](App& app) {
    std::vector<Subscription> out;
    for (const Entity<Counter>& e : {first, second, bystander})
      out.push_back(app.observe(e, [&notified](Entity<Counter> e, App&) { ++notified[e.entity_id()]; }));
    // Handed out to a local of the test, so that the observers stay subscribed until its end.
    return out;
  });
  // A plain-text PPM: one by one pixel, maximum value 255, then red, green and blue.
  const std::string red = "P3 1 1 255\n255 0 0\n";
  t.update([&](App& app) {
    zoda::CachedLoad<PixelAsset::Output>& load = app.asset_entry<PixelAsset>(red);
    // Does two things while the load is pending: returns nothing and registers the entity as
    // waiting.
    EXPECT_FALSE(load.get_or_wait(first.entity_id()).has_value());
    EXPECT_FALSE(load.get_or_wait(second.entity_id()).has_value());
    EXPECT_FALSE(load.get_or_wait(first.entity_id()).has_value());  // asking twice waits once
  });
  EXPECT_TRUE(notified.empty());
  t.run_until_parked();
  // The first view asked twice and still counts 1; the bystander has no key in the map at all.
  EXPECT_EQ(notified, (std::map<zoda::EntityId, int>{{first.entity_id(), 1}, {second.entity_id(), 1}}));
  t.update([&](App& app) {
    std::optional<PixelAsset::Output> a = app.asset_entry<PixelAsset>(red).get_or_wait(first.entity_id());
    std::optional<PixelAsset::Output> b = app.cached_asset<PixelAsset>(red);
    // Checks both layers before they are unwrapped: the optional says that the load finished, the
    // Result inside it that decoding succeeded.
    ASSERT_TRUE(a && b && *a && *b);
    // Compares shared pointers, so equality means the same image object and not merely equal
    // pixels.
    EXPECT_EQ(a->value(), b->value());  // one decoded image, shared
    // Red 255 0 0 comes out as 0, 0, 255, 255: the decoded bytes are in blue, green, red, alpha
    // order.
    EXPECT_EQ(a->value()->frames()[0].pixels, (std::vector<uint8_t>{0, 0, 255, 255}));
  });
  EXPECT_EQ(g_loads, 1);
}

TEST_F(AssetCache, ARemovedEntryDropsItsResultAndNotifiesNobody) {
  Entity<Counter> view = make<Counter>(t);
  int notified = 0;
  Subscription observer = t.update([&](App& app) { return app.observe(view, [&notified](Entity<Counter>, App&) { ++notified; }); });
  t.update([&](App& app) {
    // The view is registered as waiting, then the entry is removed in the same update, before the
    // load can deliver its result.
    EXPECT_EQ(app.asset_entry<TextAsset>("gone").get_or_wait(view.entity_id()), std::nullopt);
    app.remove_asset<TextAsset>("gone");
  });
  t.run_until_parked();
  EXPECT_EQ(notified, 0);
  // The late result must not bring the entry back.
  t.with_app([](App& app) { EXPECT_EQ(app.find_asset<TextAsset>("gone"), nullptr); });
}

// Fails every load.
struct FailingAsset {
  using Source = std::string;
  using Output = zoda::Result<std::string>;
  static uint64_t source_hash(const Source&) { return 7; }
  static Async<Output> load(const Source& source, App&) { return fail(source); }
  static Async<Output> fail(std::string source) { co_return zoda::err(zoda::Errc::invalid_data, source); }
};

TEST_F(AssetCache, TheLoggerLogsAFailedLoadOnceAndPassesTheErrorOn) {
  AppLog log;
  // Has to follow the AppLog constructor, which sets a filter for "zoda::app" and would otherwise
  // replace this one. The AppLog destructor restores the default filter.
  support::log::set_filter(support::log::Filter::parse("zoda::asset_cache=error"));
  t.update([](App& app) {
    (void)app.asset_entry<zoda::AssetLogger<FailingAsset>>("broken.png");
    (void)app.asset_entry<zoda::AssetLogger<FailingAsset>>("broken.png");
  });
  t.run_until_parked();
  size_t lines = 0;
  for (const std::string& line : log.lines)
    lines += line.find("zoda::asset_cache: Failed to load asset: invalid data: broken.png") != std::string::npos;
  EXPECT_EQ(lines, 1u);
  t.update([](App& app) {
    // A failure is cached like any other output: the optional is filled and holds a Result with
    // the error.
    auto output = app.cached_asset<zoda::AssetLogger<FailingAsset>>("broken.png");
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, (zoda::Result<std::string>(zoda::err(zoda::Errc::invalid_data, "broken.png"))));
  });
}

TEST(Resource, DebugFormsAndHashes) {
  EXPECT_EQ(zoda::resource::debug_string(zoda::Resource::path("/tmp/a \"b\".png")), "Path(\"/tmp/a \\\"b\\\".png\")");
  EXPECT_EQ(zoda::resource::debug_string(zoda::Resource::uri("https://x/y.png")), "Uri(\"https://x/y.png\")");
  EXPECT_EQ(zoda::resource::debug_string(zoda::Resource::embedded("icons/a.svg")), "Embedded(\"icons/a.svg\")");
  // A SharedUri prints as a bare quoted string without a kind name, and the newline appears as a
  // backslash and an n.
  EXPECT_EQ(zoda::resource::debug_string(zoda::SharedUri{"a\nb"}), "\"a\\nb\"");
  // The kind goes into the hash along with the text, so the same text as a path and as an embedded
  // name gives different hashes.
  EXPECT_NE(zoda::Resource::path("a").hash(), zoda::Resource::embedded("a").hash());
  EXPECT_EQ(zoda::Resource::path("a").hash(), zoda::Resource::path("a").hash());
  EXPECT_EQ(zoda::Resource::path("a"), zoda::Resource::path("a"));
  EXPECT_NE(zoda::Resource::path("a"), zoda::Resource::uri("a"));
}

TEST(EmptyAssetSource, HasNothing) {
  zoda::assets::EmptyAssetSource source;
  // A missing asset is a successful result holding nullopt, not an error, which is why the result
  // is dereferenced first.
  EXPECT_EQ(*source.load("fonts/lilex/Lilex-Regular.ttf"), std::nullopt);
  EXPECT_TRUE(source.list("")->empty());
}

TEST(FxHasher, WordsAndBytes) {
  FxHasher empty;
  EXPECT_EQ(empty.finish(), 0u);
  FxHasher one;
  one.write_u64(1);
  // Writing the word 1 to a fresh hasher leaves the seed itself as the state, and finish rotates
  // it left by 26 bits.
  EXPECT_EQ(one.finish(), std::rotl(FxHasher::kSeed, 26));
  FxHasher a;
  // Nine bytes against the first eight of them: the byte left over after a full 64-bit word must
  // still change the hash.
  a.write_bytes("abcdefghi");
  FxHasher b;
  b.write_bytes("abcdefgh");
  EXPECT_NE(a.finish(), b.finish());
}

}  // namespace
}  // namespace zoda_app_test
