/*
 * Turns an image source into decoded frames and draws them as an element. Text is sorted into URLs
 * and embedded names, coroutines get the bytes and decode them, and errors travel as values up to
 * the element. During layout `image_step` asks the source for its result and settles the size, the
 * animation frame or a replacement element. Prepaint and paint follow that decision through
 * `ImgLayoutState`, while `ImgState` carries the animation and loading clocks from one frame to
 * the next. Paint asks the source a second time instead of keeping the image from layout.
 */
#include "zoda/elements/img.h"

#include "zoda/elements/image_loader.h"

#include <algorithm>
#include <span>
#include <vector>

#include "support/log.h"
#include "support/text.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/base/file.h"
#include "zoda/image/svg_renderer.h"
#include "zoda/platform/http_client.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/frame/use_asset.h"
#include "zoda/window/window.h"

namespace zoda::element::img {

namespace {

constexpr const char* kImgLogTarget = "zoda::elements::img";

// Digits and the three signs are allowed after the first character only; `url_scheme` checks
// separately that the text starts with a letter.
bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Changes ASCII letters alone, so the result does not depend on the locale and other bytes pass
// unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The scheme of an absolute URL, lower-cased; nothing when the text has none.
std::optional<std::string> url_scheme(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  char first = text[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return std::nullopt;
  // Any other character before the first colon rules a scheme out: in "icons/a:b" the slash does,
  // so the text is taken as a name and not as a URL.
  if (!std::all_of(text.begin(), text.begin() + colon, is_scheme_char)) return std::nullopt;
  return lower(text.substr(0, colon));
}

}  // namespace

// Decides whether a text source is fetched or looked up among the embedded assets. It is a check
// of form and not a full URL parser: path, query and port are not examined.
bool is_absolute_url(std::string_view text) {
  std::optional<std::string> scheme = url_scheme(text);
  if (!scheme) return false;
  // Special schemes other than file need a host after the slashes.
  static constexpr std::string_view kNeedHost[] = {"http", "https", "ws", "wss", "ftp"};
  // For other schemes the scheme alone is enough, so "data:" text counts as absolute here,
  // although `fetch_image` later refuses everything except http and https.
  if (std::find(std::begin(kNeedHost), std::end(kNeedHost), *scheme) == std::end(kNeedHost)) return true;
  std::string_view rest = text.substr(scheme->size() + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  // When no delimiter follows, the position is npos and the whole rest is the authority.
  size_t host_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, host_end);
  // Cuts at the last '@', so user information that itself contains one is dropped entirely.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // Drops the port, so "host:80" is checked as "host". A bracketed IPv6 address is left whole,
  // because its own colons would be mistaken for a port separator.
  if (size_t port = authority.rfind(':'); port != std::string_view::npos && authority.find(']') == std::string_view::npos)
    authority = authority.substr(0, port);
  // Also catches text with a port but no host, where ":80" has just been cut down to nothing.
  if (authority.empty()) return false;
  return std::none_of(authority.begin(), authority.end(),
                      [](char c) { return c == ' ' || c == '<' || c == '>' || c == '^' || c == '|' || c == '%'; });
}

// ---- errors

ImageCacheError ImageCacheError::bad_status(SharedUri uri, uint16_t status, std::string body) {
  // The body is stored twice so that `message()` works for this kind as for the others, without
  // looking at the status record.
  Payload payload{body, BadStatusInfo{std::move(uri), status, body}};
  return ImageCacheError(Kind::BadStatus, std::make_shared<const Payload>(std::move(payload)));
}

ImageCacheError ImageCacheError::from(const Error& error) {
  switch (error.code()) {
    case Errc::svg_parse:
    // An SVG with an unusable size is reported like one that does not parse.
    case Errc::svg_invalid_size: return {Kind::SvgParse, error.to_string()};
    case Errc::io: return {Kind::Io, error.to_string()};
    default: return {Kind::Other, error.to_string()};
  }
}

std::string ImageCacheError::to_string() const {
  switch (kind_) {
    case Kind::Other: return "Other(" + message() + ")";
    case Kind::Io: return "Io(" + message() + ")";
    case Kind::BadStatus:
      // The status record can be dereferenced unchecked, since `bad_status` is the one factory
      // that makes this kind and it fills the record.
      return "BadStatus { uri: " + resource::debug_string(payload_->status->uri) +
             ", status: " + std::to_string(payload_->status->status) +
             ", body: " + resource::debug_string(payload_->status->body) + " }";
    case Kind::Asset: return "Asset(" + resource::debug_string(message()) + ")";
    case Kind::Image: return "Image(" + message() + ")";
    case Kind::SvgParse: return "SvgParse(" + message() + ")";
  }
  // Reached only by a value outside the enumeration; it gives the function a result on every path.
  return message();
}

// ---- loading

std::string first_body_line(std::string_view body) {
  // A body without a line feed is taken whole. "Not found \r\nmore" becomes "Not found \r" here,
  // loses the carriage return next and the trailing space in the loop, leaving "Not found".
  // Cutting before the UTF-8 repair splits no character, as a line feed byte is never part of a
  // longer sequence.
  std::string_view line = body.substr(0, body.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string text = support::text::from_utf8_lossy(line);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n' ||
                           text.back() == '\f' || text.back() == '\v'))
    text.pop_back();
  return text;
}

std::expected<std::vector<uint8_t>, ImageCacheError> image_bytes_from_response(const SharedUri& uri,
                                                                              http_client::HttpResult response) {
  if (!response)
    return std::unexpected(
        ImageCacheError::other("loading image asset from " + resource::debug_string(uri) + ": " + response.error()));
  // Tested before the status, so an oversized error page is reported as `Io` and not as
  // `BadStatus`.
  if (response->body_too_large) return std::unexpected(ImageCacheError::io("image response too large"));
  if (response->status < 200 || response->status > 299)
    return std::unexpected(ImageCacheError::bad_status(uri, response->status, first_body_line(response->body)));
  return std::vector<uint8_t>(response->body.begin(), response->body.end());
}

namespace {

using Bytes = std::expected<std::vector<uint8_t>, ImageCacheError>;

// The parameters are taken by value because the coroutine can outlive its caller: `uri` is needed
// again after the request, and `client` has to stay alive while the request is pending.
Async<Bytes> fetch_image(SharedUri uri, std::shared_ptr<http_client::HttpClient> client) {
  std::optional<std::string> scheme = url_scheme(uri.text.view());
  // Refuses other schemes before the client is involved; `is_absolute_url` lets them through.
  if (!scheme || (*scheme != "http" && *scheme != "https"))
    co_return std::unexpected(ImageCacheError::other("loading image asset from " + resource::debug_string(uri) +
                                                     ": only http and https URLs are fetched"));
  http_client::HttpRequest request{"GET", std::string(uri.text.view()), {}, {}};
  request.max_redirects = kMaxImageRedirects;
  request.timeout_ms = kImageFetchTimeoutMs;
  request.max_body_bytes = kMaxImageResponseBytes;
  http_client::HttpResult response = co_await client->send(std::move(request));
  co_return image_bytes_from_response(uri, std::move(response));
}

// Wraps decoded frames at a scale of 1, the same scale the SVG branch of `decode_image` renders
// with.
ImageResult shared(RenderImage::Frames frames) {
  return std::make_shared<const RenderImage>(std::move(frames), 1.0f);
}

RenderImage::Frames as_frames(std::vector<ImageFrame> frames) {
  RenderImage::Frames out;
  for (ImageFrame& frame : frames) out.push_back(std::move(frame));
  return out;
}

}  // namespace

ImageResult decode_image(std::span<const uint8_t> bytes, const std::string& debug_source,
                         const svg_renderer::SvgRenderer& renderer) {
  std::optional<ImageFormat> format = image::guess_format(bytes);
  // SVG has no fixed signature to rely on, so unrecognised bytes go to the renderer too, and plain
  // garbage therefore ends as an error of the SVG renderer.
  if (!format || *format == ImageFormat::Svg) {
    Result<std::shared_ptr<const RenderImage>> svg = renderer.render_single_frame(bytes, 1.0f);
    if (!svg) return std::unexpected(ImageCacheError::from(svg.error()));
    return *svg;
  }
  if (*format == ImageFormat::Gif) {
    // A frame that fails is logged through the callback and left out, so a partly damaged
    // animation can still play. Only when no frame survives is the whole image an error.
    Result<std::vector<ImageFrame>> frames = image::decode_gif(bytes, [&](std::string_view error) {
      MIRVO_DEBUG(kImgLogTarget, "Skipping GIF frame in {} due to decode error: {}", debug_source, error);
    });
    if (!frames) {
      if (frames.error().code() == Errc::gif_all_frames_failed)
        return std::unexpected(
            ImageCacheError::other("GIF could not be decoded: all frames failed (" + debug_source + ")"));
      return std::unexpected(ImageCacheError::image(frames.error().to_string()));
    }
    return shared(as_frames(std::move(*frames)));
  }
  // A WebP without animation falls through to the static decoder below.
  if (*format == ImageFormat::Webp && image::is_animated_webp(bytes)) {
    Result<std::vector<ImageFrame>> frames = image::decode_webp_frames(bytes);
    if (!frames)
      return std::unexpected(frames.error().code() == Errc::image_decoder_open
                                 ? ImageCacheError::image(frames.error().to_string())
                                 : ImageCacheError::other(frames.error().to_string()));
    // Decoding can succeed and still yield no frames, which is turned into an error here so that
    // no empty animation is handed on.
    if (frames->empty())
      return std::unexpected(
          ImageCacheError::other("WebP could not be decoded: all frames failed (" + debug_source + ")"));
    return shared(as_frames(std::move(*frames)));
  }
  Result<std::vector<ImageFrame>> frames = image::decode_static_image(bytes, *format);
  if (!frames) return std::unexpected(ImageCacheError::other(frames.error().to_string()));
  return shared(as_frames(std::move(*frames)));
}

namespace {

// Gets the bytes according to the kind of resource, then decodes them in the same coroutine. It
// works from handles passed by value and never touches the application, which lets it run apart
// from the UI thread.
Async<ImageResult> load_resource(Resource resource, std::shared_ptr<http_client::HttpClient> client,
                                 std::shared_ptr<assets::AssetSource> source, svg_renderer::SvgRenderer renderer) {
  // Placeholder that each branch below overwrites.
  Bytes bytes = std::unexpected(ImageCacheError::other("no bytes"));
  if (const auto* path = std::get_if<Resource::Path>(&resource.kind())) {
    Result<std::vector<uint8_t>> read = read_file_bytes(std::string(path->path.view()));
    if (read)
      bytes = std::move(*read);
    else
      bytes = std::unexpected(ImageCacheError::io(read.error().to_string()));
  } else if (const auto* embedded = std::get_if<Resource::Embedded>(&resource.kind())) {
    Result<std::optional<std::vector<uint8_t>>> found = source->load(std::string(embedded->name.view()));
    // The outer test is for a failing asset source, the inner one for a name the source does not
    // have. Both end in the same `Asset` error.
    if (found && *found)
      bytes = std::move(**found);
    else
      bytes = std::unexpected(
          ImageCacheError::asset("Embedded resource not found: " + std::string(embedded->name.view())));
  } else {
    const auto& uri = std::get<Resource::Uri>(resource.kind());
    // The one branch that suspends; file and embedded reads finish before the coroutine goes on.
    bytes = co_await fetch_image(uri.uri, client);
  }
  if (!bytes) co_return std::unexpected(bytes.error());
  co_return decode_image(*bytes, resource::debug_string(resource), renderer);
}

// Holds its own reference to the image, so the encoded data outlives the decode even if the
// element is gone by then.
Async<ImageResult> decode_image_value(std::shared_ptr<const Image> image, svg_renderer::SvgRenderer renderer) {
  Result<std::shared_ptr<const RenderImage>> decoded = image->to_image_data(std::move(renderer));
  if (!decoded) co_return std::unexpected(ImageCacheError::other(decoded.error().to_string()));
  co_return *decoded;
}

}  // namespace

// Not a coroutine itself: everything needed from `app` is read here, during the call, and no
// reference to it enters the background work.
Async<ImageResult> ImageAssetLoader::load(const Source& resource, App& app) {
  return load_resource(resource, app.http_client(), app.asset_source(), app.svg_renderer());
}

Async<ImageResult> ImageDecoder::load(const Source& source, App& app) {
  return decode_image_value(source.image, app.svg_renderer());
}

// ---- sources

ImageSource::ImageSource(std::string_view text)
    : kind_(is_absolute_url(text) ? Resource::uri(SharedString(text)) : Resource::embedded(SharedString(text))) {}

// An empty answer means not ready yet, while an error inside the result means the load has failed;
// callers must keep the two apart. `cache` matters for resources alone, as the other kinds ignore
// it.
std::optional<ImageResult> ImageSource::use_data(const AnyImageCache* cache, Window& window, App& app) const {
  return std::visit(
      [&](const auto& kind) -> std::optional<ImageResult> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Resource>) {
          if (cache) return (*cache->load)(kind, window, app);
          return window.use_asset<AssetLogger<ImageAssetLoader>>(kind, app);
        } else if constexpr (std::is_same_v<K, std::shared_ptr<const RenderImage>>) {
          // Already decoded, so it is ready on the first request.
          return ImageResult(kind);
        } else if constexpr (std::is_same_v<K, std::shared_ptr<const Image>>) {
          return window.use_asset<AssetLogger<ImageDecoder>>(ImageBytes{kind}, app);
        } else {
          return (*kind.load)(window, app);
        }
      },
      kind_);
}

