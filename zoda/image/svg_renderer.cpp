// SVG through librsvg and cairo. Text in documents is shaped by librsvg through fontconfig, so
// the bundled fonts are made visible by adding their files to the process's fontconfig
// configuration (librsvg takes no font callback); colour emoji come from fontconfig's fallback.
// librsvg (with cairo and GLib's object system) is opened on the first render that needs it: plain
// icon masks are drawn by svg_icon, most windows draw nothing else, and librsvg's dependencies are
// a large part of the loader's start-up work and about 10 MB of the process's memory.
#include "zoda/image/svg_renderer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "support/log.h"
#include "zoda/base/shared_library.h"
#include "zoda/image/svg_icon.h"

namespace zoda::svg_renderer {

namespace {

constexpr std::string_view kTarget = "zoda::svg_renderer";

// The entry points of librsvg, cairo and GLib that rendering calls.
struct Rsvg {
  decltype(&rsvg_handle_new_from_data) handle_new_from_data;
  decltype(&rsvg_handle_set_dpi) handle_set_dpi;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels;
  decltype(&rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions;
  decltype(&rsvg_handle_render_document) handle_render_document;
  decltype(&g_object_unref) object_unref;
  decltype(&g_error_free) error_free;
  decltype(&cairo_image_surface_create) image_surface_create;
  decltype(&cairo_image_surface_get_width) image_surface_get_width;
  decltype(&cairo_image_surface_get_height) image_surface_get_height;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride;
  decltype(&cairo_image_surface_get_data) image_surface_get_data;
  decltype(&cairo_surface_status) surface_status;
  decltype(&cairo_surface_flush) surface_flush;
  decltype(&cairo_surface_destroy) surface_destroy;
  decltype(&cairo_status_to_string) status_to_string;
  decltype(&cairo_create) create;
  decltype(&cairo_scale) scale;
  decltype(&cairo_destroy) destroy;
};

Result<Rsvg> load_rsvg() {
  Result<SharedLibrary> library = SharedLibrary::open("librsvg-2.so.2");
  if (!library) return std::unexpected(std::move(library.error()));
  // cairo and GLib come with librsvg: a lookup through its handle finds them too.
  Rsvg api{};
  library->resolve(api.handle_new_from_data, "rsvg_handle_new_from_data");
  library->resolve(api.handle_set_dpi, "rsvg_handle_set_dpi");
  library->resolve(api.handle_get_intrinsic_size_in_pixels, "rsvg_handle_get_intrinsic_size_in_pixels");
  library->resolve(api.handle_get_intrinsic_dimensions, "rsvg_handle_get_intrinsic_dimensions");
  library->resolve(api.handle_render_document, "rsvg_handle_render_document");
  library->resolve(api.object_unref, "g_object_unref");
  library->resolve(api.error_free, "g_error_free");
  library->resolve(api.image_surface_create, "cairo_image_surface_create");
  library->resolve(api.image_surface_get_width, "cairo_image_surface_get_width");
  library->resolve(api.image_surface_get_height, "cairo_image_surface_get_height");
  library->resolve(api.image_surface_get_stride, "cairo_image_surface_get_stride");
  library->resolve(api.image_surface_get_data, "cairo_image_surface_get_data");
  library->resolve(api.surface_status, "cairo_surface_status");
  library->resolve(api.surface_flush, "cairo_surface_flush");
  library->resolve(api.surface_destroy, "cairo_surface_destroy");
  library->resolve(api.status_to_string, "cairo_status_to_string");
  library->resolve(api.create, "cairo_create");
  library->resolve(api.scale, "cairo_scale");
  library->resolve(api.destroy, "cairo_destroy");
  if (Result<void> complete = library->complete(); !complete) return std::unexpected(std::move(complete.error()));
  return api;
}

// The entry points, or why SVG documents cannot be rendered; loaded once.
const Result<Rsvg>& rsvg_api() {
  static const Result<Rsvg> api = load_rsvg();
  return api;
}

// Only reached with the library loaded.
const Rsvg& rsvg() { return *rsvg_api(); }

struct GObjectDeleter {
  void operator()(void* object) const { rsvg().object_unref(object); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, GObjectDeleter>;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { rsvg().surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Where a rasterisation's size comes from.
struct Target {
  enum class Kind { Width, Scale } kind;
  double value;
};

// Parsed bytes with the document's own size in pixels.
struct Document {
  HandlePtr handle;
  double width = 0;
  double height = 0;
};

// Whether the document may draw text, so fonts are worth setting up.
bool mentions_text(std::span<const uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (size_t at = text.find("text"); at != std::string_view::npos; at = text.find("text", at + 1))
    if (at > 0 && (text[at - 1] == '<' || text[at - 1] == ':')) return true;
  return false;
}

Result<Document> parse(std::span<const uint8_t> bytes) {
  if (!rsvg_api()) return std::unexpected(rsvg_api().error());
  GError* error = nullptr;
  HandlePtr handle(rsvg().handle_new_from_data(bytes.data(), bytes.size(), &error));
  if (!handle) {
    std::string cause = error ? error->message : "unknown error";
    if (error) rsvg().error_free(error);
    return err(Errc::svg_parse, std::move(cause));
  }
  rsvg().handle_set_dpi(handle.get(), 96.0);
  Document document{std::move(handle)};
  if (!rsvg().handle_get_intrinsic_size_in_pixels(document.handle.get(), &document.width, &document.height)) {
    gboolean has_viewbox = false;
    RsvgRectangle viewbox{};
    rsvg().handle_get_intrinsic_dimensions(document.handle.get(), nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
    document.width = has_viewbox ? viewbox.width : 100;
    document.height = has_viewbox ? viewbox.height : 100;
  }
  if (!(document.width > 0) || !(document.height > 0) || !std::isfinite(document.width) || !std::isfinite(document.height))
    return err(Errc::svg_invalid_size, "the document has no size");
  return document;
}

// Renders the document, anti-aliased, into a new surface of the target's size (shrunk to fit
// the largest side) in `format`: premultiplied ARGB or alpha alone.
Result<SurfacePtr> rasterize_tree(const Document& document, Target target, cairo_format_t format) {
  const double scale = target.kind == Target::Kind::Width ? target.value / document.width : target.value;
  double width = document.width * scale, height = document.height * scale;
  if (width > kMaxPixmapSide)
    MIRVO_WARN(kTarget, "Attempted to render pixmap where width ({}) > MAX_SIZE ({})", width, kMaxPixmapSide);
  if (height > kMaxPixmapSide)
    MIRVO_WARN(kTarget, "Attempted to render pixmap where height ({}) > MAX_SIZE ({})", height, kMaxPixmapSide);
  const double fit = std::min({kMaxPixmapSide / width, kMaxPixmapSide / height, 1.0});
  width *= fit, height *= fit;
  if (!(width >= 1) || !(height >= 1)) return err(Errc::svg_invalid_size, "the pixmap has a zero side");
  SurfacePtr surface(rsvg().image_surface_create(format, int(width), int(height)));
  if (rsvg().surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return err(Errc::svg_invalid_size, rsvg().status_to_string(rsvg().surface_status(surface.get())));
  cairo_t* cr = rsvg().create(surface.get());
  rsvg().scale(cr, width / document.width, height / document.height);
  RsvgRectangle viewport{0, 0, document.width, document.height};
  GError* error = nullptr;
  const bool drawn = rsvg().handle_render_document(document.handle.get(), cr, &viewport, &error);
  rsvg().destroy(cr);
  if (!drawn) {
    std::string cause = error ? error->message : "rendering failed";
    if (error) rsvg().error_free(error);
    return err(Errc::svg_parse, std::move(cause));
  }
  rsvg().surface_flush(surface.get());
  return surface;
}

// The folder that holds the bundled fonts' files while the process runs: fontconfig and the
// text shaper open fonts by path.
class FontFolder {
 public:
  ~FontFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // The folder, made on first use; empty when it cannot be made.
  std::filesystem::path get() {
    std::lock_guard lock(mutex_);
    if (path_.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zoda-fonts-XXXXXX";
      if (mkdtemp(pattern.data())) path_ = pattern;
    }
    return path_;
  }

 private:
  std::mutex mutex_;
  std::filesystem::path path_;
};

FontFolder& font_folder() {
  static FontFolder folder;
  return folder;
}

// Adds font bytes to the process's fontconfig configuration through a private file.
Result<void> add_font_data(const std::string& asset_path, const std::vector<uint8_t>& bytes) {
  std::filesystem::path folder = font_folder().get();
  if (folder.empty()) return err(Errc::io, "no folder for bundled fonts");
  static std::atomic<uint32_t> next{0};
  std::filesystem::path file = folder / (std::to_string(next++) + "-" + std::filesystem::path(asset_path).filename().string());
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return err(Errc::io, file.string());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) return err(Errc::io, file.string());
  if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())))
    return err(Errc::font, "fontconfig refused the font");
  return {};
}

void load_bundled_fonts(const AssetSource& source) {
  for (const char* path : kBundledFontPaths) {
    Result<std::optional<std::vector<uint8_t>>> bytes = source.load(path);
    if (!bytes) {
      MIRVO_WARN(kTarget, "Failed to load bundled font {}: {}", path, bytes.error().to_string());
    } else if (!*bytes) {
      MIRVO_WARN(kTarget, "Bundled font not found: {}", path);
    } else if (Result<void> added = add_font_data(path, **bytes); !added) {
      MIRVO_WARN(kTarget, "Failed to load bundled font {}: {}", path, added.error().to_string());
    }
  }
}

// Whether fontconfig answers `generic` with a family that its configuration prefers for it
// (rather than some unrelated face because nothing preferred is installed).
bool has_face_for(const char* generic) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  FcChar8* matched = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch) {
    FcChar8* wanted = nullptr;
    for (int i = 0; !found && FcPatternGetString(pattern, FC_FAMILY, i, &wanted) == FcResultMatch; ++i)
      found = FcStrCmpIgnoreCase(wanted, matched) == 0 && FcStrCmpIgnoreCase(wanted, reinterpret_cast<const FcChar8*>(generic)) != 0;
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

void fix_generic_font_families() {
  static constexpr std::pair<const char*, const char*> kGenerics[] = {
      {"sans-serif", "IBM Plex Sans"}, {"serif", "IBM Plex Sans"}, {"monospace", "Lilex"},
      {"cursive", "IBM Plex Sans"},    {"fantasy", "IBM Plex Sans"},
  };
  for (const auto& [generic, bundled] : kGenerics) {
    if (has_face_for(generic)) continue;
    std::string rule = std::string("<fontconfig><alias binding=\"strong\"><family>") + generic +
                       "</family><prefer><family>" + bundled + "</family></prefer></alias></fontconfig>";
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(rule.c_str()), FcFalse);
  }
}

}  // namespace

struct SvgRenderer::State {
  std::shared_ptr<const AssetSource> source;
  std::once_flag fonts;

