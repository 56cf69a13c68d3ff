/*
 * Pins the wire format to literal bytes, first the hello line, then the nine-byte header, then
 * whole frames, and finally sends encoded frames through a pipe and reads them back. The round
 * trip alone would miss an error that encoder and decoder share, which the literal bytes catch.
 */
#include "src/mrc/wire.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include "src/mrc/io.h"

namespace {

namespace wire = mirvo_app::mrc::wire;

TEST(Wire, HelloRequestIsOneCompactLineOf67Bytes) {
  EXPECT_EQ(wire::hello_request, "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"hello\",\"params\":{\"framed\":true}}\n");
  EXPECT_EQ(wire::hello_request.size(), 67u);
}

TEST(Wire, HeadersAreLittleEndianChannelKindLength) {
  struct Case {
    wire::Header header;
    std::string bytes;
  };
  // Lengths are passed explicitly because the bytes contain zeros; length 0x0A0B0C0D must come out
  // as 0D 0C 0B 0A.
  const Case cases[] = {
      {{0, 0, 0}, std::string(9, '\0')},
      {{1, 2, 3}, std::string("\x01\x00\x00\x00\x02\x03\x00\x00\x00", 9)},
      {{0x04030201, 6, 0x0A0B0C0D}, std::string("\x01\x02\x03\x04\x06\x0D\x0C\x0B\x0A", 9)},
      {{0xFFFFFFFF, 255, 0xFFFFFFFF}, std::string(9, '\xFF')},
  };
  for (const Case& c : cases) {
    char out[wire::header_size];
    wire::encode_header(c.header, out);
    EXPECT_EQ(std::string(out, sizeof out), c.bytes);
    EXPECT_EQ(wire::decode_header(c.bytes.data()), c.header);
  }
}

TEST(Wire, FramesCarryTheirPayloadBehindTheHeaderInOneBuffer) {
  EXPECT_EQ(wire::encode_frame(7, 0, ""), std::string("\x07\0\0\0\0\0\0\0\0", 9));
  EXPECT_EQ(wire::encode_frame(7, 1, "abc"), std::string("\x07\0\0\0\x01\x03\0\0\0abc", 12));

  // The payload is appended before its length is known; sealing then completes the header for
  // those 8 bytes.
  std::string built = wire::begin_frame();
  built += "{\"id\":1}";
  wire::seal_frame(built, 0, 0);
  EXPECT_EQ(built, wire::encode_frame(0, 0, "{\"id\":1}"));
}

TEST(Wire, FramesOfEverySizeAreReadBackExactlyOneAfterAnother) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<std::string> payloads;
  // Neighbouring sizes use different letters, so bytes leaking between frames show up.
  for (size_t size = 0; size <= 70; ++size) payloads.emplace_back(size, static_cast<char>('a' + size % 26));
  payloads.emplace_back(mirvo_app::mrc::FdReader::buffer_size + 100, 'z');  // past the reader's buffer
  std::string stream;
  for (size_t i = 0; i < payloads.size(); ++i) stream += wire::encode_frame(static_cast<uint32_t>(i), 0, payloads[i]);
  // Nothing reads yet, so the pipe must hold the whole stream or this write blocks forever.
  ASSERT_EQ(mirvo_app::mrc::write_all(fds[1], stream), 0);
  ::close(fds[1]);

  mirvo_app::mrc::FdReader reader(fds[0], -1);
  for (size_t i = 0; i < payloads.size(); ++i) {
    std::optional<wire::Frame> frame = mirvo_app::mrc::read_frame(reader);
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(frame->channel, i);
    EXPECT_EQ(frame->payload, payloads[i]) << i;
  }
  // With the write end closed, the reader meets end of input and yields no frame.
  EXPECT_FALSE(mirvo_app::mrc::read_frame(reader));
}

}  // namespace