// ---- the element

Task<void> wake_after_loading_delay(Window& window, App& app) {
  // Without this wake-up a slow load might see no further layout after the delay, and the loading
  // element would not appear. The view is captured now, while it is the current one, and notified
  // once the timer ends. The captures live in the closure and not in the coroutine's frame, so the
  // closure has to outlive the wait.
  Task<void> wait = app.background_executor().timer(kLoadingElementDelay);
  return window.spawn(app, [wait = std::move(wait), view = window.current_view()](
                               app::AsyncWindowContext cx) mutable -> Async<void> {
    co_await std::move(wait);
    // A window closed meanwhile, or an application quitting, ends the task without effect.
    (void)cx.update_window([&](Window&, App& inner) { inner.notify(view); });
  });
}

namespace {

// 2 rems at a rem size of 16 give 32. Kinds other than rems return their bare value, which is a
// pixel length only for `Pixels`, so callers test `is_absolute` first.
float length_in_pixels(const Length& length, Pixels rem_size) {
  return length.kind == Length::Kind::Rems ? length.value * rem_size.value : length.value;
}

bool is_absolute(const Length& length) { return length.kind == Length::Kind::Pixels || length.kind == Length::Kind::Rems; }

}  // namespace

// The element's own image cache, else the nearest ancestor's. A copy: the load it answers may
// draw, and so change the window's stack.
std::optional<AnyImageCache> Img::image_cache_in(const Window& window) const {
  if (image_cache_) return image_cache_;
  if (const AnyImageCache* inherited = window.image_cache()) return *inherited;
  return std::nullopt;
}

