// Bytes read as handlers of a script view that create, update, redraw and release nested views,
// some of whose constructors, inits and updates throw: after each handler's queue is applied, the
// entity store, the live tokens and the outstanding tasks are exactly what a model of the queue's
// rules says (in order; the first failure discards the rest; a failed creation or update leaves
// nothing of what it made; a release takes the view's children and their timers).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/shell_world.h"
#include "zoda/app/app.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;

// Turns input bytes into operations written twice: as script lines in a handler body and as
// entries in a model's queue. Some bytes end the handler; the body then runs in a world shared by
// all inputs, the model applies its queue and the two are compared. The script below takes tokens
// and throws in a fixed order that the model counts by, so the two must change together. Whatever
// views are left at the end are released, because the next input starts with an empty model.
constexpr const char* kMain = R"js(
import { View, div } from "zoda";
class Node extends View {
  init(props, cx) {
    this.cx = cx;
    if (props.timer) cx.timer.every(1000, () => {});
    if (props.child) cx.new(Node, { timer: true });
    if (props.fail) throw new Error("init");
  }
  update(props) {
    if (!props.fail) return;
    this.cx.timer.every(1000, () => {});
    this.cx.new(Node, {});
    throw new Error("update");
  }
  render() { return div(); }
}
class Bad extends View {
  constructor() { super(); throw new Error("constructor"); }
  render() { return div(); }
}
globalThis.Node = Node;
globalThis.Bad = Bad;
export default class Root extends View {
  render() { return div(); }
}
)js";

using World = fuzz::ShellWorld;

World& world() {
  static World* w = new World(kMain);  // kept for the process: every input reuses it
  return *w;
}

// The queue's rules over token states.
struct Model {
  // Waiting means the token is handed out but its creation is not yet applied. Dead is final,
  // since a token is not given to a second view.
  enum class State : uint8_t { Waiting, Live, Dead };
  struct Op {
    enum class Kind : uint8_t { Create, Bad, Update, Notify, Release } kind;
    uint32_t token = 0;
    bool timer = false, child = false, fail = false;
    std::optional<uint32_t> parent;  // a child's owner
  };
  std::map<uint32_t, State> states;
  std::map<uint32_t, bool> timers;
  std::map<uint32_t, uint32_t> parents;
  // Views whose release is already queued in this handler; further calls on them are not queued.
  // Cleared after each apply, so a view whose release was discarded by an earlier failure can be
  // used again.
  std::set<uint32_t> releasing;
  std::vector<Op> queue;
  uint32_t next = 0;

  bool known(uint32_t t) const {
    auto it = states.find(t);
    return it != states.end() && it->second != State::Dead;
  }
  // Marks the view, then recurses into its live children. The walk over parents stays valid
  // because only states changes; entries of dead children remain there and are passed over.
  void kill(uint32_t t) {
    states[t] = State::Dead;
    for (auto& [child, parent] : parents)
      if (parent == t && states[child] == State::Live) kill(child);
  }
  // Applies the queue, the way the flush does.
  void apply() {
    bool stopped = false;
    // The size is read again on each pass because a creation can append its child's creation. That
    // append may also move the queue's storage, so the operation is copied out, not referenced.
    for (size_t i = 0; i < queue.size() && !stopped; ++i) {
      Op op = queue[i];
      switch (op.kind) {
        case Op::Kind::Bad: stopped = true; break;
        case Op::Kind::Create: {
          // The child's token is taken before the failure is looked at, as init calls cx.new
          // before it throws. With next at 6, a failing creation of token 5 with a child uses up 6
          // and leaves next at 7, though neither view lives.
          const uint32_t child = op.child ? next++ : 0;
          if (op.fail) {
            stopped = true;
            break;
          }
          states[op.token] = State::Live;
          timers[op.token] = op.timer;
          if (op.parent) parents[op.token] = *op.parent;
          if (op.child) {
            states[child] = State::Waiting;
            // The child goes behind everything already queued: for a creation with a child
            // followed by a failing update, the update stops the queue and the child is never
            // made.
            queue.push_back(Op{Op::Kind::Create, child, true, false, false, op.token});
          }
          break;
        }
        case Op::Kind::Update:
          // An accepted update can still find its view dead: releasing an owner earlier in the
          // same queue takes its child, and an update of that child then stops the rest.
          if (states[op.token] != State::Live) stopped = true;
          else if (op.fail) {
            ++next;  // the update's own cx.new took a token
            stopped = true;
          }
          break;
        case Op::Kind::Notify: stopped = states[op.token] != State::Live; break;
        case Op::Kind::Release:
          if (states[op.token] != State::Live) stopped = true;
          else kill(op.token);
          break;
      }
    }
    // Catches failed creations and those discarded behind a failure, so their tokens count as
    // unknown in later handlers.
    for (auto& [t, s] : states)
      if (s == State::Waiting) s = State::Dead;
    queue.clear();
    releasing.clear();
  }
  std::set<uint32_t> live() const {
    std::set<uint32_t> out;
    for (const auto& [t, s] : states)
      if (s == State::Live) out.insert(t);
    return out;
  }
  size_t tasks() const {
    size_t n = 0;
    // Each live token has a timers entry, written together with its Live state, so at() does not
    // throw here.
    for (const auto& [t, s] : states)
      if (s == State::Live && timers.at(t)) ++n;
    return n;
  }
};

