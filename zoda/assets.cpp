/*
 * Numbers images from one atomic counter, so constructions on different threads get distinct ids.
 */
#include "zoda/assets.h"

#include <atomic>

namespace zoda::assets {

namespace {
std::atomic<uint64_t> g_next_image_id{0};
}

RenderImage::RenderImage(std::vector<RenderImageFrame> frames)
    : id_(g_next_image_id.fetch_add(1, std::memory_order_relaxed)), frames_(std::move(frames)) {}

}  // namespace zoda::assets
