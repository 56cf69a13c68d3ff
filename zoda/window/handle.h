// Names of windows. The application owns every window; code outside it names one by its
// `WindowId` (or a handle that carries the id and the root view's type) and asks the
// application to lend the window out for one update.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "zoda/base/type_tag.h"

namespace zoda::app {
class App;
class AsyncApp;
}

namespace zoda::window::handle {

// A slot of the application's window registry and the slot's version: the id of a removed
// window never matches again, even after its slot was reused.
struct WindowId {
  uint32_t index = 0;
  uint32_t version = 0;  // odd while the slot is live; 0 never names a window

  constexpr uint64_t as_u64() const { return (uint64_t{version} << 32) | index; }
  friend constexpr bool operator==(WindowId, WindowId) = default;
  friend constexpr auto operator<=>(WindowId a, WindowId b) { return a.as_u64() <=> b.as_u64(); }
};

struct WindowIdHash {
  size_t operator()(WindowId id) const { return std::hash<uint64_t>()(id.as_u64()); }
};

// A window's id and the type of its root view.
class AnyWindowHandle {
 public:
  AnyWindowHandle() = default;
  AnyWindowHandle(WindowId id, TypeId root_type) : id_(id), root_type_(root_type) {}

  WindowId window_id() const { return id_; }
  TypeId root_type() const { return root_type_; }
  friend bool operator==(const AnyWindowHandle& a, const AnyWindowHandle& b) { return a.id_ == b.id_; }

  // `f(AnyView root, Window&, App&) -> R` in an update of the window (defined in
  // zoda/window/window_handles.h): R, or "app was released", "app is already borrowed", "app is
  // quitting" or "window not found".
  template <class F>
  auto update(const app::AsyncApp& cx, F&& f) const;

 private:
  WindowId id_;
  TypeId root_type_ = nullptr;
};

// A handle to a window whose root view is a V. `update` (zoda/app/app.h) runs a callback on the
// root view's value inside an update of the window.
template <class V>
class WindowHandle {
 public:
  explicit WindowHandle(WindowId id) : any_(id, type_id<V>()) {}

  WindowId window_id() const { return any_.window_id(); }
  const AnyWindowHandle& any() const { return any_; }
  operator const AnyWindowHandle&() const { return any_; }

  // F(V&, Window&, Context<V>&) -> R; gives R, or "window not found", or "the type of the
  // window's root view has changed".
  template <class F>
  auto update(app::App& app, F&& f) const;

 private:
  AnyWindowHandle any_;
};

}  // namespace zoda::window::handle

namespace zoda::window {
using handle::AnyWindowHandle;
using handle::WindowHandle;
using handle::WindowId;
using handle::WindowIdHash;
}  // namespace zoda::window

namespace zoda {
using window::AnyWindowHandle;
using window::WindowHandle;
using window::WindowId;
}  // namespace zoda
