// The runtime's own store, and releasing an application's records with its generation.
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"

namespace rizi_vivuz::engine::quickjs {

// Makes the store on first call and returns the same one afterwards. The clear hook holds its own
// shared reference, so the store it clears stays alive for as long as the hook does.
entities::EntityStore& ShellRuntime::entity_store() {
  if (!entity_store_) {
    entity_store_ = std::make_shared<entities::EntityStore>(store_id_);
    hooks_.clear_entities = [store = entity_store_] { store->clear(); };
  }
  return *entity_store_;
}

}  // namespace rizi_vivuz::engine::quickjs

namespace rizi_vivuz::entities {

void release_application(engine::quickjs::ShellRuntime& runtime, const runtime::ApplicationGenerationRef& generation,
                         App* app) {
  EntityRelease release = runtime.entity_store().release_application(generation);
  // Reads the handle list before the next step, since retiring consumes `release`.
  engine::quickjs::nested_views(runtime).forget(release.handles);
  if (app) std::move(release).retire(*app);
  else release.cancel_owned_work();
}

}  // namespace rizi_vivuz::entities
