// The process-wide pool of GPU instance buffers. A frame copies the scene's primitive lists
// into one buffer of the pool's size; when they do not fit, the frame moves to a larger buffer
// (at least double, at most 256 MiB) and the pool keeps the larger size for every later frame of
// every window. A buffer goes back to the pool once the GPU has finished the frame that used it,
// which the pool learns by polling the frame's fence, never by waiting.
//
// The platform makes one pool and hands it to every renderer of its display. Buffers are made
// and deleted only with that display's GL context current, on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "zoda/base/error.h"

struct __GLsync;  // GL's fence object, as <GL/glcorearb.h> names it

namespace zoda_gl::device {
class Device;
}

namespace zoda_gl::instance_buffer_pool {

inline constexpr size_t DEFAULT_BUFFER_SIZE = size_t(2) << 20;
inline constexpr size_t MAX_BUFFER_SIZE = size_t(256) << 20;

struct InstanceBuffer {
  uint32_t name = 0;  // the GL buffer object
  size_t size = 0;
};

// The size a frame whose buffer of `current_size` bytes needs `needed` more bytes moves to: the
// next power of two at or above `needed`, at least twice the pool's size, at most `max`; or the
// reason it cannot grow.
zoda::Result<size_t> grown_size(size_t needed, size_t pool_size, size_t current_size, size_t max);

class InstanceBufferPool {
 public:
  explicit InstanceBufferPool(size_t buffer_size = DEFAULT_BUFFER_SIZE, size_t max_size = MAX_BUFFER_SIZE);
  ~InstanceBufferPool();
  InstanceBufferPool(const InstanceBufferPool&) = delete;
  InstanceBufferPool& operator=(const InstanceBufferPool&) = delete;

  size_t buffer_size() const;
  size_t max_size() const;
  size_t free_count() const;
  size_t in_flight_count() const;

  // Binds the pool to a display's device on first use; a renderer of another display may not
  // share it.
  void attach(device::Device* device);
  // Lowers the largest size to what the device can read through a texture buffer.
  void limit_to(size_t max_size);

  // With the context current: a free buffer of the pool's size, or a new one.
  InstanceBuffer acquire();
  // Moves a frame on from its current buffer to a larger one, as `grown_size` decides.
  zoda::Result<InstanceBuffer> grow(size_t needed, size_t current_size);
  // Takes the frame's buffer back once the commands issued so far have run.
  void give_back_after_gpu(InstanceBuffer buffer);
  // Deletes a buffer now (buffers a frame filled and left, buffers of a failed frame).
  void discard(InstanceBuffer buffer);
  // Returns buffers whose frames have finished: kept when of the pool's size, else deleted.
  void poll();

 private:
  InstanceBuffer make_buffer(size_t size);

  mutable std::mutex mutex_;
  device::Device* device_ = nullptr;
  size_t buffer_size_;
  size_t max_size_;
  std::vector<InstanceBuffer> free_;
  struct InFlight {
    InstanceBuffer buffer;
    __GLsync* fence;
  };
  std::vector<InFlight> in_flight_;
};

}  // namespace zoda_gl::instance_buffer_pool

namespace zoda_gl {
using instance_buffer_pool::InstanceBuffer;
using instance_buffer_pool::InstanceBufferPool;
}  // namespace zoda_gl