void compare(World& w, const Model& model) {
  std::set<uint32_t> aliases;
  for (const auto& [token, alias] : qjs::nested_views(*w.rt).aliases) aliases.insert(token);
  fuzz::check(aliases == model.live());
  fuzz::check(w.rt->entity_store().live_count() == model.live().size());
  fuzz::check(qjs::scheduler::outstanding_for(w.rt.get()) == model.tasks());
  fuzz::check(w.rt->pending_nested().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  Model model;
  // The world outlives the input, so numbering goes on from the runtime's counter instead of
  // starting at zero.
  model.next = qjs::nested_views(*w.rt).next_token;
  const uint32_t first = model.next;
  std::string body;
  size_t ops = 0;
  // Picks among the tokens handed out during this input, dead ones included. With first 10 and
  // next 13, byte 7 gives 11. Before any token exists it gives first itself, which avoids a modulo
  // by zero and names an unknown view.
  auto token_from = [&](uint8_t byte) { return first + (model.next > first ? byte % (model.next - first) : 0); };
  for (size_t i = 0; i < size && ops < 48; ++i, ++ops) {
    const uint8_t b = data[i];
    const uint8_t arg = i + 1 < size ? data[i + 1] : 0;
    using Kind = Model::Op::Kind;
    switch (b & 7) {
      case 0: {
        ++i;
        const bool timer = arg & 1, child = arg & 2, fail = arg & 4;
        // Numbered as the handler's calls run, so later lines of the same body can already name
        // this view. Tokens for children follow only when the queue is applied.
        const uint32_t t = model.next++;
        model.states[t] = Model::State::Waiting;
        model.queue.push_back({Kind::Create, t, timer, child, fail, std::nullopt});
        body += "cx.new(Node, {timer: " + std::string(timer ? "true" : "false") + ", child: " + (child ? "true" : "false") +
                ", fail: " + (fail ? "true" : "false") + "});\n";
        break;
      }
      case 1: {
        const uint32_t t = model.next++;
        model.states[t] = Model::State::Waiting;
        model.queue.push_back({Kind::Bad, t});
        body += "cx.new(Bad);\n";
        break;
      }
      case 2:
      case 3: {
        ++i;
        const uint32_t t = token_from(arg);
        const bool fail = arg & 0x80;
        // A call on an unknown, dead or releasing view adds nothing to the model. Its script line
        // is still written, and the catch lets the lines after it run.
        const bool accepted = model.known(t) && !model.releasing.count(t);
        if (accepted) model.queue.push_back({(b & 7) == 2 ? Kind::Update : Kind::Notify, t, false, false, fail});
        body += (b & 7) == 2 ? "try { __view_set_props(" + std::to_string(t) + ", {fail: " + (fail ? "true" : "false") +
                                   "}); } catch (e) {}\n"
                             : "try { cx.notify({__entity: true, __handle: " + std::to_string(t) + "}); } catch (e) {}\n";
        break;
      }
      case 4: {
        ++i;
        const uint32_t t = token_from(arg);
        if (model.known(t) && !model.releasing.count(t)) {
          model.releasing.insert(t);
          model.queue.push_back({Kind::Release, t});
        }
        body += "try { __view_release(" + std::to_string(t) + "); } catch (e) {}\n";
        break;
      }
      default:
        w.handler(body);
        model.apply();
        compare(w, model);
        body.clear();
        break;
    }
  }
  // Runs what came after the last handler end; the body may be empty.
  w.handler(body);
  model.apply();
  compare(w, model);
  // Everything goes before the next input, children with their owners.
  w.t.update([&](zoda::App& app) {
    // Handles are gathered first so that the loop does not walk aliases while releases may remove
    // entries from it.
    std::vector<uint64_t> handles;
    for (const auto& [token, alias] : qjs::nested_views(*w.rt).aliases) handles.push_back(alias.handle);
    for (uint64_t h : handles) qjs::release_view_handle(*w.rt, h, app);
  });
  w.t.run_until_parked();
  fuzz::check(w.rt->entity_store().live_count() == 0 && qjs::nested_views(*w.rt).aliases.empty());
  fuzz::check(qjs::scheduler::outstanding_for(w.rt.get()) == 0);
  return 0;
}
