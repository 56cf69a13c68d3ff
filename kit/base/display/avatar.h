// `Avatar`: a box for a person's picture with two slots, an image and a fallback (initials, an
// icon). The image wins: when one is given the fallback is dropped, and the two are never drawn
// together. The slot is drawn after the avatar's own children. Everything visible is the
// caller's; the kit announces nothing for an avatar.
//
//   Avatar().size_8().rounded_full()
//       .image(AvatarImage(person.picture_url).size_full())
//       .fallback(AvatarFallback().child(initials))
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/display/div_part.h"
#include "zoda/elements/img.h"

namespace dedo_rive::display {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

// The picture of an avatar: an image element from `source`, styled by the caller. No children.
class AvatarImage : public zoda::Styled<AvatarImage> {
 public:
  explicit AvatarImage(zoda::ImageSource source, std::source_location location = std::source_location::current())
      : image_(zoda::img(std::move(source), location)) {}
  AvatarImage(AvatarImage&&) noexcept = default;
  AvatarImage& operator=(AvatarImage&&) noexcept = default;

  zoda::StyleRefinement& style() { return image_.style(); }

  AnyElement render(Window& window, App& app) &&;

 private:
  zoda::Img image_;
};

// What an avatar shows without a picture.
class AvatarFallback : public DivPart<AvatarFallback> {
 public:
  explicit AvatarFallback(std::source_location location = std::source_location::current()) : DivPart(location) {}

  AnyElement render(Window& window, App& app) &&;
};

class Avatar : public DivPart<Avatar> {
 public:
  explicit Avatar(std::source_location location = std::source_location::current()) : DivPart(location) {}

  // Replaces an earlier image.
  Avatar&& image(AvatarImage image) && {
    image_.emplace(std::move(image));
    return std::move(*this);
  }
  // Replaces an earlier fallback.
  Avatar&& fallback(AvatarFallback fallback) && {
    fallback_.emplace(std::move(fallback));
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  std::optional<AvatarImage> image_;
  std::optional<AvatarFallback> fallback_;
};

}  // namespace dedo_rive::display

namespace dedo_rive {
using display::Avatar;
using display::AvatarFallback;
using display::AvatarImage;
}  // namespace dedo_rive
