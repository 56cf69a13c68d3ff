/*
 * Checks how a policy behaves as a value whose parts are shared to different degrees. A duplicate
 * gets its own copy of the name and capabilities, but the module registry and the stores sit in
 * cells that both policies see. The with_ methods consume a policy and hand back the changed one,
 * which is why the tests move a policy and assign the result to it again. Registering a module
 * puts a new registry into the shared cell, so a registry handle taken earlier keeps its old
 * contents. The default policy and the generation counter belong to the thread, and tests that
 * depend on their first state run on a new one.
 */
#include "kit/shell/policy/policy.h"

#include <gtest/gtest.h>

#include <thread>

#include "zoda_test/expect_fatal.h"

namespace rizi_vivuz::policy {
namespace {

using host_modules::HostModule;

// Runs `body` on a thread of its own: the default policy and the generation counter are per
// thread, so a fresh thread starts from their first state and the test's changes die with it.
template <class F>
void on_fresh_thread(F body) {
  std::thread thread(body);
  // Joining before returning means the checks made in the body are recorded while the test is
  // still running.
  thread.join();
}

TEST(Policy, ApplicationNameIsTrimmedOfUnicodeWhiteSpace) {
  struct Case {
    std::string_view given;
    std::string_view stored;
  };
  // Several of these white space characters take more than one byte in UTF-8, so trimming has to
  // remove whole characters. A name with nothing left after trimming falls back to "app", the same
  // name a policy has when none was given.
  const Case cases[] = {
      {"", "app"},
      {"   ", "app"},
      {"\t\n\u3000\u00a0", "app"},
      {"  notes  ", "notes"},
      {"\u2003my mod\u00a0", "my mod"},
      {"a\u00a0b", "a\u00a0b"},  // white space inside stays
      {"\xff name ", "\xff name"},  // bytes that are not UTF-8 are kept as text
  };
  for (const auto& c : cases) {
    Policy policy = Policy().with_application(c.given);
    EXPECT_EQ(policy.application(), c.stored) << c.given;
  }
  EXPECT_EQ(Policy().application(), "app");
}

TEST(Policy, DuplicatesShareHostModulesButOldRegistryHandlesDoNot) {
  Policy first;
  Policy second = first.duplicate();
  EXPECT_TRUE(first.shares_cells_with(second));
  // This handle is taken before the registration to keep hold of the registry that is about to be
  // replaced.
  zoda::Rc<host_modules::HostModules> before = first.modules();

  second = std::move(second).with_module_unchecked(HostModule("tools"));
  EXPECT_TRUE(first.modules()->modules().contains("tools"));
  EXPECT_TRUE(before->modules().empty());
  EXPECT_FALSE(ptr_eq(before, first.modules()));

  // The same change from the other side: the sharing has no owner, and it survives both policies
  // having been moved and assigned.
  first = std::move(first).with_module_unchecked(HostModule("more"));
  EXPECT_TRUE(second.modules()->modules().contains("more"));
  EXPECT_FALSE(Policy().shares_cells_with(first));
}

TEST(Policy, DuplicateCopiesCapabilitiesAndName) {
  Policy first = Policy().with_application("one").with_capabilities(
      capability::Capabilities().read_roots({"/a"}).execute(capability::ExecuteGrant::all()));
  // Replacing the capabilities of the duplicate must leave the original's read roots alone, while
  // the name set before duplicating comes along.
  Policy second = first.duplicate().with_capabilities(capability::Capabilities());
  EXPECT_EQ(first.capabilities().read_roots(), std::vector<std::string>{"/a"});
  EXPECT_TRUE(second.capabilities().read_roots().empty());
  EXPECT_EQ(second.application(), "one");
}

// The numbers depend on the exact order of steps: new policy 1, module added 2, module replaced 3,
// another policy 4, duplicate none, last policy 5. Creating one more policy in between would shift
// all later values.
TEST(Policy, RegistryGenerationsComeFromOnePerThreadCounter) {
  on_fresh_thread([] {
    Policy policy;
    EXPECT_EQ(policy.modules()->generation(), 1u);  // the first registry of the thread
    policy = std::move(policy).with_module_unchecked(HostModule("a"));
    EXPECT_EQ(policy.modules()->generation(), 2u);
    // Holds the registry of generation 2, to show below that replacing the module did not edit it:
    // its "a" still has no declarations.
    zoda::Rc<host_modules::HostModules> before = policy.modules();
    policy = std::move(policy).with_module_unchecked(HostModule("a").declarations("// replaced"));
    EXPECT_EQ(policy.modules()->generation(), 3u);
    EXPECT_EQ(policy.modules()->modules().size(), 1u);
    EXPECT_EQ(policy.modules()->modules().at("a").declarations(), "// replaced");
    EXPECT_FALSE(before->modules().at("a").declarations().has_value());
    Policy other;  // a new registry takes the next generation too
    EXPECT_EQ(other.modules()->generation(), 4u);
    Policy copy = policy.duplicate();  // sharing takes none
    EXPECT_EQ(Policy().modules()->generation(), 5u);
  });
}

TEST(Policy, HostModuleValidationFailureIsReturnedUnchanged) {
  auto refused = Policy().with_host_module(HostModule("console"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "`console` is one of the runtime's own module names and cannot be registered: a script importing it "
            "reaches the runtime, never this module. The reserved names are: zoda-deck, zoda, dedo-rive, "
            "rari-dodorivod, rizi-vivuz, vave-vav, buffer, console, crypto, fs/promises, net, os, path, process, "
            "url, websocket, zlib");

  // The leading spaces do not hide the exported function, and the function without export is not
  // counted, so the message names exec and not quiet.
  auto declared = Policy().with_host_module(
      HostModule("mirvo").declarations("  export declare function exec(): void;\nfunction quiet(): void;"));
  ASSERT_FALSE(declared.has_value());
  EXPECT_EQ(declared.error().message,
            "HostModule `mirvo` declares a different set of exports than it registers; declared but not registered: exec");

  // Without declarations there is nothing to compare with the registered exports, so a module with
  // neither is accepted.
  auto accepted = Policy().with_host_module(HostModule("mirvo"));
  ASSERT_TRUE(accepted.has_value());
  EXPECT_TRUE(accepted->modules()->modules().contains("mirvo"));
}

TEST(Policy, FreshPolicyHasSessionStorageButNoLocalStorage) {
  Policy policy;
  // Without a path the closure is not run. A closure that returns a value yields an empty optional
  // in that case, and one returning nothing yields false, as the next line checks.
  EXPECT_FALSE(policy.with_local_storage([](storage::Storage&) { return 1; }).has_value());
  EXPECT_FALSE(policy.with_local_storage([](storage::Storage&) {}));
  EXPECT_FALSE(policy.with_session_storage([](storage::Storage& store) { return store.persistent(); }));
  EXPECT_EQ(no_local_storage_message,
            "localStorage has no backing file; the host must call set_storage_path before the application runs");

  // The duplicate is made before the path is set, so it can know the store only through the shared
  // cell.
  Policy copy = policy.duplicate();
  policy = std::move(policy).with_storage_path("/data/store.json");
  auto path = copy.with_local_storage([](storage::Storage& store) { return store.path(); });
  EXPECT_EQ(path, "/data/store.json");  // the cell is shared with the duplicate
}

TEST(Policy, ReenteringABorrowedStoreIsFatal) {
  // The path is needed for the local case: without a store the outer closure would not run, and
  // the nested call would never meet a borrow.
  Policy policy = Policy().with_storage_path("/data/store.json");
  EXPECT_FATAL(policy.with_local_storage([&](storage::Storage&) { policy.with_local_storage([](storage::Storage&) {}); }),
               "already borrowed");
  EXPECT_FATAL(policy.with_session_storage([&](storage::Storage&) { policy.with_session_storage([](storage::Storage&) {}); }),
               "already borrowed");
  EXPECT_TRUE(policy.with_local_storage([](storage::Storage&) {}));  // the borrows ended with the error
}

TEST(PolicyDefault, IsMadeOnFirstUseAndReplacedBySetDefault) {
  on_fresh_thread([] {
    zoda::Rc<Policy> first = default_policy();
    EXPECT_EQ(first->application(), "app");
    // The first call made the policy and kept it; a second call must give the same object, not an
    // equal one.
    EXPECT_TRUE(ptr_eq(first, default_policy()));
    set_default(Policy().with_application("shell"));
    EXPECT_EQ(default_policy()->application(), "shell");
    EXPECT_EQ(first->application(), "app");
    EXPECT_EQ(first.strong_count(), 1u);  // the thread let go of the previous default
  });
}

TEST(PolicyDefault, ChangeInPlaceLeavesCapturedDefaultsAlone) {
  on_fresh_thread([] {
    set_default(Policy().with_application("first"));
    // No handle to the default is held at this point, unlike in the second change below.
    change_default([](Policy p) { return std::move(p).with_application("renamed"); });
    EXPECT_EQ(default_policy()->application(), "renamed");

    zoda::Rc<Policy> captured = default_policy();  // a view holding the default
    change_default([](Policy p) {
      // The two changes end up in different places: the store goes into the shared cell, so the
      // captured policy sees it, while the name belongs to the duplicate, so the captured policy
      // stays "renamed".
      return std::move(p).with_storage_path("/data/store.json").with_application("second");
    });
    EXPECT_EQ(captured->application(), "renamed");
    EXPECT_EQ(default_policy()->application(), "second");
    EXPECT_FALSE(ptr_eq(captured, default_policy()));
    // The duplicate shares the captured policy's cells, so both see the store.
    EXPECT_TRUE(captured->shares_cells_with(*default_policy()));
    EXPECT_TRUE(captured->with_local_storage([](storage::Storage&) {}));
  });
}

}  // namespace
}  // namespace rizi_vivuz::policy
