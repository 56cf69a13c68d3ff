// The deadline watchdog: a budget per stretch of script, chosen by the innermost frame's phase,
// restarted by every new call generation or detached entry, and overridden by a passed close
// deadline.
#include <gtest/gtest.h>

#include "kit/shell/engine/quickjs/sandbox.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using qjs::sandbox::Watchdog;
using zoda::Duration;

zoda::Instant at(int64_t ms) { return zoda::Instant{ms * 1'000'000}; }

TEST(Watchdog, BudgetsByPhaseCountFromTheFirstPollOfAKey) {
  struct Case {
    std::optional<scope::Phase> phase;
    int64_t budget_ms;
  };
  const Case cases[] = {{scope::Phase::Render, 50}, {scope::Phase::Layout, 50},   {scope::Phase::Event, 500},
                        {scope::Phase::Task, 500},  {std::nullopt, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(scope::phase_name(c.phase)));
    Watchdog w;
    w.started = at(0);
    std::optional<scope::CallScopeGuard> frame;
    if (c.phase) frame.emplace(bare_frame(*c.phase));
    EXPECT_FALSE(w.should_interrupt(at(1000)));  // the clock starts here, not at construction
    EXPECT_FALSE(w.should_interrupt(at(1000 + c.budget_ms)));  // exactly the budget: not past it
    EXPECT_TRUE(w.should_interrupt(at(1000 + c.budget_ms + 1)));
  }
}

TEST(Watchdog, NewCallGenerationsAndDetachedEntriesGetFreshBudgets) {
  Watchdog w;
  {
    auto first = bare_frame(scope::Phase::Render);
    EXPECT_FALSE(w.should_interrupt(at(0)));
    EXPECT_FALSE(w.should_interrupt(at(40)));
  }
  {
    auto second = bare_frame(scope::Phase::Render);  // 40 ms more, but a new call
    EXPECT_FALSE(w.should_interrupt(at(41)));
    EXPECT_FALSE(w.should_interrupt(at(81)));
    EXPECT_TRUE(w.should_interrupt(at(92)));
  }
  qjs::sandbox::advance_detached_execution();
  EXPECT_FALSE(w.should_interrupt(at(100)));
  EXPECT_FALSE(w.should_interrupt(at(5000)));
  qjs::sandbox::advance_detached_execution();
  EXPECT_FALSE(w.should_interrupt(at(5200)));  // a second entry: a fresh 5 s
  EXPECT_TRUE(w.should_interrupt(at(10201)));
}

TEST(Watchdog, APassedCloseDeadlineStopsAtOnce) {
  Watchdog w;
  auto generation = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>();
  generation->close_deadline = at(10);
  auto frame = bare_frame(scope::Phase::Task, generation);
  EXPECT_FALSE(w.should_interrupt(at(9)));
  EXPECT_TRUE(w.should_interrupt(at(10)));  // at the deadline, whatever the budget
}

// The engine's own polling, with a clock that moves 1 ms per read.
struct Looping : ::testing::Test {
  ManualClock clock;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  Looping() { ManualClock::step = Duration::milliseconds(1); }

  // Runs `script` and answers the virtual milliseconds it ran and the error text.
  std::pair<int64_t, std::string> run(const char* script) {
    zoda::Instant start = ManualClock::now_;
    auto r = eval_json(*rt, script);
    int64_t ms = (ManualClock::now_ - start).nanos / 1'000'000;
    return {ms, r ? std::string("completed") : r.error()};
  }
};

TEST_F(Looping, EndlessLoopsStopPastTheirPhaseBudget) {
  struct Case {
    std::optional<scope::Phase> phase;
    int64_t budget_ms;
  };
  const Case cases[] = {{scope::Phase::Render, 50}, {scope::Phase::Event, 500}, {std::nullopt, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(scope::phase_name(c.phase)));
    std::optional<scope::CallScopeGuard> frame;
    if (c.phase) frame.emplace(bare_frame(*c.phase));
    auto [ms, error] = run("for (;;) {}");
    EXPECT_TRUE(error.starts_with("interrupted")) << error;
    EXPECT_GT(ms, c.budget_ms);
    EXPECT_LE(ms, c.budget_ms + 2);
  }
}

TEST_F(Looping, CatchingDoesNotSaveALoopAndRegularExpressionsStopToo) {
  auto frame = bare_frame(scope::Phase::Render);
  auto caught = run("try { for (;;) {} } catch (e) {} 'escaped'");
  EXPECT_TRUE(caught.second.starts_with("interrupted")) << caught.second;
  auto frame2 = bare_frame(scope::Phase::Render);
  auto regex = run("/(a+)+$/.test('a'.repeat(40) + 'b')");
  EXPECT_TRUE(regex.second.starts_with("interrupted")) << regex.second;
  // A promise's executor does not catch it either (the engine made it a rejection, and the script
  // went on).
  auto frame3 = bare_frame(scope::Phase::Render);
  auto executor = run("new Promise(() => { for (;;) {} }); 'escaped'");
  EXPECT_TRUE(executor.second.starts_with("interrupted")) << executor.second;
}

