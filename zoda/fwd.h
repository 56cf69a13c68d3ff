// Forward declarations of the framework's widely used types.
#pragma once

#include <cstdint>

namespace zoda::app {
class App;
}
namespace zoda::app::entity_map {
// Incomplete here, like the classes around it: a header can name it in pointers, references and
// function declarations, but storing one by value or reading a member needs the full definition.
struct EntityId;
class AnyEntity;
class AnyWeakEntity;
template <class T>
class Entity;
template <class T>
class WeakEntity;
class EntityMap;
}  // namespace zoda::app::entity_map
namespace zoda::arena {
class Arena;
class AnyArenaRef;
template <class T>
class ArenaRef;
}  // namespace zoda::arena
namespace zoda::async {
template <class T>
class Async;
}
namespace zoda::box {
class Box;
}
namespace zoda::executor {
class BackgroundExecutor;
class ForegroundExecutor;
}  // namespace zoda::executor
namespace zoda::platform::dispatcher {
class PlatformDispatcher;
// The fixed underlying type lets code store and pass a Priority by value without seeing its
// enumerators. The definition must repeat uint8_t, or a file that sees both fails to compile.
enum class Priority : uint8_t;
}  // namespace zoda::platform::dispatcher
namespace zoda::subscription {
class Subscription;
}
namespace zoda::task {
template <class T>
class Task;
}
namespace zoda::window {
class Window;
}

namespace zoda {
using app::App;
using app::entity_map::AnyEntity;
using app::entity_map::AnyWeakEntity;
using app::entity_map::Entity;
using app::entity_map::EntityId;
using app::entity_map::WeakEntity;
using arena::AnyArenaRef;
using arena::Arena;
using arena::ArenaRef;
using async::Async;
using box::Box;
using executor::BackgroundExecutor;
using executor::ForegroundExecutor;
using subscription::Subscription;
using task::Task;
using window::Window;
}  // namespace zoda
