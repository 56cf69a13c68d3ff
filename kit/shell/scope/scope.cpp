/*
 * Keeps a stack of call frames for each thread and answers questions about the current call from
 * the innermost one. The enter functions work out the values of a new frame and hand them to push,
 * whose guard pops that frame again. Apart from the stack there is a flag that says whether the
 * innermost window and application are lent out, so they reach one closure at a time. Stack
 * borrows are kept short: values are copied out and the borrow is ended before a frame is pushed
 * or a lent closure runs.
 */
#include "kit/shell/scope/scope.h"

#include <vector>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"

namespace rizi_vivuz::scope {

namespace {

// The stack with its borrow flag: any number of readers or one writer. Frames are pushed and
// popped only around script calls and the stack is never held across a closure, so a conflict
// is a programming error.
struct Stack {
  std::vector<Frame> frames;
  int borrows = 0;  // -1 while written
  // Room for 16 nested calls up front, so that pushes up to that depth do not allocate.
  Stack() { frames.reserve(16); }
};

thread_local Stack t_stack;
// Separate from the stack's borrow count, because a closure that was lent the window may itself
// open scopes or ask the queries below while the loan lasts.
thread_local bool t_host_context_borrowed = false;
// Starts at 1, since 0 marks a guard that was moved from.
thread_local uint64_t t_next_generation = 1;

// Needs the stack free of readers as well as of a writer. A conflict is fatal because it comes
// from further up the same thread, where waiting could never end it.
class StackWrite {
 public:
  StackWrite() {
    if (t_stack.borrows != 0) zoda::fatal("call-scope stack already borrowed");
    t_stack.borrows = -1;
  }
  ~StackWrite() { t_stack.borrows = 0; }
  std::vector<Frame>& frames() { return t_stack.frames; }
};

// Reads may nest: two open readers make the count 2, and a writer has to wait for neither but is
// refused until it is back at 0. The pointer from innermost holds only while the reader lives,
// since a later push may move the frames.
class StackRead {
 public:
  StackRead() {
    if (t_stack.borrows < 0) zoda::fatal("call-scope stack already mutably borrowed");
    ++t_stack.borrows;
  }
  ~StackRead() { --t_stack.borrows; }
  const Frame* innermost() const { return t_stack.frames.empty() ? nullptr : &t_stack.frames.back(); }
};

// Clears the lent flag on every way out of a closure.
struct LendHostContext {
  // Sets the flag without testing it; lend tests it first.
  LendHostContext() { t_host_context_borrowed = true; }
  ~LendHostContext() { t_host_context_borrowed = false; }
};

}  // namespace

std::string_view phase_name(std::optional<Phase> phase) {
  if (!phase) return "none";
  switch (*phase) {
    case Phase::Render: return "render";
    case Phase::Event: return "event";
    case Phase::Task: return "task";
    case Phase::Layout: return "layout";
  }
  // Reached only by a value outside the enum.
  return "none";
}

CallScopeGuard::~CallScopeGuard() {
  // A moved-from guard no longer owns a frame, so it must not pop one.
  if (generation_ == 0) return;
  StackWrite w;
  auto& frames = w.frames();
  if (frames.empty()) return;
  // A guard that outlives a frame pushed after it would pop another call's frame.
  if (frames.back().generation != generation_) zoda::fatal("a call scope was left out of order");
  frames.pop_back();
}

CallScopeGuard push(zoda::Window* window, zoda::App* app, Phase phase, std::optional<ViewHandle> view,
                    zoda::WeakRc<engine::quickjs::ShellRuntime> runtime, PolicyRef policy,
                    runtime::ApplicationGenerationRef application_generation) {
  StackWrite w;
  // The number ties the guard to its frame and is what with_context compares. It grows with each
  // push on this thread, so a number kept from an earlier call does not match a newer frame by
  // itself.
  uint64_t generation = t_next_generation++;
  w.frames().push_back(Frame{window, app, std::move(view), std::move(runtime), std::move(policy), generation,
                             std::nullopt, std::move(application_generation), phase});
  return CallScopeGuard(generation);
}

// Fills policy, runtime and application generation one by one, from the view, then the innermost
// frame, then the defaults. If the view has a policy but its runtime is gone, the new frame gets
// the view's policy with the runtime of the frame around it.
CallScopeGuard enter(zoda::Window& window, zoda::App& app, Phase phase, std::optional<ViewHandle> view) {
  PolicyRef policy;
  RuntimeRef runtime;
  runtime::ApplicationGenerationRef generation;
  bool have_generation = false;

  // View pass: the view's own values, read through the open frame's application.
  if (view) {
    zoda::App* frame_app = nullptr;
    {
      // The pointer is copied out in a block of its own, so the stack is no longer borrowed when
      // the view is read.
      StackRead r;
      if (const Frame* f = r.innermost()) frame_app = f->app;
    }
    if (frame_app) {
      // If the context is already lent out, the view is not read, and the frame pass supplies all
      // three values. While this borrow is held, nothing else can be lent the window or
      // application.
      if (auto borrow = HostContextBorrow::acquire()) {
        const view::ScriptView& v = view->read(*frame_app);
        policy = v.policy;
        runtime = v.runtime.upgrade();
        // An empty generation counts as not given, which leaves it to the frame pass.
        if (v.application_generation) {
          generation = v.application_generation;
          have_generation = true;
        }
      }
    }
  }
  // Frame pass: whatever the view did not give, from the innermost frame.
  {
    StackRead r;
    if (const Frame* f = r.innermost()) {
      if (!policy) policy = f->policy;
      // The frame holds its runtime weakly, so the upgrade may come back empty; the default pass
      // then asks for the global one.
      if (!runtime) runtime = f->runtime.upgrade();
      if (!have_generation) generation = f->application_generation;
      have_generation = true;
    }
  }
  // Default pass.
  if (!policy) policy = policy::default_policy();
  if (!runtime) runtime = engine::quickjs::ShellRuntime::global(app);
  // Frames store a weak reference, so an open scope does not keep the runtime alive. Without any
  // runtime the weak reference is simply empty.
  zoda::WeakRc<engine::quickjs::ShellRuntime> weak = runtime ? runtime.downgrade() : zoda::WeakRc<engine::quickjs::ShellRuntime>();
  runtime = RuntimeRef();  // held only for the push
  return push(&window, &app, phase, std::move(view), std::move(weak), std::move(policy), std::move(generation));
}

// Uses the caller's runtime and policy as given, even when they are empty, with no defaults. Only
// the application generation is looked up, first on the view and then in the innermost frame.
CallScopeGuard enter_with_runtime(const RuntimeRef& runtime, zoda::Window& window, zoda::App& app, Phase phase,
                                  std::optional<ViewHandle> view, PolicyRef policy) {
  runtime::ApplicationGenerationRef generation;
  if (view) generation = view->read(app).application_generation;
  if (!generation) {
    StackRead r;
    if (const Frame* f = r.innermost()) generation = f->application_generation;
  }
  return push(&window, &app, phase, std::move(view), runtime ? runtime.downgrade() : zoda::WeakRc<engine::quickjs::ShellRuntime>(),
              std::move(policy), std::move(generation));
}

std::optional<CallScopeGuard> enter_application(runtime::ApplicationGenerationRef generation) {
  zoda::Window* window = nullptr;
  zoda::App* app = nullptr;
  Phase phase = Phase::Task;
  PolicyRef policy;
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
  {
    // Everything is copied out before the push: pushing needs the stack for writing and would be
    // fatal while this reader is open.
    StackRead r;
    const Frame* f = r.innermost();
    if (!f) return std::nullopt;
    window = f->window;
    app = f->app;
    phase = f->phase;
    policy = f->policy;
    runtime = f->runtime;
  }
  return push(window, app, phase, std::nullopt, std::move(runtime), std::move(policy), std::move(generation));
}

// Empty both when no frame is open and when the innermost frame has no view.
std::optional<ViewHandle> current_view() {
  StackRead r;
  const Frame* f = r.innermost();
  if (!f) return std::nullopt;
  return f->view;
}

std::optional<Phase> current_phase() {
  StackRead r;
  const Frame* f = r.innermost();
  if (!f) return std::nullopt;
  return f->phase;
}

std::optional<uint64_t> current_generation() {
  StackRead r;
  const Frame* f = r.innermost();
  if (!f) return std::nullopt;
  return f->generation;
}

runtime::ApplicationGenerationRef current_application_generation() {
  StackRead r;
  const Frame* f = r.innermost();
  return f ? f->application_generation : runtime::ApplicationGenerationRef();
}

PolicyRef policy() {
  {
    StackRead r;
    if (const Frame* f = r.innermost()) return f->policy;
  }
  // Asked for after the reader has ended, so the stack is not borrowed during the call.
  return policy::default_policy();
}

size_t depth() {
  // The reader is here for its check alone: it makes a call in the middle of a write fatal.
  StackRead r;
  return t_stack.frames.size();
}

// The closure runs while the stack is being read, so it may ask the other queries but must not
// open a scope or adopt a generation.
bool inspect_innermost(zoda::FnRef<void(const Frame&)> f) {
  StackRead r;
  const Frame* frame = r.innermost();
  if (!frame) return false;
  f(*frame);
  return true;
}

// Lets the innermost frame answer for a second generation. If frame 7 adopts 4, with_context runs
// for 7 and for 4 but not for 5. Adopting again replaces the earlier number, and with no frame
// open nothing happens.
void adopt_generation(uint64_t generation) {
  StackWrite w;
  if (!w.frames().empty()) w.frames().back().adopted_generation = generation;
}

bool host_context_borrowed() { return t_host_context_borrowed; }

// Unlike the stack's borrows, a conflict here is an ordinary outcome: the caller gets nothing and
// has to do without the context.
std::optional<HostContextBorrow> HostContextBorrow::acquire() {
  if (t_host_context_borrowed) return std::nullopt;
  t_host_context_borrowed = true;
  return HostContextBorrow();
}

HostContextBorrow::~HostContextBorrow() {
  // After a move only the new object still holds the borrow, so the old one must not clear the
  // flag.
  if (held_) t_host_context_borrowed = false;
}

namespace detail {

namespace {
bool lend(std::optional<uint64_t> generation, zoda::FnRef<void(zoda::Window&, zoda::App&)> f) {
  zoda::Window* window = nullptr;
  zoda::App* app = nullptr;
  {
    // The reader ends before the closure runs, so the closure can open scopes of its own.
    StackRead r;
    const Frame* frame = r.innermost();
    if (!frame) return false;
    if (generation && !frame->answers_for(*generation)) return false;
    window = frame->window;
    app = frame->app;
  }
  // A frame pushed without a window (a test's bare frame) has no host context to lend.
  if (!window || !app || t_host_context_borrowed) return false;
  // The flag stays set while the closure runs, so a nested with_current inside it returns false
  // instead of handing out the same window twice.
  LendHostContext lent;
  f(*window, *app);
  return true;
}
}  // namespace

bool with_current(zoda::FnRef<void(zoda::Window&, zoda::App&)> f) { return lend(std::nullopt, f); }
bool with_context(uint64_t generation, zoda::FnRef<void(zoda::Window&, zoda::App&)> f) { return lend(generation, f); }
// Shows the number the next push will take, without using it up.
uint64_t next_generation() { return t_next_generation; }

}  // namespace detail

}  // namespace rizi_vivuz::scope
