// The images of one script text view: the state kept per view and policy (which URLs it asked
// for), the asset that loads one of them under that policy's grants, and the image source the
// kit's text view asks for each URL. A view's images load once, are shared by every frame that
// draws it, and are dropped with its state, errors included: nothing is retried.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "kit/base/text/state.h"
#include "kit/shell/policy/policy.h"
#include "zoda/app/entity_map.h"
#include "zoda/async/async.h"
#include "zoda/base/rc.h"
#include "zoda/elements/image_cache.h"
#include "zoda/fwd.h"
#include "zoda/window/frame/element_id.h"

namespace rizi_vivuz::materialize::text_view {

struct DocumentImages {
  zoda::Rc<policy::Policy> policy;  // whose grants every fetch is checked against
  std::set<std::string> requested;  // every URL loaded through this state
};

// An image of a view's document: the view's state (weakly: a load keeps no view alive) and the URL.
struct DocumentImageKey {
  zoda::WeakEntity<DocumentImages> images;
  std::string url;
  friend bool operator==(const DocumentImageKey& a, const DocumentImageKey& b) {
    return a.images.entity_id() == b.images.entity_id() && a.url == b.url;
  }
};

// The asset of one document image: fetched and decoded on the background executor, raced
// against a 30 s timer on the application's clock ("TextView image request timed out").
struct DocumentImage {
  using Source = DocumentImageKey;
  using Output = zoda::element::img::ImageResult;
  static uint64_t source_hash(const Source& key);
  // Copies what the load needs (the grants, the HTTP client, the SVG renderer) now, on the UI thread.
  static zoda::Async<Output> load(const Source& key, zoda::App& app);
};

// The key of a view's image state: "{id}/shell-images/{policy address}", so another policy object
// (the application loaded again) gets a state of its own.
std::string document_images_key(const zoda::ElementId& id, const policy::Policy& policy);

// The view's image state kept in the window under its key, made on first use. When no frame asks
// for it any more, every image it loaded leaves the sprite atlases and the asset cache.
zoda::Entity<DocumentImages> use_document_images(const zoda::ElementId& id, const zoda::Rc<policy::Policy>& policy,
                                                 zoda::Window& window, zoda::App& app);

// The source the kit's text view asks for each URL: what it shows for `url` is nothing while the
// image loads (the view drawing it is redrawn when the load ends), then the image or why it failed.
dedo_rive::text::state::ImageSourceFn image_sources(zoda::Entity<DocumentImages> images);

// The source of a picture a script names by URL outside a text view (`image()`, an avatar's
// picture): loaded as a text view's images are, under `policy`'s grants, by the state kept under
// `id`; without a policy it fails with the grant refusal and asks nothing.
zoda::element::img::ImageSource granted_image(zoda::ElementId id, std::optional<zoda::Rc<policy::Policy>> policy,
                                              std::string url);

}  // namespace rizi_vivuz::materialize::text_view
