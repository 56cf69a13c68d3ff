// Entity types and helpers shared by the application tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zoda/app.h"
#include "zoda_test/app.h"

namespace zoda_app_test {

using zoda::AnyView;
using zoda::App;
using zoda::Context;
using zoda::Entity;
using zoda::EntityId;
using zoda::EventEmitter;
using zoda::Subscription;
using zoda::Window;
using zoda::WindowHandle;
using zoda::WindowId;
using zoda_test::TestApp;

struct Changed {
  int value = 0;
};
struct Other {};

struct Counter : EventEmitter<Changed>, EventEmitter<Other> {
  int count = 0;
};

struct Root {};

template <class T>
Entity<T> make(TestApp& t, T value = T{}) {
  return t.update([&](App& app) { return app.new_entity<T>([&](Context<T>&) { return std::move(value); }); });
}

// Opens a window whose root view is a new Root entity.
inline WindowHandle<Root> open_root_window(TestApp& t) {
  return t.open_window<Root>([](Window&, App& app) { return app.new_entity<Root>([](Context<Root>&) { return Root{}; }); });
}

using Log = std::vector<std::string>;

}  // namespace zoda_app_test
