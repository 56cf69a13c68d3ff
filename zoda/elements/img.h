// `Img`: an element that shows one raster or SVG image, with the full interactivity of a div.
// The image comes from an `ImageSource` (an embedded asset, a file, a URL, decoded or encoded
// image values, or a custom loader) and loads in the background through the asset cache; while
// it loads the element can show a loading element (after 200 ms), when loading fails a fallback
// element. Animated GIF and WebP images play while the window is active and motion is not
// reduced. Unless its style says otherwise the element takes the image's natural size.
//
//   img("https://example.com/a.png").object_fit(ObjectFit::Cover).id("avatar")
//   img(ImageSource::file("/tmp/shot.png")).with_fallback([] { return into_any(div()); })
//
// UI thread only (the loads run in the background).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "zoda/assets/assets.h"
#include "zoda/assets/resource.h"
#include "zoda/async/async.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/image_cache.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/image/image.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"

namespace zoda::element::img {

using inspector::InspectorElementId;
using interactivity::Interactivity;
using layout_engine::LayoutId;

// Whether the whole text is an absolute URL under the WHATWG URL Standard: a scheme (a letter,
// then letters, digits, "+", "-" or "."), a colon and the rest; special schemes need a host.
bool is_absolute_url(std::string_view text);

class ImageSource {
 public:
  using Loader = Callback<std::optional<ImageResult>(Window&, App&)>;
  struct Custom {
    Rc<Loader> load;
  };
  using Kind = std::variant<Resource, std::shared_ptr<const RenderImage>, std::shared_ptr<const Image>, Custom>;

  // Text is a URL when it parses as an absolute URL, else a path in the application's assets
  // (so is an absolute file path given as text). A file on disk is `file`.
  ImageSource(std::string_view text);  // NOLINT: text converts, as the element's callers expect
  ImageSource(const char* text) : ImageSource(std::string_view(text)) {}  // NOLINT
  ImageSource(const std::string& text) : ImageSource(std::string_view(text)) {}  // NOLINT
  ImageSource(const SharedString& text) : ImageSource(text.view()) {}  // NOLINT
  ImageSource(Resource resource) : kind_(std::move(resource)) {}  // NOLINT
  ImageSource(std::shared_ptr<const RenderImage> image) : kind_(std::move(image)) {}  // NOLINT
  ImageSource(std::shared_ptr<const Image> image) : kind_(std::move(image)) {}  // NOLINT
  static ImageSource file(std::string_view path) { return ImageSource(Resource::path(path)); }
  static ImageSource custom(Loader loader) { return ImageSource(Custom{make_rc<Loader>(std::move(loader))}); }

  const Kind& kind() const { return kind_; }

  // Nothing while the image is not ready (the view being drawn is notified when it is), else
  // the image or why it failed.
  std::optional<ImageResult> use_data(const AnyImageCache* cache, Window& window, App& app) const;

