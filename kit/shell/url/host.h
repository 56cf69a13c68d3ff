// Internal to the URL parser: hosts and percent-encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rizi_vivuz::url::detail {

// The byte sets whose members are written as %XX. Every byte outside printable ASCII belongs to
// all of them.
enum class EncodeSet : uint8_t { c0_control, fragment, query, special_query, path, userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);
void percent_encode(std::string& out, unsigned char byte, EncodeSet set);

// The serialised host of `input` (the text between "//" or "@" and the port or path): "[v6]", a
// dotted IPv4 address, an ASCII domain, or for non-special URLs (`opaque`) an opaque host.
// Nothing when the host is not valid.
std::optional<std::string> parse_host(std::string_view input, bool opaque);

}  // namespace rizi_vivuz::url::detail
