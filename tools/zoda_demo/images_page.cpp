/*
 * Shows images of five formats side by side and can save a picture of the result. ImagesView
 * encodes its images once, before the application starts, and every render only wraps the shared
 * pointers in cells. When a shot path is given, next_frame runs before each frame, polls the asset
 * cache for the images listed in Shot and, some frames after all are there, reads the screen,
 * writes the file and quits. Shot is shared between the frame callbacks and run, which turns its
 * failure flag into the exit status.
 */
#include "tools/zoda_demo/images_page.h"

#include <cstdio>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/image_encode.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/assets/resource.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/img.h"
#include "zoda/elements/svg.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda_linux/window.h"

namespace zoda_demo::images_page {

namespace {

using zoda::App;
using zoda::Context;
using zoda::Window;
using zoda::px;
using zoda::element::img::ImageBytes;
using zoda::element::img::ImageDecoder;

std::shared_ptr<const zoda::Image> encoded(zoda::ImageFormat format, image_encode::Bytes bytes) {
  return std::make_shared<const zoda::Image>(zoda::Image::from_bytes(format, std::move(bytes)));
}

// Cell 4, the icon, starts at 10 + 4 * 110 = 450.
float cell_x(int i) { return 10 + 110.0f * i; }

struct ImagesView {
  // The order must match kIds in render, where the same index picks the element id.
  std::vector<std::shared_ptr<const zoda::Image>> images;  // PNG, JPEG, WebP, GIF
  std::shared_ptr<const std::vector<uint8_t>> square;      // the SVG
  std::string url;                                         // in place of the PNG when set

  // The 16 x 16 images are smaller than their cells and get stretched when drawn.
  static ImagesView encode(std::string url) {
    ImagesView view;
    view.url = std::move(url);
    view.images = {encoded(zoda::ImageFormat::Png, image_encode::solid_png(16, 16, 0xff0000)),
                   encoded(zoda::ImageFormat::Jpeg, image_encode::solid_jpeg(16, 16, 0x0000ff)),
                   encoded(zoda::ImageFormat::Webp, image_encode::solid_webp(16, 16, 0x00ff00)),
                   encoded(zoda::ImageFormat::Gif, image_encode::solid_gif(16, 16, {0xffff00, 0x00ffff}, 10))};
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\"/></svg>";
    view.square = std::make_shared<const std::vector<uint8_t>>(svg.begin(), svg.end());
    return view;
  }

  zoda::AnyElement render(Window&, Context<ImagesView>&) {
    static const char* const kIds[] = {"png", "jpeg", "webp", "gif"};
    zoda::Div page = place(zoda::div(), 0, 0, 620, 130);
    page.style().background = fill(0xffffff);
    for (size_t i = 0; i < images.size(); ++i) {
      // Only cell 0 can be replaced by the URL; the encoded PNG then stays in `images` unused by
      // the page, so the indexes of the others do not shift.
      zoda::ImageSource source = i == 0 && !url.empty() ? zoda::ImageSource(url) : zoda::ImageSource(images[i]);
      zoda::Img cell = place(zoda::img(std::move(source)), cell_x(int(i)), 10, 100, 100).object_fit(zoda::ObjectFit::Fill);
      page.children_list().push_back(zoda::element::into_any(std::move(cell).id(kIds[i])));
    }
    zoda::Svg icon = place(zoda::svg(), cell_x(4), 10, 100, 100);
    // The rectangle names no fill of its own; the icon takes its colour from the text colour set
    // here.
    icon.style().text.color = color(0xff00ff);
    page.children_list().push_back(zoda::element::into_any(std::move(icon).data("images-page/square.svg", square)));
    return zoda::element::into_any(std::move(page));
  }
};

// What the frame callbacks need to know, apart from the view, since they run outside its updates.
struct Shot {
  std::string path;
  std::vector<std::shared_ptr<const zoda::Image>> images;  // those shown
  std::optional<zoda::Resource> remote;
  int frames_ready = 0;  // frames begun since every image was decoded
  bool failed = false;

  // Whether every image has finished loading and decoding (or failed).
  bool decoded(App& app) const {
    // The lookup uses the same image pointers as the view, so it finds the entries made for the
    // cells. An empty answer means that the image is still on its way.
    for (const auto& image : images)
      if (!app.cached_asset<zoda::AssetLogger<ImageDecoder>>(ImageBytes{image})) return false;
    return !remote || app.cached_asset<zoda::AssetLogger<zoda::element::img::ImageAssetLoader>>(*remote);
  }
};

// Before each frame: once every image is decoded and a frame has shown them, writes what the
// server shows and ends.
void next_frame(const std::shared_ptr<Shot>& shot, Window& window, App& app) {
  // The counter moves only while everything is decoded: the first such call gives 1, the next 2,
  // and the third takes the shot. The two refreshes in between leave time for the decoded images
  // to be drawn.
  if (shot->decoded(app) && ++shot->frames_ready == 3) {
    auto image = static_cast<zoda_linux::X11Window&>(window.platform_window()).screen_pixels();
    if (!image) std::fprintf(stderr, "zoda-demo: %s\n", image.error().to_string().c_str());
    // A failed capture ends the condition at once, so `*image` is read only when it holds a
    // picture.
    shot->failed = !image || !write_png(*image, shot->path);
    app.quit();
    return;
  }
  // Asks for another frame and then books the next call; without both, the polling would stop on a
  // page where nothing changes.
  window.refresh();
  window.on_next_frame([shot](Window& w, App& a) { next_frame(shot, w, a); });
}

}  // namespace

int run(const Options& o) {
  ImagesView view = ImagesView::encode(o.image_url);
  // Copies the image pointers before `view` is moved into the window.
  auto shot = std::make_shared<Shot>(Shot{o.shot, view.images, std::nullopt});
  if (!o.image_url.empty()) {
    // The PNG is not shown when a URL takes its place, so the shot waits for the remote image
    // instead.
    shot->images.erase(shot->images.begin());
    shot->remote = std::get<zoda::Resource>(zoda::ImageSource(o.image_url).kind());
  }
  int status = run_application([&](App& app) -> zoda::Result<void> {
    auto opened = app.open_window<ImagesView>(
        page_window_options("images", {px(620), px(130)}, o.position), [&](Window& window, App& inner) {
          if (!shot->path.empty()) window.on_next_frame([shot](Window& w, App& a) { next_frame(shot, w, a); });
          // Moves the view out, so this builder can serve one window only.
          return inner.new_entity<ImagesView>([&](Context<ImagesView>&) { return std::move(view); });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
  // A failing status of the application wins; otherwise a failed shot gives 1.
  return status ? status : int(shot->failed);
}

}  // namespace zoda_demo::images_page