// The engine's built-in loops over a length the script chooses poll the watchdog as bytecode
// loops do (the engine is patched so): each stops inside a render's budget. The clock moves 1 ms
// per poll, so "within 1 s" is at most a thousand polls, whatever the machine.
TEST_F(Looping, BuiltInLoopsOverHugeLengthsStopAtTheRenderBudget) {
  // On an engine whose built-ins never poll, this million-step loop runs to its end (quickly)
  // and the test fails here instead of waiting minutes below.
  {
    auto frame = bare_frame(scope::Phase::Render);
    auto [ms, error] = run("{ const a = []; a.length = 1e6; a.includes(1) }");
    ASSERT_TRUE(error.starts_with("interrupted")) << "the engine's built-in loops do not poll the watchdog: " << error;
  }
  const char* huge = "const a = []; a.length = 2 ** 32 - 1; ";
  const std::string cases[] = {
      std::string(huge) + "a.includes(1)",    std::string(huge) + "a.indexOf(1)",
      std::string(huge) + "a.lastIndexOf(1)", std::string(huge) + "a.join('')",
      std::string(huge) + "a.sort()",         std::string(huge) + "a.reverse()",
      std::string(huge) + "a.copyWithin(0, 1)", std::string(huge) + "a.slice()",
      std::string(huge) + "a.splice(0)",      std::string(huge) + "a.fill(0)",
      std::string(huge) + "[].concat(a)",     std::string(huge) + "a.flat()",
      std::string(huge) + "a.forEach(() => {})", std::string(huge) + "String(a)",
      "Array.prototype.includes.call({length: 2 ** 53 - 1}, 1)",
      "Array.from({length: 2 ** 32 - 1})",
      "new Uint8Array(1 << 26).sort()",
      // A conversion the host does for the script stops at the same budget.
      "let a = [1]; for (let i = 0; i < 60; i++) a = [a, a]; JSON.stringify(a)",
  };
  for (const std::string& script : cases) {
    SCOPED_TRACE(script);
    auto frame = bare_frame(scope::Phase::Render);
    uint64_t stops = rt->watchdog().interrupts;
    auto [ms, error] = run(("{ " + script + " }").c_str());
    EXPECT_TRUE(error.starts_with("interrupted")) << error;
    EXPECT_EQ(rt->watchdog().interrupts, stops + 1);
    EXPECT_LE(ms, 1000);
  }
}

// String, BigInt and regular-expression built-ins do work that grows with lengths the script
// chooses (a needle that nearly matches compares almost all of itself at every position, a
// linear built-in called in a loop does its whole pass per bytecode step); the engine charges
// that work to its interrupt counter, so each stops within twice a render's budget. Every case
// runs for many seconds on an engine that does not charge it. The inputs are made beforehand,
// outside the render, with the clock standing still.
TEST_F(Looping, StringAndBigIntBuiltInsStopWithinTwiceTheRenderBudget) {
  ManualClock::step = Duration{0};
  auto made = run(
      "globalThis.H = 'a'.repeat(2 ** 22); globalThis.N = 'a'.repeat(2 ** 12) + 'b';"
      "globalThis.M = 'a'.repeat(2 ** 21) + 'b'; globalThis.L = 'a'.repeat(2 ** 24);"
      "globalThis.S = '\\u0301\\u0316'.repeat(2 ** 19); globalThis.D = '9'.repeat(300000);"
      "globalThis.Z = 7n ** 170000n; globalThis.Y = Z * Z; 0");
  ASSERT_EQ(made.second, "completed");
  ManualClock::step = Duration::milliseconds(1);
  // On an engine whose string built-ins do not charge their work this search ends (quickly) and
  // the test fails here instead of waiting minutes below.
  {
    auto frame = bare_frame(scope::Phase::Render);
    auto [ms, error] = run("H.slice(0, 2 ** 18).includes(N.slice(-257))");
    ASSERT_TRUE(error.starts_with("interrupted")) << "the engine's string built-ins do not charge their work: " << error;
  }
  const char* cases[] = {
      "H.indexOf(N)",
      "H.lastIndexOf(N)",
      "H.includes(N)",
      "for (let i = 0; i < 2 ** 13; i++) H.startsWith(M, i)",
      "for (let i = 0; i < 2 ** 13; i++) H.endsWith(M, H.length - i)",
      "H.split(N)",
      "H.replace(N, '')",
      "H.replaceAll(N, '')",
      "for (let i = 0; i < 100; i++) 'ab'.repeat(2 ** 25)",
      "for (let i = 0; i < 100; i++) ''.padStart(2 ** 25, 'ab')",
      "for (let i = 0; i < 100; i++) ''.padEnd(2 ** 25, 'ab')",
      "S.normalize()",
      "S.localeCompare('b')",
      "for (let i = 0; i < 100; i++) L.toUpperCase()",
      "for (let i = 0; i < 100; i++) L.toLowerCase()",
      "String.raw({ raw: { length: 2 ** 30 } })",
      "for (let i = 0; i < 40; i++) Z.toString()",
      "for (let i = 0; i < 200; i++) Z * Z",
      "for (let i = 0; i < 100; i++) Y / Z",
      "for (let i = 0; i < 100; i++) BigInt(D)",
      "for (let i = 0; i < 30; i++) Array.from(H).length",
      // Many short matches, and compiling a pattern that looks its group name up again and
      // again.
      "for (let i = 0; i < 20; i++) L.replace(/(?:)/g, '')",
      R"(new RegExp('\\k<a>'.repeat(2 ** 16)))",
      "for (let i = 0; i < 30; i++) JSON.stringify(L)",
      "for (let i = 0; i < 50; i++) encodeURIComponent(L)",
  };
  for (const char* script : cases) {
    SCOPED_TRACE(script);
    auto frame = bare_frame(scope::Phase::Render);
    uint64_t stops = rt->watchdog().interrupts;
    auto [ms, error] = run(script);
    EXPECT_TRUE(error.starts_with("interrupted")) << error;
    EXPECT_EQ(rt->watchdog().interrupts, stops + 1);
    EXPECT_LE(ms, 100);
  }
}

}  // namespace
