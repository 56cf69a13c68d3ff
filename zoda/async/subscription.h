// Subscriber sets: the one callback registry of the framework (event listeners, observers,
// release listeners, quit observers, window focus and bounds listeners...).
//
// A set maps an emitter key to its subscribers in registration order. `insert` registers an
// inactive subscriber and returns its `Subscription` (dropping it unsubscribes) and an activation
// action; only active subscribers are called. `retain` emits to a key: each active subscriber's
// callback is handed to `f`, which answers whether it stays. Callbacks may insert, unsubscribe and
// emit again while an emission runs: the key's subscribers are taken out of the set for the
// emission, and those inserted meanwhile are merged in behind them afterwards. UI thread only.
//
// Member definitions are in subscription_impl.h. The owner of each registry (the application,
// a window) instantiates its (key, callback) combination explicitly in its own .cpp file and
// lists it as an extern template beside its declaration: libstdc++ 12's move_only_function needs
// the complete parameter types (App, Window), which this header cannot see.
#pragma once

#include <compare>
#include <cstddef>
#include <utility>
#include <vector>

#include "zoda/app/entity_map.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"

namespace zoda::subscription {

// The key of a set whose owner is its only emitter.
struct Unit {
  friend constexpr auto operator<=>(Unit, Unit) = default;
};

class [[nodiscard]] Subscription {
 public:
  explicit Subscription(Callback<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription other) noexcept {
    std::swap(unsubscribe_, other.unsubscribe_);
    return *this;
  }
  ~Subscription() {
    if (unsubscribe_) std::exchange(unsubscribe_, nullptr)();
  }
  // The subscriber stays registered until its callback answers false or its key is removed.
  void detach() && { unsubscribe_ = nullptr; }

 private:
  Callback<void()> unsubscribe_;
};

template <class K, class Cb>
struct SubscriberSetState;

template <class K, class Cb>
class SubscriberSet {
 public:
  using ui_thread_only = void;

  SubscriberSet();
  // Copies share the set (the owner copies it before emitting, so callbacks may change the owner).
  SubscriberSet(const SubscriberSet& other);
  SubscriberSet& operator=(const SubscriberSet& other);
  ~SubscriberSet();

  // Registers an inactive subscriber under `key` with the next id. Running the activation
  // action (once, at any time) makes it callable.
  [[nodiscard]] std::pair<Subscription, Callback<void()>> insert(K key, Cb callback);
  // One emission to `key`: `f` gets each active subscriber's callback in id order and answers
  // whether it stays.
  void retain(const K& key, FnRef<bool(Cb&)> f);
  // Removes the key; yields the callbacks of its active subscribers in id order.
  std::vector<Cb> remove(const K& key);

  bool contains(const K& key) const;
  bool is_empty() const;

 private:
  Rc<RefCell<SubscriberSetState<K, Cb>>> state_;
};

extern template class SubscriberSet<app::entity_map::EntityId, Callback<bool()>>;
extern template class SubscriberSet<Unit, Callback<bool()>>;

}  // namespace zoda::subscription

namespace zoda {
using subscription::SubscriberSet;
using subscription::Subscription;
}  // namespace zoda
