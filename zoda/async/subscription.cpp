#include "zoda/async/subscription_impl.h"

namespace zoda::subscription {

// The sets keyed by entity id or by the owner alone, with a plain observer callback: the shapes
// every owner's registries take.
template class SubscriberSet<app::entity_map::EntityId, Callback<bool()>>;
template class SubscriberSet<Unit, Callback<bool()>>;

}  // namespace zoda::subscription