// Runs inside the layout callback and has three outcomes. A finished image picks the frame and
// completes the size in `style`, a failed one puts the fallback in `layout.replacement`, and a
// pending one starts or checks the loading clock. `state` is null when the element keeps nothing
// between frames; such an image stays on its first frame and shows no loading element.
void Img::image_step(style::Style& style, ImgState* state, ImgLayoutState& layout, Window& window, App& app) {
  std::optional<AnyImageCache> cache = image_cache_in(window);
  std::optional<ImageResult> data = source_.use_data(cache ? &*cache : nullptr, window, app);
  if (data && *data) {
    const std::shared_ptr<const RenderImage>& image = **data;
    const size_t n = image->frame_count();
    // A single frame, an inactive window or reduced motion holds the picture still.
    const bool playing = n >= 2 && window.is_window_active() && !app.reduce_motion();
    if (state) {
      // The source may have changed since the last frame: a kept index of 7 on a three-frame image
      // becomes 2. The test for zero keeps `n - 1` from wrapping around.
      state->frame_index = n == 0 ? 0 : std::min(state->frame_index, n - 1);
      if (playing) {
        Instant now = app.background_executor().now();
        // The first playing layout starts the clock without advancing.
        if (!state->last_frame_time) {
          state->last_frame_time = now;
        } else {
          Duration elapsed = now - *state->last_frame_time;
          Duration delay = Duration::nanoseconds(int64_t(image->delay(state->frame_index).milliseconds() * 1e6));
          // With a delay of 100 ms and 130 ms elapsed, the next frame is shown and the clock set
          // 30 ms back, so the one after it is due in 70 ms. One call advances by one frame at
          // most, however late it comes.
          if (elapsed >= delay) {
            state->frame_index = (state->frame_index + 1) % n;
            state->last_frame_time = now - (elapsed - delay);  // lateness carries over
          }
        }
      } else {
        // Forgetting the time while paused gives the current frame its full delay on resuming,
        // instead of counting the pause as elapsed.
        state->last_frame_time.reset();
      }
      // Ends the loading phase, so a later pending load is timed from its own start.
      state->started_loading.reset();
      layout.frame_index = state->frame_index;
    }

    const Size<Pixels> natural = image->render_size(layout.frame_index);
    const float w = natural.width.value, h = natural.height.value;
    // A ratio set by the style wins, and an empty image sets none, which also avoids dividing by
    // zero.
    if (!style.aspect_ratio && w > 0 && h > 0) style.aspect_ratio = w / h;
    Length& width = style.size.width;
    Length& height = style.size.height;
    const Pixels rem = window.rem_size();
    // Fills in only the sides left automatic. For a natural size of 200 by 100, a height of 50
    // gives a width of 100, a width of 300 gives a height of 150, and with both automatic the
    // natural size is used. A fractional side has no pixel value yet, so the other side falls back
    // to its natural length.
    if (width.is_auto() && is_absolute(height)) {
      width = px(h > 0 ? w * length_in_pixels(height, rem) / h : 0);
    } else if (width.is_auto()) {
      width = px(w);
      if (height.is_auto()) height = px(h);  // h x width / w, the width being w
    } else if (is_absolute(width) && height.is_auto()) {
      height = px(w > 0 ? h * length_in_pixels(width, rem) / w : 0);
    } else if (height.is_auto()) {
      height = px(h);  // a fractional width
    }
    // Keeps the animation going: each playing layout asks for the next one, and a still image asks
    // for none.
    if (state && interactivity_->element_id && playing) window.request_animation_frame();
    return;
  }

  if (data) {  // failed
    // Without a fallback the replacement stays empty and paint leaves the content blank.
    if (style_.fallback) layout.replacement = (*style_.fallback)();
    if (state) state->started_loading.reset();
    return;
  }

  if (!state) return;  // not ready, and no state to time the loading element by
  Instant now = app.background_executor().now();
  if (state->started_loading) {
    if (now - state->started_loading->first > kLoadingElementDelay && style_.loading)
      layout.replacement = (*style_.loading)();
  } else {
    // Happens on the first pending layout alone; later ones find the pair and compare against its
    // start time. The wake-up task is stored beside that time, so clearing the pair lets go of
    // both.
    state->started_loading.emplace(now, wake_after_loading_delay(window, app));
  }
}

