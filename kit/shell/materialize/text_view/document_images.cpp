/*
 * Loads the images a view asks for and ties their lifetime to a state kept in the window. An image
 * source records the URL in that state and asks the asset cache for it, which runs
 * DocumentImage::load on a miss. The load races a background fetch and decode against a timer, and
 * the first to finish supplies the output. When the state is released, its recorded URLs are used
 * to find and drop everything it loaded.
 */
#include "kit/shell/materialize/text_view/document_images.h"

#include <fmt/core.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "kit/base/text/shared_fn.h"
#include "kit/shell/materialize/text_view/image_decode.h"
#include "kit/shell/materialize/text_view/image_fetch.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/elements/img.h"
#include "zoda/async/executor.h"
#include "zoda/async/oneshot.h"
#include "zoda/async/task.h"
#include "zoda/image/svg_renderer.h"
#include "zoda/platform/http_client.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/frame/use_asset.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize::text_view {

namespace {

using Output = DocumentImage::Output;
using zoda::element::img::ImageCacheError;

Output failed(std::string message) { return std::unexpected(ImageCacheError::other(std::move(message))); }

// Whichever of the fetch and the timer ends first decides the load; the other one's answer is
// dropped.
struct Race {
  std::mutex lock;
  // Present until the race is decided; an empty sender means an answer has already been given.
  std::optional<zoda::oneshot::Sender<Output>> sender;

  void decide(Output output) {
    std::optional<zoda::oneshot::Sender<Output>> first;
    {
      std::lock_guard hold(lock);
      // Taking the sender out under the lock makes the first caller the only one that can send; a
      // later caller finds it empty and its output is discarded. The send itself happens after the
      // lock is released, so code woken by it never runs while the lock is held.
      first = std::exchange(sender, std::nullopt);
    }
    if (first) std::move(*first).send(std::move(output));
  }
};

// Parameters are taken by value because the coroutine outlives the call that starts it. The shared
// pointer in its frame keeps the client alive, since fetch_image holds only a reference to it.
zoda::Async<void> fetch_and_decode(std::shared_ptr<Race> race, std::optional<capability::Capabilities> capabilities,
                                   std::shared_ptr<zoda::HttpClient> client, zoda::SvgRenderer renderer,
                                   std::string url, std::chrono::steady_clock::time_point deadline) {
  ImageResult body = co_await fetch_image(std::move(capabilities), *client, std::move(url), deadline);
  if (!body) co_return race->decide(failed(std::move(body.error())));
  const auto* bytes = reinterpret_cast<const uint8_t*>(body->data());
  // The span only views `body`, which stays in this frame until the decode has returned.
  DecodedImage decoded = decode_image(std::span<const uint8_t>(bytes, body->size()), &renderer);
  if (!decoded) co_return race->decide(failed(std::move(decoded.error())));
  race->decide(Output(std::move(*decoded)));
}

zoda::Async<void> time_out(std::shared_ptr<Race> race, zoda::Task<void> timer) {
  co_await std::move(timer);
  race->decide(failed(std::string(IMAGE_TIMED_OUT)));
}

// Awaits the first answer; the tasks go with this frame, which cancels the one still running (a
// fetch in the middle of a request finishes that request first and is then dropped).
zoda::Async<Output> first_of(zoda::Task<void> fetch, zoda::Task<void> timeout, zoda::oneshot::Receiver<Output> decided) {
  // Gives nothing when the sender was destroyed without sending, which is why the output is
  // optional here.
  std::optional<Output> output = co_await decided;
  (void)fetch;
  (void)timeout;
  if (!output) co_return failed(std::string(IMAGE_TIMED_OUT));  // both went without answering
  co_return std::move(*output);
}

// `requested` serves as the index of what to clean up: a key is rebuilt for each URL and looked up
// in the cache. This works while the state is being released because keys compare by entity id and
// URL and never need to upgrade the weak handle.
void release_images(const zoda::WeakEntity<DocumentImages>& self, DocumentImages& images, zoda::App& app) {
  for (const std::string& url : images.requested) {
    const DocumentImageKey key{self, url};
    // Only a successful output holds an image to drop. A failed or absent one just loses its cache
    // entry below.
    if (std::optional<Output> loaded = app.cached_asset<DocumentImage>(key); loaded && *loaded)
      app.drop_image(**loaded, nullptr);
    app.remove_asset<DocumentImage>(key);
  }
  images.requested.clear();
}

}  // namespace

// Hashes the same two things that operator== compares, so equal keys hash alike. Change one and
// the other must follow.
uint64_t DocumentImage::source_hash(const Source& key) {
  zoda::FxHasher hasher;
  hasher.write_u64(key.images.entity_id().as_u64());
  hasher.write_bytes(key.url);
  return hasher.finish();
}

