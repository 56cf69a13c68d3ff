/*
 * Packs and unpacks the 9-byte frame header one byte at a time, and builds a frame by leaving room
 * for the header, appending the payload and writing the header last, when the length is known.
 */
#include "src/mrc/wire.h"

#include <cstdio>
#include <cstdlib>

namespace mirvo_app::mrc::wire {

namespace {

void wire_put_u32(char* out, uint32_t v) {
  // Shifting fixes the byte order whatever the host's: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t wire_get_u32(const char* in) {
  uint32_t v = 0;
  // Without the step through unsigned char, a byte of 0x80 or more would be sign-extended where
  // char is signed and set all higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return v;
}

}  // namespace

void encode_header(const Header& header, char out[header_size]) {
  wire_put_u32(out, header.channel);
  out[4] = static_cast<char>(header.kind);
  wire_put_u32(out + 5, header.length);
}

Header decode_header(const char in[header_size]) {
  return Header{wire_get_u32(in), static_cast<uint8_t>(in[4]), wire_get_u32(in + 5)};
}

std::string encode_frame(uint32_t channel, uint8_t kind, std::string_view payload) {
  std::string buffer = begin_frame(payload.size());
  buffer.append(payload);
  seal_frame(buffer, channel, kind);
  return buffer;
}

std::string begin_frame(size_t payload_hint) {
  std::string buffer;
  buffer.reserve(header_size + payload_hint);
  buffer.resize(header_size);
  return buffer;
}

void seal_frame(std::string& buffer, uint32_t channel, uint8_t kind) {
  // The first test also keeps the subtraction from wrapping around.
  if (buffer.size() < header_size || buffer.size() - header_size > UINT32_MAX) {
    std::fputs("mrc: frame payload must be shorter than 4 GiB\n", stderr);
    std::abort();
  }
  encode_header(Header{channel, kind, static_cast<uint32_t>(buffer.size() - header_size)}, buffer.data());
}

}  // namespace mirvo_app::mrc::wire
