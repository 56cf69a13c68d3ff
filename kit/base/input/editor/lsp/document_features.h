// The code editor's document-wide language services, refreshed after every edit: colour literals
// and semantic tokens. Each request waits 100 ms before it asks, and every edit cancels and
// restarts it, so the services are asked only once typing pauses.
#pragma once

#include <memory>

#include "kit/base/input/base/state_fwd.h"
#include "kit/base/input/editor/lsp/lsp_types.h"
#include "zoda/base/index_range.h"
#include "zoda/fwd.h"

namespace dedo_rive::input {

class Rope;

namespace lsp {
class DocumentColorProvider;
class SemanticTokenProvider;
}  // namespace lsp

namespace document_features {

// Asks for the colours of `snapshot` after the pause; an answer replaces the stored colours
// unless it is too large, failed or equal to them.
zoda::Task<void> update_document_colors(std::shared_ptr<lsp::DocumentColorProvider> provider, Rope snapshot,
                                        zoda::Window& window, EditorContext& cx);

// Asks for the tokens of `range` of `snapshot` after the pause and decodes them with `legend`
// (taken when the request was made); they replace the stored tokens unless equal to them.
zoda::Task<void> update_semantic_tokens(std::shared_ptr<lsp::SemanticTokenProvider> provider,
                                        lsp::SemanticTokensLegend legend, Rope snapshot, zoda::IndexRange range,
                                        zoda::Window& window, EditorContext& cx);

// Restarts both requests for the current text; each installed service is asked for its legend
// once here.
void refresh_language_features(EditorState& state, zoda::Window& window, EditorContext& cx);

}  // namespace document_features
}  // namespace dedo_rive::input
