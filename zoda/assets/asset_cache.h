// The application's cache of asset loads: each (asset type, source) is loaded once and every
// request shares the one load and its result, errors included, until the entry is removed.
//
// An asset type names its source and output and how to load:
//
//   struct SvgAsset {
//     using Source = std::string;                                  // compared on lookup
//     using Output = Result<std::shared_ptr<const std::string>>;   // cheap to copy
//     static uint64_t source_hash(const Source& path);             // FxHasher over its fields
//     static Async<Output> load(const Source& path, App& app);     // runs in the background
//   };
//
// `App::asset_entry<A>(source)` starts the load the first time; `cached_asset` only looks.
// Included by the files that load assets (it brings the executors along), not by views.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/async/async.h"
#include "zoda/async/executor.h"
#include "zoda/async/task.h"

namespace zoda::asset_cache {

// The framework's hash of asset sources: each 64-bit word is added to the state, which is then
// multiplied by a fixed odd constant; the result is rotated left by 26 bits.
class FxHasher {
 public:
  static constexpr uint64_t kSeed = 0xf1357aea2e62a9c5;

  void write_u64(uint64_t word) { state_ = (state_ + word) * kSeed; }
  // The bytes in little-endian words (the last one padded with zeros), then their length.
  void write_bytes(std::string_view bytes);
  uint64_t finish() const { return std::rotl(state_, 26); }

 private:
  uint64_t state_ = 0;
};

template <class A>
concept Asset = std::copy_constructible<typename A::Source> && std::equality_comparable<typename A::Source> &&
                std::copy_constructible<typename A::Output> &&
                requires(const typename A::Source& source, App& app) {
                  { A::source_hash(source) } -> std::same_as<uint64_t>;
                  { A::load(source, app) } -> std::same_as<Async<typename A::Output>>;
                };

[[noreturn]] void completed_twice();      // "internal error: entered unreachable code: a cached load completes only once"
[[noreturn]] void entry_type_mismatch();  // "asset cache entries are keyed by their asset type"

template <class T>
class CachedLoad;

namespace detail {
template <class T>
Async<void> complete_cached_load(Task<T> load, WeakRc<RefCell<typename CachedLoad<T>::State>> state, AsyncApp cx);
}

// One cache entry: the load's state, shared by every holder, and the foreground task that stores
// the result once the background load ends.
template <class T>
class CachedLoad {
 public:
  using ui_thread_only = void;
  // The entities that asked while the load runs; they are notified once it ends.
  struct Loading {
    app::entity_map::AccessedSet waiting;
  };
  using State = std::variant<Loading, T>;

  // Starts `load` on the background executor at the middle priority and the task that completes
  // it on the UI thread. Dropping the entry drops that task, which drops the load and so cancels
  // it; a result that arrives after the entry went is dropped and notifies nobody.
  CachedLoad(App& app, Async<T> load)
      : state_(make_rc<RefCell<State>>(Loading{})), task_(start(app, std::move(load), state_.downgrade())) {}

  // A copy of the result once the load finished; nothing while it runs.
  std::optional<T> get() const {
    auto state = state_->borrow();
    if (const T* result = std::get_if<T>(&*state)) return *result;
    return std::nullopt;
  }
  bool is_loaded() const { return std::holds_alternative<T>(*state_->borrow()); }

  // The result when loaded; otherwise `viewer` joins the entities notified when it arrives.
  std::optional<T> get_or_wait(EntityId viewer) {
    auto state = state_->borrow_mut();
    if (const T* result = std::get_if<T>(&*state)) return *result;
    std::get<Loading>(*state).waiting.insert(viewer);
    return std::nullopt;
  }

  // Stores the finished result; answers the entities that waited for it.
  static app::entity_map::AccessedSet complete(RefCell<State>& cell, T result) {
    State previous = std::exchange(*cell.borrow_mut(), State(std::move(result)));
    Loading* loading = std::get_if<Loading>(&previous);
    if (!loading) completed_twice();
    return std::move(loading->waiting);
  }