// This is a plain function that returns a coroutine, not a coroutine itself, so its body runs at
// once on the caller's thread. The tasks receive copies, and `key` and `app` are not needed after
// it returns.
zoda::Async<Output> DocumentImage::load(const Source& key, zoda::App& app) {
  std::optional<capability::Capabilities> capabilities;
  // If the state is already gone, the capabilities stay empty and fetch_image answers with the
  // grant refusal without sending a request.
  if (std::optional<zoda::Entity<DocumentImages>> images = key.images.upgrade())
    capabilities = images->read(app).policy->capabilities();
  const zoda::BackgroundExecutor& background = app.background_executor();
  auto [sender, receiver] = zoda::oneshot::channel<Output>();
  auto race = std::make_shared<Race>();
  // The sender has to be in place before either task is spawned, or an early answer would find the
  // race empty and be lost.
  race->sender.emplace(std::move(sender));
  // The deadline and the timer cover the same span. The deadline limits each request inside the
  // fetch, while the timer also covers the decode.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IMAGE_LOAD_MS);
  zoda::Task<void> timeout =
      background.spawn(time_out(race, background.timer(zoda::Duration::milliseconds(IMAGE_LOAD_MS))));
  zoda::Task<void> fetch = background.spawn(
      fetch_and_decode(race, std::move(capabilities), app.http_client(), app.svg_renderer(), key.url, deadline));
  return first_of(std::move(fetch), std::move(timeout), std::move(receiver));
}

std::string document_images_key(const zoda::ElementId& id, const policy::Policy& policy) {
  // The state holds a counted reference to its policy, so the address in the key cannot be reused
  // by another policy while that state lives.
  return fmt::format("{}/shell-images/{}", id.to_string(), static_cast<const void*>(&policy));
}

zoda::Entity<DocumentImages> use_document_images(const zoda::ElementId& id, const zoda::Rc<policy::Policy>& policy,
                                                 zoda::Window& window, zoda::App& app) {
  return window.use_keyed_state<DocumentImages>(
      zoda::ElementId(document_images_key(id, *policy)), app,
      [&policy](zoda::Window&, zoda::Context<DocumentImages>& cx) {
        // The callback holds the state weakly; a strong handle would keep the state alive and the
        // release would never come. Detaching leaves the callback registered after this temporary
        // subscription is gone.
        cx.on_release([self = cx.weak_entity()](DocumentImages& images, zoda::App& app) {
            release_images(self, images, app);
          }).detach();
        return DocumentImages{policy, {}};
      });
}

namespace {

// The view's image at `url`, loaded once and kept in the asset cache while the state lives.
std::optional<Output> use_image(const zoda::Entity<DocumentImages>& images, const std::string& url,
                                zoda::Window& window, zoda::App& app) {
  // Recorded before the load starts, so that release_images can find the entry whatever the load's
  // outcome. Repeating it on later frames changes nothing, as the set ignores duplicates.
  images.update(app, [&](DocumentImages& state, zoda::Context<DocumentImages>&) { state.requested.insert(url); });
  return window.use_asset<DocumentImage>(DocumentImageKey{images.downgrade(), url}, app);
}

}  // namespace

dedo_rive::text::state::ImageSourceFn image_sources(zoda::Entity<DocumentImages> images) {
  using Signature = zoda::element::img::ImageSource(std::string_view);
  // The URL arrives as a view but the inner function runs later, so it keeps its own string. It
  // also holds the state strongly, so the state lives at least as long as the source.
  return dedo_rive::text::make_shared_fn<Signature>([images = std::move(images)](std::string_view url) {
    return zoda::element::img::ImageSource::custom(
        [images, url = std::string(url)](zoda::Window& window, zoda::App& app) -> std::optional<Output> {
          return use_image(images, url, window, app);
        });
  });
}

zoda::element::img::ImageSource granted_image(zoda::ElementId id, std::optional<zoda::Rc<policy::Policy>> policy,
                                              std::string url) {
  return zoda::element::img::ImageSource::custom(
      [id = std::move(id), policy = std::move(policy), url = std::move(url)](zoda::Window& window,
                                                                           zoda::App& app) -> std::optional<Output> {
        // The policy is tested when the picture is drawn, so a missing one shows up as a failed
        // image and not as an error from granted_image.
        if (!policy) return failed(std::string(IMAGE_GRANT_REFUSED));
        return use_image(use_document_images(id, *policy, window, app), url, window, app);
      });
}

}  // namespace rizi_vivuz::materialize::text_view
