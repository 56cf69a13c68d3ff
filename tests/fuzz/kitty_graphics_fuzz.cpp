// Kitty graphics command bodies (the bytes after `G`) on arbitrary bytes. The parser must never
// crash, must give the same outcome byte by byte, in one run and cut in two anywhere, must keep
// its payload under the limit and build only commands whose records agree with their action.
// The first byte picks the payload limit and where the body is cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "terminal/stream/kitty_graphics_parser.h"

namespace {

namespace kitty = terminal::kitty;

struct KgfOutcome {
  std::optional<terminal::Error> error;
  std::optional<kitty::Command> command;
};

KgfOutcome kgf_finish(kitty::Parser& parser) {
  terminal::Result<kitty::Command> c = parser.complete();
  if (!c) return {c.error(), std::nullopt};
  return {std::nullopt, std::move(*c)};
}

KgfOutcome kgf_bytewise(std::span<const uint8_t> body, uint64_t limit) {
  kitty::Parser parser(limit);
  for (uint8_t b : body) {
    if (auto r = parser.feed(b); !r) return {r.error(), std::nullopt};
    if (parser.payload_size() > limit) std::abort();
  }
  return kgf_finish(parser);
}

KgfOutcome kgf_runs(std::span<const uint8_t> body, size_t cut, uint64_t limit) {
  kitty::Parser parser(limit);
  for (std::span<const uint8_t> run : {body.first(cut), body.subspan(cut)}) {
    if (auto r = parser.feed(run); !r) return {r.error(), std::nullopt};
  }
  return kgf_finish(parser);
}

// The record's kind follows from the action.
size_t kgf_control_for(kitty::Action a) {
  switch (a) {
    case kitty::Action::query:
    case kitty::Action::transmit: return 0;
    case kitty::Action::transmit_and_display: return 1;
    case kitty::Action::display: return 2;
    case kitty::Action::delete_: return 3;
    case kitty::Action::animation_frame: return 4;
    case kitty::Action::animation_control: return 5;
    case kitty::Action::compose: return 6;
  }
  std::abort();
}

void kgf_same(const KgfOutcome& a, const KgfOutcome& b) {
  bool same = a.error == b.error && a.command.has_value() == b.command.has_value();
  if (same && a.command) {
    const kitty::Command& x = *a.command;
    const kitty::Command& y = *b.command;
    same = x.action == y.action && x.quiet == y.quiet && x.control.index() == y.control.index() &&
           std::ranges::equal(x.payload.bytes(), y.payload.bytes());
  }
  if (!same) {
    std::fprintf(stderr, "kitty graphics parse differs between ways of feeding\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr uint64_t limits[] = {0, 1, 4, 16, 64, 4096, kitty::Parser::default_payload_limit, 3};
  const uint64_t limit = limits[data[0] & 7];
  const std::span<const uint8_t> body(data + 1, size - 1);
  const size_t cut = body.empty() ? 0 : (data[0] >> 3) % (body.size() + 1);

  const KgfOutcome one = kgf_bytewise(body, limit);
  kgf_same(one, kgf_runs(body, cut, limit));
  kgf_same(one, kgf_runs(body, body.size(), limit));
  if (one.command) {
    const kitty::Command& c = *one.command;
    // Decoding never lengthens the payload, and a payload over the limit never completes.
    if (c.payload.size() > limit || c.quiet > 2) std::abort();
    if (c.control.index() != kgf_control_for(c.action)) std::abort();
  }
  return 0;
}
