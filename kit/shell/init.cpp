#include "kit/shell/init.h"

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/syntax/syntax_highlighter.h"

namespace rizi_vivuz {

void init(zoda::App&) {
  entities::highlighter_port() = &syntax::make_highlighter;
  engine::quickjs::install_interaction_layer();
}

}  // namespace rizi_vivuz
