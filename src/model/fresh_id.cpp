/*
 * Builds identifiers from a counter run through a keyed hash: a draw hashes the empty message
 * under the thread's current key pair and then steps the first key, so one seeding per thread
 * serves all later draws. Two draws fill the digits after the caller's prefix, and the machine
 * variant only puts the machine's name in front. The keys are thread-local, so drawing takes no
 * lock.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "src/model/model.h"
#include "support/siphash.h"

namespace mirvo_app::model {

namespace {

// SipHash-1-3 of the empty message: a keyed pseudo-random function, so consecutive keys give
// unrelated outputs.
uint64_t siphash13_empty(uint64_t k0, uint64_t k1) { return support::siphash::SipHasher13(k0, k1).finish(); }

struct Keys {
  uint64_t k0 = 0, k1 = 0;
  bool seeded = false;
};

uint64_t draw() {
  thread_local Keys keys;
  if (!keys.seeded) {
    uint64_t seed[2] = {0, 0};
    ssize_t got = 0;
    // A signal may interrupt the call before any byte arrives; only that failure is retried.
    do got = ::getrandom(seed, sizeof seed, 0);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof seed)) {
      // No kernel randomness: fall back to the clock and this thread's address.
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      seed[0] ^= static_cast<uint64_t>(ts.tv_nsec) * 0x9e3779b97f4a7c15ULL ^ static_cast<uint64_t>(ts.tv_sec);
      seed[1] ^= reinterpret_cast<uintptr_t>(&keys);
    }
    keys = Keys{seed[0], seed[1], true};
  }
  uint64_t out = siphash13_empty(keys.k0, keys.k1);
  keys.k0 += 1;  // wraps
  return out;
}

// Takes the top four bits first and keeps leading zeros, so 255 gives fourteen zeros and then
// "ff".
void append_hex16(std::string& out, uint64_t v) {
  static constexpr char hex[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(hex[(v >> shift) & 15]);
}

}  // namespace

std::string Model::fresh_id(std::string_view prefix) {
  std::string out;
  out.reserve(prefix.size() + 32);
  out += prefix;
  append_hex16(out, draw());
  append_hex16(out, draw());
  return out;
}

std::string Model::fresh_id_on(std::string_view prefix, std::optional<std::string_view> machine) {
  if (!machine) return fresh_id(prefix);
  std::string out(*machine);
  out.push_back('/');
  out += fresh_id(prefix);
  return out;
}

}  // namespace mirvo_app::model