std::pair<LayoutId, ImgLayoutState> Img::request_layout(const GlobalElementId* global_id,
                                                        const InspectorElementId* inspector_id, Window& window,
                                                        App& app) {
  ImgLayoutState layout;
  LayoutId id = window.with_optional_element_state<ImgState>(
      global_id, [&](std::optional<std::optional<ImgState>> kept, Window& w) {
        std::optional<ImgState> state;
        // The outer optional says whether state can be kept at all, the inner one whether an
        // earlier frame left some. The first layout with state thus starts from a fresh
        // `ImgState`.
        if (kept) state = kept->has_value() ? std::move(**kept) : ImgState{};
        // Set before `image_step` runs, so an image that is pending or failed keeps the last known
        // index.
        layout.frame_index = state ? state->frame_index : 0;
        LayoutId node = interactivity_->request_layout(
            global_id, inspector_id, w, app, [&](const style::Style& computed, Window& inner, App& a) {
              // The computed style is read-only, and `image_step` needs to write the size and
              // ratio into its own copy.
              style::Style style = computed;
              image_step(style, state ? &*state : nullptr, layout, inner, a);
              if (!layout.replacement) return inner.request_layout(std::move(style), {}, a);
              // A fallback or loading element becomes the single child of the image's box; a
              // loaded image is a leaf.
              LayoutId child = layout.replacement->request_layout(inner, a);
              return inner.request_layout(std::move(style), std::span<const LayoutId>(&child, 1), a);
            });
        // The state is handed back only after the layout callback has changed it through the
        // pointer, so this must stay behind the request above.
        return std::pair<LayoutId, std::optional<ImgState>>(node, std::move(state));
      });
  return {id, std::move(layout)};
}

