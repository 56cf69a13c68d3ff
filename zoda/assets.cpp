#include "zoda/assets.h"

#include <atomic>

namespace zoda::assets {

namespace {
std::atomic<uint64_t> g_next_image_id{0};
}

RenderImage::RenderImage(size_t frame_count)
    : id_(g_next_image_id.fetch_add(1, std::memory_order_relaxed)), frame_count_(frame_count) {}

}  // namespace zoda::assets
