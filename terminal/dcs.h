// The DCS strings the terminal answers: XTGETTCAP (DCS + q, capability names in hexadecimal)
// and DECRQSS (DCS $ q, the name of a setting). Every other DCS string is consumed and dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace terminal::dcs {

enum class Kind : uint8_t { inactive = 0, ignore = 1, xtgettcap = 2, decrqss = 3 };

// The bytes of an XTGETTCAP request, growing from 128 bytes.
class RequestBuffer {
 public:
  static constexpr size_t initial_capacity = 128;

  RequestBuffer() = default;
  RequestBuffer(const RequestBuffer&) = delete;
  RequestBuffer& operator=(const RequestBuffer&) = delete;
  RequestBuffer(RequestBuffer&& o) noexcept { swap(o); }
  RequestBuffer& operator=(RequestBuffer&& o) noexcept {
    RequestBuffer dead;
    swap(o);
    o.swap(dead);
    return *this;
  }
  ~RequestBuffer() { release(); }

  // Takes the first block; false when there is no memory.
  bool init();
  // False when the buffer could not grow (the byte is not kept).
  bool append(uint8_t byte);
  void release();

  uint8_t* data() { return data_; }
  size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }

 private:
  void swap(RequestBuffer& o) noexcept;

  uint8_t* data_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};

// The handler's DCS state: which string is open and what it asked for so far.
struct State {
  Kind kind = Kind::inactive;
  RequestBuffer xtgettcap;
  uint8_t decrqss[2] = {};
  uint8_t decrqss_count = 0;
};

// The longest capability reply, with room for the NUL that follows it.
inline constexpr size_t capability_reply_room = 256;

// Writes the reply to one capability name (upper-case hexadecimal of its letters) into `out`
// (`capability_reply_room` bytes) and returns its length; 0 for a name the table does not have.
size_t capability_reply(std::string_view hex_name, char* out);

// The number of entries in the capability table.
size_t capability_count();

}  // namespace terminal::dcs
