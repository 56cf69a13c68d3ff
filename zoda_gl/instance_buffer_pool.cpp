/*
 * Recycles GL buffers for the instance data of frames. A frame takes one with acquire(), may move
 * to a larger one through grow(), and hands it in with give_back_after_gpu(), which parks it
 * behind a fence until poll() finds the GPU done. The free list holds only buffers of exactly
 * buffer_size_, so a change of that size empties it.
 */
#include "zoda_gl/instance_buffer_pool.h"

#include <fmt/core.h>

#include <algorithm>
#include <bit>

#include "support/log.h"
#include "zoda_gl/device_internal.h"

namespace zoda_gl::instance_buffer_pool {

zoda::Result<size_t> grown_size(size_t needed, size_t pool_size, size_t current_size, size_t max) {
  // With a 2 MiB pool, 5 MiB needed rounds up to 8 MiB, while 100 bytes still gives the doubled 4
  // MiB.
  size_t candidate = needed < 2 ? 1 : std::bit_ceil(needed);
  size_t size = std::min(std::max(2 * pool_size, candidate), max);
  if (size < needed) {
    return zoda::err(zoda::Errc::gpu, fmt::format("instance buffer needs {} bytes, above the maximum of {}", needed, max));
  }
  // Reached when the frame already has a buffer of the largest size: the new data might fit alone,
  // but no larger buffer can follow.
  if (size <= current_size) return zoda::err(zoda::Errc::gpu, fmt::format("frame instance data exceeds the {}-byte maximum", max));
  return size;
}

InstanceBufferPool::InstanceBufferPool(size_t buffer_size, size_t max_size) : buffer_size_(buffer_size), max_size_(max_size) {}

InstanceBufferPool::~InstanceBufferPool() {
  // Once the device is released this bind fails, and the buffers have gone with its context.
  if (!device_ || !device_->make_current(EGL_NO_SURFACE)) return;
  for (const InstanceBuffer& b : free_) glDeleteBuffers(1, &b.name);
  for (const InFlight& f : in_flight_) {
    glDeleteSync(f.fence);
    glDeleteBuffers(1, &f.buffer.name);
  }
}

size_t InstanceBufferPool::buffer_size() const {
  std::lock_guard lock(mutex_);
  return buffer_size_;
}

size_t InstanceBufferPool::max_size() const {
  std::lock_guard lock(mutex_);
  return max_size_;
}

size_t InstanceBufferPool::free_count() const {
  std::lock_guard lock(mutex_);
  return free_.size();
}

size_t InstanceBufferPool::in_flight_count() const {
  std::lock_guard lock(mutex_);
  return in_flight_.size();
}

void InstanceBufferPool::attach(device::Device* device) {
  std::lock_guard lock(mutex_);
  if (device_ && device_ != device) zoda::fatal("an instance buffer pool serves the renderers of one display");
  device_ = device;
}

void InstanceBufferPool::limit_to(size_t max_size) {
  std::lock_guard lock(mutex_);
  max_size_ = std::min(max_size_, max_size);
}

InstanceBuffer InstanceBufferPool::make_buffer(size_t size) {
  InstanceBuffer buffer{0, size};
  glGenBuffers(1, &buffer.name);
  glBindBuffer(GL_TEXTURE_BUFFER, buffer.name);
  glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_DRAW);
  return buffer;
}

InstanceBuffer InstanceBufferPool::acquire() {
  // poll() locks the mutex itself and the mutex is not recursive, so it runs before the lock
  // below.
  poll();
  std::lock_guard lock(mutex_);
  if (!free_.empty()) {
    InstanceBuffer buffer = free_.back();
    free_.pop_back();
    return buffer;
  }
  return make_buffer(buffer_size_);
}

zoda::Result<InstanceBuffer> InstanceBufferPool::grow(size_t needed, size_t current_size) {
  std::lock_guard lock(mutex_);
  auto size = grown_size(needed, buffer_size_, current_size, max_size_);
  if (!size) return std::unexpected(size.error());
  // The sizes are equal when another frame has already raised the pool to its maximum; the free
  // buffers then still fit and are kept.
  if (*size != buffer_size_) {
    MIRVO_INFO("zoda_gl::renderer", "increased instance buffer size to {}", *size);
    for (const InstanceBuffer& b : free_) glDeleteBuffers(1, &b.name);
    free_.clear();
    buffer_size_ = *size;
  }
  if (!free_.empty()) {
    InstanceBuffer buffer = free_.back();
    free_.pop_back();
    return buffer;
  }
  return make_buffer(buffer_size_);
}

void InstanceBufferPool::give_back_after_gpu(InstanceBuffer buffer) {
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();  // so the fence is sure to signal without anyone waiting on it
  std::lock_guard lock(mutex_);
  in_flight_.push_back(InFlight{buffer, fence});
}

void InstanceBufferPool::discard(InstanceBuffer buffer) { glDeleteBuffers(1, &buffer.name); }

void InstanceBufferPool::poll() {
  std::lock_guard lock(mutex_);
  std::erase_if(in_flight_, [this](const InFlight& f) {
    // A timeout of zero asks for the state without waiting.
    GLenum state = glClientWaitSync(f.fence, 0, 0);
    // A failed wait counts as finished, or its entry would stay in the list for good.
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED && state != GL_WAIT_FAILED) return false;
    glDeleteSync(f.fence);
    // The pool may have grown while this buffer was in flight.
    if (f.buffer.size == buffer_size_) {
      free_.push_back(f.buffer);
    } else {
      glDeleteBuffers(1, &f.buffer.name);
    }
    return true;
  });
}

}  // namespace zoda_gl::instance_buffer_pool
