// The write boundaries and the bulk paths never change what the stream does.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/terminal/recorder.h"
#include "tests/terminal/stream/stream_fuzz_input.h"

namespace {

using Lines = std::vector<std::string>;
using terminal_test::RecordingStream;

Lines prop_in_writes(std::string_view input, std::mt19937& rng, size_t max_write) {
  RecordingStream stream;
  size_t i = 0;
  while (i < input.size()) {
    size_t n = std::min<size_t>(input.size() - i, 1 + rng() % max_write);
    stream.feedSlice(input.substr(i, n));
    i += n;
  }
  return stream.handler.take();
}

Lines prop_by_table(std::string_view input) {
  RecordingStream stream;
  stream.feedReference(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
  return stream.handler.take();
}

TEST(StreamProperty, ByteByByteEqualsOneWrite) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    std::string input = terminal_test::random_terminal_output(rng, 1 + rng() % 2000);
    Lines whole = terminal_test::run(input);
    ASSERT_EQ(prop_in_writes(input, rng, 1), whole) << "round " << round << ": " << terminal_test::escape_bytes(input);
  }
}

TEST(StreamProperty, RandomWriteBoundariesEqualOneWrite) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    // Some inputs are longer than a 4096-byte piece.
    std::string input = terminal_test::random_terminal_output(rng, 1 + rng() % 12000);
    Lines whole = terminal_test::run(input);
    ASSERT_EQ(prop_in_writes(input, rng, 1 + rng() % 5000), whole) << "round " << round;
  }
}

TEST(StreamProperty, FastPathsEqualTableStepping) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string input = terminal_test::random_terminal_output(rng, 1 + rng() % 10000);
    ASSERT_EQ(terminal_test::run(input), prop_by_table(input)) << "round " << round << ": " << terminal_test::escape_bytes(input);
  }
}

TEST(StreamProperty, ShortTextBetweenSequencesEqualsTableStepping) {
  // Cursor motion and colour changes with a few characters at each stop, now and then a
  // control, a letter beyond ASCII or a run too long for the short path, across pieces.
  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    std::string input;
    while (input.size() < 9000) {
      input += rng() % 2 ? "\x1b[" + std::to_string(rng() % 50) + ";" + std::to_string(rng() % 200) + "H" : "\x1b[38;5;9m";
      size_t len = rng() % 20;
      for (size_t k = 0; k < len; ++k) input += static_cast<char>(' ' + rng() % 95);
      switch (rng() % 8) {
        case 0: input += "\r\n"; break;
        case 1: input += "\xc3\xa9"; break;
        case 2: input += "\x7f"; break;
        default: break;
      }
    }
    ASSERT_EQ(terminal_test::run(input), prop_by_table(input)) << "round " << round;
    ASSERT_EQ(prop_in_writes(input, rng, 300), prop_by_table(input)) << "round " << round;
  }
}

TEST(StreamProperty, NumericCsiEqualsTableStepping) {
  // Sequences of numbers and semicolons are dispatched straight from the bytes; around them
  // are the shapes that must go on to the parser: empty and trailing parameters, the
  // parameter limit, numbers past 65,535, colons, private markers, intermediates, controls
  // and ends of the input inside the sequence.
  const std::string cases[] = {
      "\x1b[H",          "\x1b[5;7H",        "\x1b[;7H",         "\x1b[5;H",        "\x1b[;H",
      "\x1b[;;m",        "\x1b[0;0f",        "\x1b[99999;70000H", "\x1b[00012C",     "\x1b[38:5:9m",
      "\x1b[38;5:9m",    "\x1b[?25l",        "\x1b[>c",          "\x1b[5 q",        "\x1b[5\x08A",
      "\x1b[5\x1b[6B",   "\x1b[2;3",         "\x1b[",            "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24m",
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25m",
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;m",
      "\x1b[1;48;2;10;20;30;38;5;200mx", "\x1b[3\xc3\xa9H",
  };
  std::mt19937 rng(11);
  for (const std::string& c : cases) {
    const std::string input = "ab" + c + "cd";
    ASSERT_EQ(terminal_test::run(input), prop_by_table(input)) << terminal_test::escape_bytes(input);
    // Cut at every byte: the sequence may end a write.
    for (size_t cut = 1; cut < input.size(); ++cut) {
      RecordingStream stream;
      stream.feedSlice(input.substr(0, cut));
      stream.feedSlice(input.substr(cut));
      ASSERT_EQ(stream.handler.take(), prop_by_table(input)) << terminal_test::escape_bytes(input) << " cut at " << cut;
    }
  }
}

TEST(StreamProperty, RandomBytesEqualTableStepping) {
  // Uniformly random bytes: mostly invalid UTF-8 and 8-bit controls.
  std::mt19937 rng(42);
  for (int round = 0; round < 200; ++round) {
    std::string input(1 + rng() % 6000, '\0');
    for (char& c : input) c = static_cast<char>(rng() & 0xFF);
    Lines whole = terminal_test::run(input);
    ASSERT_EQ(prop_by_table(input), whole) << "round " << round;
    ASSERT_EQ(prop_in_writes(input, rng, 7), whole) << "round " << round;
  }
}

}  // namespace
