// Must not compile (with -Werror=unused-result): a subscription dropped at once unsubscribes.
#include "zoda/async/subscription.h"

void subscribe(zoda::SubscriberSet<zoda::subscription::Unit, zoda::Callback<bool()>>& set) {
  set.insert({}, [] { return true; });
}