  const Rc<RefCell<State>>& state() const { return state_; }

 private:
  static Task<void> start(App& app, Async<T> load, WeakRc<RefCell<State>> state) {
    Task<T> background = app.background_executor().spawn_with_priority(Priority::Normal, std::move(load));
    return app.foreground_executor().spawn(
        detail::complete_cached_load<T>(std::move(background), std::move(state), app.to_async()));
  }

  Rc<RefCell<State>> state_;
  Task<void> task_;
};

namespace detail {
template <class T>
Async<void> complete_cached_load(Task<T> load, WeakRc<RefCell<typename CachedLoad<T>::State>> state, AsyncApp cx) {
  T result = co_await std::move(load);
  Rc<RefCell<typename CachedLoad<T>::State>> cell = state.upgrade();
  if (!cell) co_return;  // the entry was removed
  app::entity_map::AccessedSet waiting = CachedLoad<T>::complete(*cell, std::move(result));
  cx.update([&](App& app) {
    for (EntityId id : waiting) app.notify(id);
  });
}
}  // namespace detail

void log_failed_asset(std::string_view description);  // "Failed to load asset: {}", once per load

// Asset type A whose failed loads are logged: A's load, then, when the output is an error, an
// error-level line "Failed to load asset: " with the error's text under "zoda::asset_cache".
template <Asset A>
struct AssetLogger {
  using Source = typename A::Source;
  using Output = typename A::Output;
  static uint64_t source_hash(const Source& source) { return A::source_hash(source); }
  static Async<Output> load(const Source& source, App& app) { return log_failure(A::load(source, app)); }

 private:
  static Async<Output> log_failure(Async<Output> load) {
    Output output = co_await std::move(load);
    if (!output) log_failed_asset(output.error().to_string());
    co_return output;
  }
};

// What the cache keeps per entry: the source itself, so that sources whose hashes collide stay
// apart, and the load.
template <Asset A>
struct AssetEntry {
  typename A::Source source;
  CachedLoad<typename A::Output> load;
};

template <class A>
bool entry_matches(const Box& entry, const typename A::Source& source) {
  if (!entry.is<AssetEntry<A>>()) entry_type_mismatch();
  return entry.downcast<AssetEntry<A>>().source == source;
}

}  // namespace zoda::asset_cache

namespace zoda::app {

template <class A>
asset_cache::CachedLoad<typename A::Output>* App::find_asset(const typename A::Source& source) {
  static_assert(asset_cache::Asset<A>);
  Box* entry = find_asset_erased(type_id<A>(), A::source_hash(source),
                                 [&](const Box& e) { return asset_cache::entry_matches<A>(e, source); });
  return entry ? &entry->downcast<asset_cache::AssetEntry<A>>().load : nullptr;
}

template <class A>
asset_cache::CachedLoad<typename A::Output>& App::asset_entry(const typename A::Source& source) {
  if (auto* load = find_asset<A>(source)) return *load;
  using Output = typename A::Output;
  Box entry = Box::make<asset_cache::AssetEntry<A>>(
      asset_cache::AssetEntry<A>{source, asset_cache::CachedLoad<Output>(*this, A::load(source, *this))});
  return insert_asset_erased(type_id<A>(), A::source_hash(source), std::move(entry))
      .template downcast<asset_cache::AssetEntry<A>>()
      .load;
}

template <class A>
std::optional<typename A::Output> App::cached_asset(const typename A::Source& source) {
  if (auto* load = find_asset<A>(source)) return load->get();
  return std::nullopt;
}

template <class A>
void App::remove_asset(const typename A::Source& source) {
  static_assert(asset_cache::Asset<A>);
  remove_asset_erased(type_id<A>(), A::source_hash(source),
                      [&](const Box& e) { return asset_cache::entry_matches<A>(e, source); });
}

}  // namespace zoda::app

namespace zoda {
using asset_cache::AssetLogger;
using asset_cache::CachedLoad;
using asset_cache::FxHasher;
}  // namespace zoda
