// Entity types and helpers shared by the application tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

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

struct Root : zoda_test::DrawsNothing<Root> {};

template <class T>
Entity<T> make(TestApp& t, T value = T{}) {
  return t.update([&](App& app) { return app.new_entity<T>([&](Context<T>&) { return std::move(value); }); });
}

// Opens a window whose root view is a new Root entity.
inline WindowHandle<Root> open_root_window(TestApp& t) {
  return t.open_window<Root>([](Window&, App& app) { return app.new_entity<Root>([](Context<Root>&) { return Root{}; }); });
}

using Log = std::vector<std::string>;

constexpr zoda::Duration ms(int64_t n) { return zoda::Duration::milliseconds(n); }

// Captures the error records of "zoda::app" (message and fields, without the time stamp);
// restores the default sink and filter after.
class AppLog {
 public:
  AppLog() {
    support::log::set_sink(&sink, this);
    support::log::set_filter(support::log::Filter::parse("zoda::app=error"));
  }
  ~AppLog() {
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
  AppLog(const AppLog&) = delete;
  AppLog& operator=(const AppLog&) = delete;
  std::vector<std::string> lines;

 private:
  static void sink(void* self, support::log::Level, std::string_view line) {
    std::string text(line);
    size_t at = text.find("zoda::app: ");
    static_cast<AppLog*>(self)->lines.push_back(at == std::string::npos ? text : text.substr(at + 11));
  }
};

}  // namespace zoda_app_test