  void ensure_fonts() {
    std::call_once(fonts, [this] {
      load_bundled_fonts(*source);
      fix_generic_font_families();
    });
  }

  Result<Document> parse_document(std::span<const uint8_t> bytes) {
    if (mentions_text(bytes)) ensure_fonts();
    return parse(bytes);
  }
};

SvgRenderer::SvgRenderer(std::shared_ptr<const AssetSource> source) : state_(std::make_shared<State>()) {
  state_->source = std::move(source);
}

platform::atlas::AtlasBuildResult SvgRenderer::render_alpha_mask(const platform::atlas::SvgKey& params,
                                                                 std::optional<std::span<const uint8_t>> bytes) const {
  if (params.size.width.value <= 0 || params.size.height.value <= 0) return err(Errc::svg_zero_size);
  std::optional<std::vector<uint8_t>> loaded;
  if (!bytes) {
    Result<std::optional<std::vector<uint8_t>>> file = state_->source->load(std::string(params.path.view()));
    if (!file) return std::unexpected(std::move(file.error()));
    if (!*file) return std::nullopt;
    loaded = std::move(**file);
    bytes = std::span<const uint8_t>(*loaded);
  }
  // Plain icons are drawn without librsvg, which then stays unloaded in most windows.
  if (std::optional<platform::atlas::AtlasPixels> icon = svg_icon::rasterize_alpha(*bytes, params.size.width.value))
    return std::move(*icon);
  Result<Document> document = state_->parse_document(*bytes);
  if (!document) return std::unexpected(std::move(document.error()));
  Result<SurfacePtr> surface = rasterize_tree(*document, {Target::Kind::Width, double(params.size.width.value)}, CAIRO_FORMAT_A8);
  if (!surface) return std::unexpected(std::move(surface.error()));
  const int width = rsvg().image_surface_get_width(surface->get());
  const int height = rsvg().image_surface_get_height(surface->get());
  const int stride = rsvg().image_surface_get_stride(surface->get());
  const uint8_t* data = rsvg().image_surface_get_data(surface->get());
  platform::atlas::AtlasPixels mask{{DevicePixels{width}, DevicePixels{height}}, {}};
  mask.bytes.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) std::memcpy(&mask.bytes[size_t(y) * width], data + size_t(y) * stride, size_t(width));
  return mask;
}

Result<std::shared_ptr<const RenderImage>> SvgRenderer::render_single_frame(std::span<const uint8_t> bytes,
                                                                            float scale_factor) const {
  Result<Document> document = state_->parse_document(bytes);
  if (!document) return std::unexpected(std::move(document.error()));
  Result<SurfacePtr> surface = rasterize_tree(*document, {Target::Kind::Scale, 2.0 * scale_factor}, CAIRO_FORMAT_ARGB32);
  if (!surface) return std::unexpected(std::move(surface.error()));
  const uint32_t width = uint32_t(rsvg().image_surface_get_width(surface->get()));
  const uint32_t height = uint32_t(rsvg().image_surface_get_height(surface->get()));
  const size_t stride = size_t(rsvg().image_surface_get_stride(surface->get()));
  const uint8_t* data = rsvg().image_surface_get_data(surface->get());
  ImageFrame frame{{}, width, height, 0, 0, FrameDelay{0, 1}};
  frame.pixels.resize(size_t(width) * height * 4);
  // Cairo's premultiplied ARGB words are B, G, R, A bytes in memory: only the alpha is divided out.
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = data + y * stride;
    uint8_t* out = &frame.pixels[size_t(y) * width * 4];
    for (uint32_t x = 0; x < width * 4; x += 4) {
      const uint8_t a = in[x + 3];
      out[x + 3] = a;
      for (uint32_t c = 0; c < 3; ++c) out[x + c] = unpremultiply(in[x + c], a);
    }
  }
  RenderImage::Frames frames;
  frames.push_back(std::move(frame));
  return std::make_shared<const RenderImage>(std::move(frames), 2.0f);
}

}  // namespace zoda::svg_renderer
