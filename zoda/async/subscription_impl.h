// Member definitions of SubscriberSet, for the files that instantiate it.
#pragma once

#include <map>
#include <optional>

#include "zoda/async/subscription.h"

namespace zoda::subscription {

// Shared by the set's entry and both closures made in `insert`, so a subscriber can be switched
// even while an emission has moved its entry out of the map.
struct SubscriberFlags {
  bool active = false;   // set by the activation action
  bool dropped = false;  // set when the subscription goes: never called again
};

template <class Cb>
struct Subscriber {
  Rc<SubscriberFlags> flags;
  Cb callback;
};

template <class K, class Cb>
struct SubscriberSetState {
  using Inner = std::map<size_t, Subscriber<Cb>>;
  // Empty while an emission to the key holds its subscribers.
  std::map<K, std::optional<Inner>> subscribers;
  // One counter serves all keys, so map order is registration order and merging two maps of a key
  // meets no equal ids.
  size_t next_subscriber_id = 0;
};

template <class K, class Cb>
SubscriberSet<K, Cb>::SubscriberSet() : state_(make_rc<RefCell<SubscriberSetState<K, Cb>>>()) {}

template <class K, class Cb>
SubscriberSet<K, Cb>::SubscriberSet(const SubscriberSet& other) = default;
template <class K, class Cb>
SubscriberSet<K, Cb>& SubscriberSet<K, Cb>::operator=(const SubscriberSet& other) = default;
template <class K, class Cb>
SubscriberSet<K, Cb>::~SubscriberSet() = default;

template <class K, class Cb>
std::pair<Subscription, Callback<void()>> SubscriberSet<K, Cb>::insert(K key, Cb callback) {
  Rc<SubscriberFlags> flags = make_rc<SubscriberFlags>();
  size_t id;
  {
    auto state = state_->borrow_mut();
    id = state->next_subscriber_id++;
    auto& inner = state->subscribers[key];
    // Either the key is new or an emission holds its subscribers; in the second case this fresh
    // map gathers newcomers until `retain` merges them.
    if (!inner) inner.emplace();
    inner->emplace(id, Subscriber<Cb>{flags, std::move(callback)});
  }
  // Capturing `state_` keeps the shared state alive, so a Subscription may outlive the set object.
  Callback<void()> unsubscribe = [flags, set = state_, key = std::move(key), id] {
    // Set before the lookup, because an emission that holds the entry learns of the unsubscribe
    // only through this flag.
    flags->dropped = true;
    typename SubscriberSetState<K, Cb>::Inner::node_type removed;  // destroyed once the set is free again
    auto state = set->borrow_mut();
    auto found = state->subscribers.find(key);
    if (found == state->subscribers.end() || !found->second) return;  // removed, or held by an emission
    removed = found->second->extract(id);
    if (found->second->empty()) state->subscribers.erase(found);
  };
  Callback<void()> activate = [flags] { flags->active = true; };
  return {Subscription(std::move(unsubscribe)), std::move(activate)};
}

template <class K, class Cb>
void SubscriberSet<K, Cb>::retain(const K& key, FnRef<bool(Cb&)> f) {
  typename SubscriberSetState<K, Cb>::Inner walked;
  {
    auto state = state_->borrow_mut();
    auto found = state->subscribers.find(key);
    // Absent, or an emission further up the stack holds them and nobody was inserted since.
    if (found == state->subscribers.end() || !found->second) return;
    walked = std::move(*found->second);
    // A moved-from optional still has a value. The reset marks the key as held: until someone
    // inserts, a nested emission finds nothing to walk and unsubscribing only sets the flag.
    found->second.reset();
  }
  for (auto it = walked.begin(); it != walked.end();) {
    SubscriberFlags& flags = *it->second.flags;
    if (!flags.active) {
      ++it;
    } else if (flags.dropped) {
      it = walked.erase(it);
    } else {
      // No borrow is held here, so the callback may use the set. If active subscribers 0 and 1 are
      // walked and 0 inserts 2, this pass calls 0 and 1; when both stay, the map ends as 0, 1, 2.
      bool stay = f(it->second.callback);
      // The flag is read again after the call: a callback that dropped its own subscription goes
      // even if it answered true.
      if (stay && !flags.dropped) ++it;
      else it = walked.erase(it);
    }
  }
  auto state = state_->borrow_mut();
  auto found = state->subscribers.find(key);
  if (found != state->subscribers.end()) {
    if (found->second) walked.merge(*found->second);  // inserted meanwhile: higher ids, behind
    if (walked.empty()) state->subscribers.erase(found);
    else found->second.emplace(std::move(walked));
  } else if (!walked.empty()) {
    state->subscribers.emplace(key, std::move(walked));
  }
}

template <class K, class Cb>
std::vector<Cb> SubscriberSet<K, Cb>::remove(const K& key) {
  // Declared outside the borrow, so callbacks destroyed with it may reach the set again.
  std::optional<typename SubscriberSetState<K, Cb>::Inner> inner;
  {
    auto state = state_->borrow_mut();
    auto found = state->subscribers.find(key);
    if (found == state->subscribers.end()) return {};
    inner = std::move(found->second);
    state->subscribers.erase(found);
  }
  std::vector<Cb> active;
  if (inner)
    for (auto& [id, subscriber] : *inner)
      if (subscriber.flags->active) active.push_back(std::move(subscriber.callback));
  return active;  // the inactive ones go with `inner`
}

template <class K, class Cb>
bool SubscriberSet<K, Cb>::contains(const K& key) const {
  // Inactive subscribers count too, and so does a key whose subscribers an emission holds.
  return state_->borrow()->subscribers.contains(key);
}

template <class K, class Cb>
bool SubscriberSet<K, Cb>::is_empty() const {
  return state_->borrow()->subscribers.empty();
}

}  // namespace zoda::subscription
