// Where image elements get their images from: the error of a failed load, a load's result, and
// the image cache an element (or an ancestor, for everything inside it) can load through instead
// of the application's asset cache.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "zoda/app/entity_map.h"
#include "zoda/assets/assets.h"
#include "zoda/assets/resource.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace zoda::element::img {

// Why an image could not be loaded. Cheap to copy: the payload is shared. Shown only in logs,
// through its debug form.
class ImageCacheError {
 public:
  enum class Kind : uint8_t {
    Other,     // a decode or HTTP request failed, or every frame of an animation
    Io,        // reading a file or an HTTP body failed
    BadStatus, // an HTTP status outside 200 to 299
    Asset,     // an embedded asset is missing
    Image,     // the GIF or WebP decoder could not open the data
    SvgParse,  // neither a known raster format nor SVG
  };
  struct BadStatusInfo {
    SharedUri uri;
    uint16_t status = 0;
    std::string body;  // the body's first line
  };

  static ImageCacheError other(std::string message) { return {Kind::Other, std::move(message)}; }
  static ImageCacheError io(std::string message) { return {Kind::Io, std::move(message)}; }
  static ImageCacheError asset(std::string message) { return {Kind::Asset, std::move(message)}; }
  static ImageCacheError image(std::string message) { return {Kind::Image, std::move(message)}; }
  static ImageCacheError bad_status(SharedUri uri, uint16_t status, std::string body);
  // An error of the decoders or the SVG renderer: SVG parse errors become `SvgParse`, io errors
  // `Io`, the others `Other`.
  static ImageCacheError from(const Error& error);

  Kind kind() const { return kind_; }
  // The payload's text (for `BadStatus`, the body's first line).
  const std::string& message() const { return payload_->message; }
  const BadStatusInfo* bad_status() const { return payload_->status ? &*payload_->status : nullptr; }
  // `Asset("Embedded resource not found: a.png")`, `BadStatus { uri: "…", status: 404, body: "…" }`.
  std::string to_string() const;

 private:
  struct Payload {
    std::string message;
    std::optional<BadStatusInfo> status;
  };
  ImageCacheError(Kind kind, std::string message)
      : kind_(kind), payload_(std::make_shared<const Payload>(Payload{std::move(message), std::nullopt})) {}
  ImageCacheError(Kind kind, std::shared_ptr<const Payload> payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  std::shared_ptr<const Payload> payload_;
};

using ImageResult = std::expected<std::shared_ptr<const RenderImage>, ImageCacheError>;

// An image cache entity and the way it answers resource loads in place of the asset cache
// (nothing while its image is not ready). Cheap to copy: both are shared.
struct AnyImageCache {
  using Load = Callback<std::optional<ImageResult>(const Resource&, Window&, App&)>;
  AnyEntity entity;
  Rc<Load> load;
};

}  // namespace zoda::element::img