// Passes the element's own size as the content size, so the image has nothing to scroll. A
// replacement has to be prepainted here because paint may draw it.
std::optional<Hitbox> Img::prepaint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                    Bounds<Pixels> bounds, ImgLayoutState& layout, Window& window, App& app) {
  return interactivity_->prepaint(
      global_id, inspector_id, bounds, bounds.size, window, app,
      [&](const style::Style&, Point<Pixels>, const std::optional<Hitbox>&, Window& w, App& a) {
        if (layout.replacement) (void)layout.replacement->prepaint(w, a);
      });
}

void Img::paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id, Bounds<Pixels> bounds,
                ImgLayoutState& layout, std::optional<Hitbox>& hitbox, Window& window, App& app) {
  interactivity_->paint(global_id, inspector_id, bounds, hitbox, window, app,
                       [&](const style::Style& style, Window& w, App& a) {
                         std::optional<AnyImageCache> cache = image_cache_in(w);
                         std::optional<ImageResult> data = source_.use_data(cache ? &*cache : nullptr, w, a);
                         // The answer can differ from the one layout saw. If the image became
                         // ready in between, it is drawn and the replacement is left unpainted; if
                         // it is still pending or failed, the replacement from layout is used.
                         if (!data || !*data) {
                           if (layout.replacement) layout.replacement->paint(w, a);
                           return;
                         }
                         const std::shared_ptr<const RenderImage>& image = **data;
                         // An image without frames has no size or pixels to ask for.
                         if (image->frame_count() == 0) return;
                         // Uses the frame chosen in layout, so the size read here and the picture
                         // drawn below belong to the same frame.
                         Size<DevicePixels> size = image->size(layout.frame_index);
                         // `bounds` is the element's box and `placed` the rectangle the object fit
                         // gives the picture for it. Both go to `paint_image`, since the two can
                         // differ.
                         Bounds<Pixels> placed = style::get_bounds(
                             style_.object_fit, bounds, {uint32_t(size.width.value), uint32_t(size.height.value)});
                         const Pixels rem = w.rem_size();
                         // The corners are positional, clockwise from the top left, and rems are
                         // resolved at the window's current rem size.
                         Corners<Pixels> radii{style.corner_radii.top_left.to_pixels(rem),
                                               style.corner_radii.top_right.to_pixels(rem),
                                               style.corner_radii.bottom_right.to_pixels(rem),
                                               style.corner_radii.bottom_left.to_pixels(rem)};
                         Result<void> painted =
                             w.paint_image(bounds, placed, radii, image, layout.frame_index, style_.grayscale);
                         // A failed paint is logged with the source position where the element was
                         // built, and the rest of the frame goes on.
                         if (!painted) {
                           const std::source_location& at = interactivity_->source_location;
                           std::string where = std::string(at.file_name()) + ":" + std::to_string(at.line());
                           MIRVO_ERROR(kImgLogTarget, "{}: {}", where, painted.error().to_string());
                         }
                       });
}

}  // namespace zoda::element::img
