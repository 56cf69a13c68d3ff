// The wire format between the application and the core, shared by both sides.
//
// After one line-oriented hello exchange, every message in either direction is a frame:
//
//   offset 0  4 bytes  channel  unsigned, little-endian
//   offset 4  1 byte   kind
//   offset 5  4 bytes  length   unsigned, little-endian: payload bytes that follow
//   offset 9  length   payload
//
// back to back, with no gaps, magic or checksum. Channel 0 carries JSON-RPC 2.0 messages (one
// compact JSON text per frame); every other channel is a stream that the core opens and names in
// a reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirvo_app::mrc::wire {

inline constexpr size_t header_size = 9;

// The JSON-RPC channel; every other number is a stream channel.
inline constexpr uint32_t rpc_channel = 0;

enum class Kind : uint8_t {
  Data = 0,            // JSON-RPC message on channel 0; raw bytes on a stream
  Acknowledgement = 1, // application to core: u32 LE count of consumed bytes (flow credit)
  Close = 2,           // application: detach (empty); core: one JSON value, then nothing more
  Resize = 3,          // application: u16 LE columns, u16 LE rows
  Focus = 4,           // application: 1 focused, 0 not
  Facts = 5,           // application: display facts as compact JSON
  AutomaticInput = 6,  // application: bytes the emulator produced by itself
};

// The largest payload a reader accepts. The length field could announce up to 4 GiB; a larger
// announcement than this is treated as a broken peer instead of being allocated.
inline constexpr uint32_t max_payload = uint32_t(64) << 20;

// The hello request the application writes before anything else: the only line-oriented
// message, answered by one line of JSON.
inline constexpr std::string_view hello_request = R"({"jsonrpc":"2.0","id":0,"method":"hello","params":{"framed":true}})"
                                                  "\n";

struct Header {
  uint32_t channel = 0;
  uint8_t kind = 0;
  uint32_t length = 0;
  friend bool operator==(const Header&, const Header&) = default;
};

struct Frame {
  uint32_t channel = 0;
  uint8_t kind = 0;
  std::string payload;  // bytes
};

void encode_header(const Header& header, char out[header_size]);
Header decode_header(const char in[header_size]);

// A whole frame in one buffer: header then payload. The payload must be shorter than 4 GiB.
std::string encode_frame(uint32_t channel, uint8_t kind, std::string_view payload);

// For building a frame in place: a buffer that starts with `header_size` reserved bytes, to
// which the payload is appended, then sealed by writing the header for what follows it.
std::string begin_frame(size_t payload_hint = 0);
void seal_frame(std::string& buffer, uint32_t channel, uint8_t kind);

}  // namespace mirvo_app::mrc::wire
