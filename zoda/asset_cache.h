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

#include "zoda/app.h"
#include "zoda/async.h"
#include "zoda/executor.h"
#include "zoda/task.h"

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

[[noreturn]] void completed_twice();      // "a cached load completes only once"
[[noreturn]] void entry_type_mismatch();  // "asset cache entries are keyed by their asset type"

// One cache entry: the load's state, shared by every holder, and the task that fills it in.
template <class T>
class CachedLoad {
 public:
  using ui_thread_only = void;
  // The entities that asked while the load runs; they are notified once it ends.
  struct Loading {
    app::entity_map::AccessedSet waiting;
  };
  using State = std::variant<Loading, T>;

  // Starts `load` on the background executor at the default priority. Dropping the entry drops
  // the task and so cancels a load still running.
  CachedLoad(const BackgroundExecutor& background, Async<T> load)
      : state_(make_rc<RefCell<State>>(Loading{})), task_(background.spawn(std::move(load))) {}

  // A copy of the result once the load finished; nothing while it runs.
  std::optional<T> get() const {
    auto state = state_->borrow();
    if (const T* result = std::get_if<T>(&*state)) return *result;
    return std::nullopt;
  }
  bool is_loaded() const { return std::holds_alternative<T>(*state_->borrow()); }

  // Stores the finished result; answers the entities that waited for it.
  app::entity_map::AccessedSet complete(T result) {
    State previous = std::exchange(*state_->borrow_mut(), State(std::move(result)));
    Loading* loading = std::get_if<Loading>(&previous);
    if (!loading) completed_twice();
    return std::move(loading->waiting);
  }

  const Rc<RefCell<State>>& state() const { return state_; }
  // The background load, until the completion task (which owns it from then on) takes its place.
  Task<T>& task() { return task_; }

 private:
  Rc<RefCell<State>> state_;
  Task<T> task_;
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
      asset_cache::AssetEntry<A>{source, asset_cache::CachedLoad<Output>(background_executor(), A::load(source, *this))});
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
using asset_cache::CachedLoad;
using asset_cache::FxHasher;
}  // namespace zoda
