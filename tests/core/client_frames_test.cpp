// Frames of every small size reach the client whole (the client once read 30 bytes for
// payloads of 16 to 29, and stalled).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "src/mrc/core.h"

namespace {

TEST(ClientFrames, EverySmallPayloadSizeArrivesWhole) {
  std::string script =
      R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13","methods":[]}})"
      "\n";
  for (size_t n = 0; n <= 40; ++n) script += "frame 5 0 " + std::string(n, 'a' + static_cast<char>(n % 26)) + "\n";
  script += "serve";
  ::setenv("FAKE_CORE_SCRIPT", script.c_str(), 1);
  ::unsetenv("FAKE_CORE_LOG");
  auto core = mirvo_app::mrc::Core::connect_program(MIRVO_FAKE_CORE, 20'000);
  ASSERT_TRUE(core) << core.error().detailed();
  auto stream = (*core)->open_stream(5);
  for (size_t n = 0; n <= 40; ++n) {
    auto item = stream.recv_timeout(10'000);
    ASSERT_TRUE(item) << "nothing after " << n << " frames";
    const auto* bytes = std::get_if<mirvo_app::mrc::Stream::Bytes>(&item->item);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->data, std::string(n, 'a' + static_cast<char>(n % 26)));
  }
}

}  // namespace
