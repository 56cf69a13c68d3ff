#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/log.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_library.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/type_tag.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_foundation_test {

struct Widget {
  int size = 0;
};
template <class T>
struct Holder {};

TEST(TypeTag, NamesTypesInFullAndTellsThemApart) {
  EXPECT_EQ(zoda::type_name_v<Widget>, "zoda_foundation_test::Widget");
  EXPECT_EQ(zoda::type_name_v<Holder<zoda::Box>>, "zoda_foundation_test::Holder<zoda::box::Box>");
  EXPECT_EQ(zoda::type_id<Widget>(), zoda::type_id<Widget>());
  EXPECT_NE(zoda::type_id<Widget>(), zoda::type_id<Holder<int>>());
  EXPECT_EQ(zoda::type_id<Widget>()->name, "zoda_foundation_test::Widget");
}

TEST(Box, HoldsOneValueAndChecksItsType) {
  zoda::Box box = zoda::Box::make<Widget>(Widget{3});
  EXPECT_TRUE(box.is<Widget>());
  EXPECT_EQ(box.downcast<Widget>().size, 3);
  EXPECT_FATAL((void)box.downcast<int>(), "cannot downcast a Box of zoda_foundation_test::Widget to int");
  zoda::Box moved = std::move(box);
  EXPECT_FALSE(box);
  EXPECT_FATAL((void)box.downcast<Widget>(), "cannot downcast a Box of nothing to zoda_foundation_test::Widget");
}

// A text whose boxes come from the block pool, and which counts its destructions.
struct PooledText {
  using rc_pooled = void;
  std::string text;
  int* destroyed = nullptr;
  PooledText(std::string t, int* d) : text(std::move(t)), destroyed(d) {}
  PooledText(const PooledText&) = delete;
  ~PooledText() { ++*destroyed; }
};

struct PlainText {
  std::string text;
  int* destroyed = nullptr;
  PlainText(std::string t, int* d) : text(std::move(t)), destroyed(d) {}
  PlainText(const PlainText&) = delete;
  ~PlainText() { ++*destroyed; }
};

// The value goes with the last strong handle and the box with the last weak one, wherever the
// box came from.
template <class T>
void expect_shares_and_upgrades_while_alive() {
  int destroyed = 0;
  zoda::Rc<T> a = zoda::make_rc<T>(std::string(40, 'x'), &destroyed);
  zoda::Rc<T> b = a;
  zoda::WeakRc<T> weak = a.downgrade();
  EXPECT_EQ(a.strong_count(), 2u);
  EXPECT_TRUE(ptr_eq(a, b));
  a = {};
  EXPECT_EQ(weak.upgrade()->text, std::string(40, 'x'));
  EXPECT_EQ(destroyed, 0);
  zoda::Rc<T> moved = std::move(b);
  b = {};  // releasing a moved-from handle does nothing
  EXPECT_EQ(destroyed, 0);
  moved = {};
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(weak.upgrade());
  EXPECT_TRUE(weak.expired());
  weak = {};
  zoda::Rc<T> again = zoda::make_rc<T>("y", &destroyed);  // may take the freed box
  EXPECT_EQ(again->text, "y");
  again = {};
  EXPECT_EQ(destroyed, 2);
}

TEST(Rc, SharesAndUpgradesWhileAlive) {
  zoda::Rc<std::string> a = zoda::make_rc<std::string>("x");
  zoda::WeakRc<std::string> weak = a.downgrade();
  a = {};
  EXPECT_TRUE(weak.expired());
  expect_shares_and_upgrades_while_alive<PlainText>();
  expect_shares_and_upgrades_while_alive<PooledText>();
}

// Texts past the inline size live in one counted block: copies share its bytes and outlive the
// text they were made from; sizes at the inline limit and embedded NULs keep every byte.
TEST(SharedString, LongTextsShareOneBlock) {
  using zoda::SharedString;
  for (const std::string& text : {std::string(22, 'a'), std::string(23, 'b'), std::string(4096, 'c'),
                                  std::string("with\0nul and more than twenty-two bytes", 39)}) {
    SCOPED_TRACE(text.size());
    auto original = std::make_unique<SharedString>(text);
    EXPECT_EQ(original->size(), text.size());
    EXPECT_EQ(original->view(), text);
    SharedString copy = *original;
    if (text.size() > 22) EXPECT_EQ(copy.data(), original->data());
    SharedString moved = std::move(*original);
    original.reset();
    EXPECT_EQ(copy.view(), text);
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(std::hash<SharedString>()(moved), std::hash<std::string_view>()(text));
    copy = SharedString();
    EXPECT_EQ(moved.view(), text);
  }
}

