#include "terminal/screen/kitty/loading.h"

namespace terminal::kitty {

LoadResult<LoadingImage> LoadingImage::init(const Transmission& t, std::span<const uint8_t> payload,
                                            const MediaSettings& media, uint64_t limit) {
  (void)t;
  (void)payload;
  (void)media;
  (void)limit;
  return Unexpected(LoadError::unsupported_medium);
}

LoadResult<void> LoadingImage::add_data(std::span<const uint8_t> bytes) {
  (void)bytes;
  return Unexpected(LoadError::invalid_data);
}

LoadResult<Image> LoadingImage::complete() { return Unexpected(LoadError::invalid_data); }

}  // namespace terminal::kitty
