// Any arguments to the `mirvo` module's openOverlay and notify: an id or the refusal, never a
// crash; every id differs from every other; and only an accepted call reaches the window.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "src/mods/module.h"
#include "src/mods/request.h"
#include "support/json.h"
#include "tests/fuzz/fuzz_check.h"

namespace host = rizi_vivuz::host_modules;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mirvo_app::mods::RequestReceiver requests = mirvo_app::mods::install_request_channel();
  static const host::HostModule module = mirvo_app::mods::module({"fuzz", {}}, 1);
  static std::set<std::string> ids;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte picks the function; the rest is the arguments as a JSON array.
  if (input.empty()) return 0;
  const bool overlay = (input[0] & 1) == 0;
  auto parsed = support::json::parse(input.substr(1));
  if (!parsed || !parsed->is_array()) return 0;
  host::HostArguments args;
  for (const support::json::Value& item : *parsed->as_array()) args.values.push_back(mirvo_app::mods::to_host(item));
  const auto& call = *module.functions().at(overlay ? "openOverlay" : "notify");
  auto result = call(args);
  size_t sent = 0;
  while (requests.try_recv()) ++sent;
  if (!result) {
    fuzz::check(!result.error().message.empty());
    fuzz::check(sent == 0);
    return 0;
  }
  const std::string* id = std::get_if<std::string>(&result->value);
  fuzz::check(id && id->starts_with("o"));
  fuzz::check(ids.insert(*id).second);
  fuzz::check(sent == 1);
  return 0;
}