// A text grown by appends: each step writes only its tail into the buffer the earlier texts
// share, and every text keeps the bytes it had.
TEST(SharedString, AppendedTextsShareOneBufferAndKeepTheirOwnText) {
  using zoda::SharedString;
  EXPECT_EQ(SharedString("short").appended(" one"), "short one");  // still inline
  const std::string long_tail(40, 'x');
  SharedString base("start");
  EXPECT_EQ(base.appended(""), "start");
  SharedString a = base.appended(long_tail);
  SharedString b = a.appended("+b");
  SharedString c = b.appended("+c");
  EXPECT_EQ(a, "start" + long_tail);
  EXPECT_EQ(b, "start" + long_tail + "+b");
  EXPECT_EQ(c, "start" + long_tail + "+b+c");
  EXPECT_EQ(b.data(), a.data());  // written into the room `a` left
  EXPECT_EQ(c.data(), a.data());
  // `a` has been appended to already: a second branch from it gets a buffer of its own.
  SharedString other = a.appended("+other");
  EXPECT_EQ(other, "start" + long_tail + "+other");
  EXPECT_NE(other.data(), a.data());
  EXPECT_EQ(c, "start" + long_tail + "+b+c");
  // Past the room left, the text moves to a larger buffer; the older texts stay as they were.
  std::string grown = c.str();
  SharedString d = c;
  for (int i = 0; i < 200; ++i) {
    d = d.appended("0123456789");
    grown += "0123456789";
  }
  EXPECT_EQ(d, grown);
  EXPECT_EQ(c, "start" + long_tail + "+b+c");
  SharedString copy = d;
  d = SharedString();
  EXPECT_EQ(copy, grown);  // a copy holds the buffer

  // Two threads appending to the same text: one writes into its buffer, the other copies.
  const SharedString fresh = base.appended(long_tail);
  SharedString left, right;
  std::thread t([&] { left = fresh.appended("left side"); });
  right = fresh.appended("right side");
  t.join();
  EXPECT_EQ(left, fresh.str() + "left side");
  EXPECT_EQ(right, fresh.str() + "right side");
  EXPECT_TRUE(left.data() == fresh.data() || right.data() == fresh.data());
}

TEST(FnRef, CallsWithoutOwning) {
  int calls = 0;
  auto add = [&calls](int n) { return calls += n; };
  zoda::FnRef<int(int)> ref = add;
  EXPECT_EQ(ref(2), 2);
  EXPECT_EQ(ref(3), 5);
}

TEST(Error, CarriesAFixedTextAndADetail) {
  struct Case {
    zoda::Errc code;
    const char* text;
  } cases[] = {
      {zoda::Errc::window_not_found, "window not found"},
      {zoda::Errc::app_released, "app was released"},
      {zoda::Errc::app_quitting, "app is quitting"},
      {zoda::Errc::entity_released, "entity released"},
      {zoda::Errc::no_current_window, "entity has no current window"},
  };
  for (const Case& c : cases) EXPECT_EQ(zoda::Error(c.code).message(), c.text);
  EXPECT_EQ(zoda::Error(zoda::Errc::io, "disk full").to_string(), "input or output failed: disk full");
  zoda::Result<int> failed = zoda::err(zoda::Errc::entity_released);
  EXPECT_EQ(failed.error().message(), "entity released");
}

// Error lines logged while it lives.
struct LoggedErrors {
  LoggedErrors() { support::log::set_sink(&sink, this); }
  ~LoggedErrors() { support::log::set_sink(nullptr, nullptr); }
  static void sink(void* self, support::log::Level level, std::string_view line) {
    if (level == support::log::Level::Error) static_cast<LoggedErrors*>(self)->lines.emplace_back(line);
  }
  std::vector<std::string> lines;
};

TEST(SharedLibrary, ResolvesEntryPointsAndNamesWhatIsMissing) {
  {
    LoggedErrors logged;
    zoda::Result<zoda::SharedLibrary> libc = zoda::SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(libc.has_value());
    size_t (*length)(const char*) = nullptr;
    libc->resolve(length, "strlen");
    ASSERT_TRUE(libc->complete().has_value());
    EXPECT_EQ(length("four"), 4u);
    EXPECT_TRUE(logged.lines.empty());
  }
  {
    LoggedErrors logged;
    zoda::Result<zoda::SharedLibrary> missing = zoda::SharedLibrary::open("libmirvo-not-installed.so.1");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), zoda::Errc::platform);
    EXPECT_NE(missing.error().detail().find("libmirvo-not-installed.so.1"), std::string::npos);
    ASSERT_EQ(logged.lines.size(), 1u);
    EXPECT_NE(logged.lines[0].find("libmirvo-not-installed.so.1"), std::string::npos);
  }
  {
    LoggedErrors logged;
    zoda::Result<zoda::SharedLibrary> libc = zoda::SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(libc.has_value());
    void (*absent)() = nullptr;
    void (*other)() = nullptr;
    size_t (*length)(const char*) = nullptr;
    libc->resolve(absent, "mirvo_no_such_function");
    libc->resolve(length, "strlen");
    libc->resolve(other, "mirvo_nor_this_one");
    EXPECT_EQ(absent, nullptr);
    zoda::Result<void> complete = libc->complete();
    ASSERT_FALSE(complete.has_value());
    EXPECT_EQ(complete.error().detail(), "libc.so.6 lacks mirvo_no_such_function");
    ASSERT_EQ(logged.lines.size(), 1u);
    EXPECT_NE(logged.lines[0].find("mirvo_no_such_function"), std::string::npos);
  }
}

TEST(Fatal, ThrowsWithItsPlaceAndBacktrace) {
  try {
    zoda::fatal("programming error");
    FAIL();
  } catch (const zoda::FatalError& e) {
    EXPECT_EQ(e.message, "programming error");
    EXPECT_NE(std::string(e.where.file_name()).find("foundation_test.cpp"), std::string::npos);
    EXPECT_FALSE(e.backtrace.empty());
  }
}

TEST(FatalDeathTest, BoundariesAndDestructorsEndTheProcessNamingTheError) {
  EXPECT_DEATH(zoda::fatal_boundary([] { zoda::fatal("at a boundary"); }), "fatal: at a boundary");
  struct FailsInDestructor {
    ~FailsInDestructor() { zoda::fatal("in a destructor"); }
  };
  EXPECT_DEATH({ FailsInDestructor f; }, "fatal: in a destructor");
}

}  // namespace zoda_foundation_test
