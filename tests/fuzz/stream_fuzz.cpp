// The write entry on arbitrary bytes: it must never crash, and the bulk paths, the table
// stepping and any cutting of the input into writes must all give the same actions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/terminal/recorder.h"

namespace {

std::vector<std::string> fuzz_run_reference(std::span<const uint8_t> input) {
  terminal_test::RecordingStream stream;
  stream.feedReference(input);
  return stream.handler.take();
}

std::vector<std::string> fuzz_run_cut(std::span<const uint8_t> input, size_t step) {
  terminal_test::RecordingStream stream;
  for (size_t i = 0; i < input.size(); i += step) stream.feedSlice(input.subspan(i, std::min(step, input.size() - i)));
  return stream.handler.take();
}

void fuzz_expect(bool same, const char* what) {
  if (same) return;
  std::fprintf(stderr, "stream mismatch: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  terminal_test::RecordingStream stream;
  stream.feedSlice(input);
  std::vector<std::string> whole = stream.handler.take();
  fuzz_expect(whole == fuzz_run_reference(input), "one write against table stepping");
  fuzz_expect(whole == fuzz_run_cut(input, 1), "one write against byte by byte");
  // A cut chosen by the input itself, so the fuzzer can steer it.
  if (size > 0) fuzz_expect(whole == fuzz_run_cut(input, 1 + data[0] % 61), "one write against cut writes");
  return 0;
}