 private:
  explicit ImageSource(Custom custom) : kind_(std::move(custom)) {}
  Kind kind_;
};

// The asset that loads a resource: read a file or an embedded asset, or fetch a URL over http or
// https, then decode by the bytes' signature (anything else is tried as SVG).
struct ImageAssetLoader {
  using Source = Resource;
  using Output = ImageResult;
  static uint64_t source_hash(const Source& resource) { return resource.hash(); }
  static Async<Output> load(const Source& resource, App& app);
};

// Encoded image bytes held in memory, compared by content id and format.
struct ImageBytes {
  std::shared_ptr<const Image> image;
  friend bool operator==(const ImageBytes& a, const ImageBytes& b) {
    return a.image->id == b.image->id && a.image->format == b.image->format;
  }
};

// The asset that decodes an `Image` value.
struct ImageDecoder {
  using Source = ImageBytes;
  using Output = ImageResult;
  static uint64_t source_hash(const Source& source) { return source.image->id; }
  static Async<Output> load(const Source& source, App& app);
};

// Limits of fetching images over HTTP.
inline constexpr uint32_t kMaxImageRedirects = 10;
inline constexpr uint32_t kImageFetchTimeoutMs = 30000;
inline constexpr size_t kMaxImageResponseBytes = size_t(64) << 20;
// How long an image may load before the loading element shows.
inline constexpr Duration kLoadingElementDelay = Duration::milliseconds(200);

// The wake-up an element starts when its image is not ready: once the loading delay has passed
// it notifies the view being rendered now, through this window, so that the view can show its
// loading element; nothing when the window is gone by then.
Task<void> wake_after_loading_delay(Window& window, App& app);

using ElementFactory = Callback<AnyElement()>;

struct ImageStyle {
  bool grayscale = false;
  ObjectFit object_fit = ObjectFit::Contain;
  std::optional<ElementFactory> loading;
  std::optional<ElementFactory> fallback;
};

// Kept under the element's id from frame to frame.
struct ImgState {
  size_t frame_index = 0;
  std::optional<Instant> last_frame_time;  // when the shown frame's time began
  // When the image was first found not ready, and the task that redraws 200 ms later.
  std::optional<std::pair<Instant, Task<void>>> started_loading;
};

struct ImgLayoutState {
  size_t frame_index = 0;
  std::optional<AnyElement> replacement;  // the loading or fallback element
};

class Img : public ElementDefaults, public Styled<Img>, public InteractiveElement<Img> {
 public:
  using RequestLayoutState = ImgLayoutState;
  using PrepaintState = std::optional<Hitbox>;

  Img(ImageSource source, std::source_location location)
      : interactivity_(std::make_unique<Interactivity>(location)), source_(std::move(source)) {}
  Img(Img&&) noexcept = default;
  Img& operator=(Img&&) noexcept = default;

  Interactivity& interactivity() { return *interactivity_; }
  StyleRefinement& style() { return interactivity_->base_style_for_update(); }

  Img&& grayscale(bool grayscale = true) && {
    style_.grayscale = grayscale;
    return std::move(*this);
  }
  Img&& object_fit(ObjectFit fit) && {
    style_.object_fit = fit;
    return std::move(*this);
  }
  // Shown in place of the image while it loads, once 200 ms have passed (with an id only).
  Img&& with_loading(ElementFactory loading) && {
    style_.loading = std::move(loading);
    return std::move(*this);
  }
  // Shown in place of the image when it failed to load.
  Img&& with_fallback(ElementFactory fallback) && {
    style_.fallback = std::move(fallback);
    return std::move(*this);
  }
  Img&& image_cache(AnyImageCache cache) && {
    image_cache_ = std::move(cache);
    return std::move(*this);
  }

  using InteractiveElement<Img>::id;
  std::optional<ElementId> id() const { return interactivity_->element_id; }
  std::optional<std::source_location> build_location() const { return interactivity_->source_location; }
  void write_a11y_info(drawable::A11yNode& node) const { interactivity_->write_a11y_info(node); }

  std::pair<LayoutId, ImgLayoutState> request_layout(const GlobalElementId* global_id,
                                                     const InspectorElementId* inspector_id, Window& window, App& app);
  std::optional<Hitbox> prepaint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                 Bounds<Pixels> bounds, ImgLayoutState& layout, Window& window, App& app);
  void paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id, Bounds<Pixels> bounds,
             ImgLayoutState& layout, std::optional<Hitbox>& hitbox, Window& window, App& app);

 private:
  std::optional<AnyImageCache> image_cache_in(const Window& window) const;
  void image_step(style::Style& style, ImgState* state, ImgLayoutState& layout, Window& window, App& app);

  // Held apart, as the record is large and the element moves several times while a view builds it.
  std::unique_ptr<Interactivity> interactivity_;
  ImageSource source_;
  ImageStyle style_;
  std::optional<AnyImageCache> image_cache_;
};

inline Img img(ImageSource source, std::source_location location = std::source_location::current()) {
  return Img(std::move(source), location);
}

}  // namespace zoda::element::img

namespace zoda::element {
using img::ImageCacheError;
using img::ImageSource;
using img::Img;
}  // namespace zoda::element

namespace zoda {
using element::img::ImageCacheError;
using element::img::ImageSource;
using element::img::img;
using element::img::Img;
}  // namespace zoda
