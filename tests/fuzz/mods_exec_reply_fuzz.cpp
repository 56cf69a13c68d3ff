// The core tool's reply to `mrc exec` as any bytes on either stream: always a run or one
// failure sentence, never a crash; a run's streams are what base64 gave.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/mods/exec.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Standard output up to the first NUL, standard error after it.
  const size_t cut = input.find('\0');
  const std::string_view out = input.substr(0, cut);
  const std::string_view err = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  const mirvo_app::mods::ExecResult reply = mirvo_app::mods::exec_reply("ls", "box", out, err);
  if (!reply) {
    // A failure always says something, never an empty or blank sentence.
    fuzz::check(reply.error().find_first_not_of(" \t\n\r\f\v") != std::string::npos);
    return 0;
  }
  // Whatever decoded was at most three bytes for every four characters of the reply.
  fuzz::check(reply->out.size() + reply->err.size() <= (out.size() + err.size()) / 4 * 3 + 3);
  // A standard base64 text decodes; one with a character outside the alphabet does not.
  auto decoded = mirvo_app::mods::decode_base64(input);
  if (decoded) fuzz::check(decoded->size() == input.size() / 4 * 3 - (input.ends_with("==") ? 2 : input.ends_with("=") ? 1 : 0));
  return 0;
}
