// How a field presents its inline tokens.
#pragma once

namespace dedo_rive::input {

struct InlineTokenPresentation {
  // Turns inline tokens off for the field: no token edits, no hover or activation.
  bool tokens_unsupported = false;
};

}  // namespace dedo_rive::input
