// What a code editor keeps of its document-wide language services: the colour literals with the
// colours they denote, and the decoded semantic tokens with their type names.
#pragma once

#include "kit/base/input/editor/lsp/lsp_types.h"
#include "zoda/base/color.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::input {

struct DocumentColor {
  lsp::Range range;
  zoda::Hsla color;
  friend bool operator==(const DocumentColor&, const DocumentColor&) = default;
};

// A decoded token: always on one line, `range.end.character` = start + length.
struct SemanticToken {
  lsp::Range range;
  zoda::SharedString type;
  friend bool operator==(const SemanticToken&, const SemanticToken&) = default;
};

}  // namespace dedo_rive::input
