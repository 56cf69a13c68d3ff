// What a runtime keeps while scripts describe elements: the description under way, the template
// being defined, the templates recorded so far, and the argument list of one builder call.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/shell/engine/quickjs/component_arguments.h"
#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/description/arena.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"

namespace rizi_vivuz::engine::quickjs {

namespace templates {

// A template body being recorded: the description it interrupted and where its parameters landed.
struct Discovery {
  spec::SpecArena saved;
  std::vector<spec::SlotTarget> sites;
  uint32_t parameter_count = 0;
  std::optional<uint64_t> call;  // the host call the body runs in
};

}  // namespace templates

struct Recording {
  zoda::RefCell<spec::SpecArena> description;
  zoda::RefCell<std::optional<templates::Discovery>> discovery;
  // A template's id is its index; ids are never reused, and unloading empties entries.
  zoda::RefCell<std::vector<std::shared_ptr<const spec::Template>>> templates;
  // Set while an inline element renderer that may register handlers runs.
  bool inline_callback_recording = false;

  // Takes back the storage of a description that is no longer drawn, emptied, for the next
  // render to record into; kept only while nothing is recording and it holds more room.
  void recycle(spec::SpecArena&& used) {
    if (description.is_borrowed()) return;
    auto current = description.borrow_mut();
    if (current->node_count() != 0 || current->node_capacity() >= used.node_capacity()) return;
    used.reset();
    *current = std::move(used);
  }

  // Whether a template body is being recorded by the current host call. A definition that an
  // ended call left behind (a script that began one and returned) is dropped first: the
  // description it interrupted belonged to that call, and later calls must not inherit it.
  bool defining();
};

// The converted arguments of one builder call, in order.
struct Arguments {
  zoda::SmallVec<Argument, 2> items;

  // The value must be an array; every element is converted as a component argument.
  static EngineResult<Arguments> from_js(JSContext* ctx, JSValueConst value);
  // Every item as a plain value; functions, objects and template arguments are refused naming
  // `method`.
  EngineResult<spec::OpArguments> values(JSContext* ctx, std::string_view method) const;
  // The second item when it is a function.
  std::optional<Kept> handler_at() const;
};

// Throws a TypeError (or a RangeError) with `text` and answers the pending exception.
EngineError throw_type_error(JSContext* ctx, std::string_view text);
EngineError throw_range_error(JSContext* ctx, std::string_view text);
// A refused arena call as a TypeError with the refusal's text.
EngineResult<void> push_op_checked(JSContext* ctx, const spec::SpecResult& result);

// A separate recording: swaps in an empty description and puts the previous one back when it
// ends, whatever happened meanwhile.
class [[nodiscard]] TemporarySpecArena {
 public:
  static TemporarySpecArena enter(zoda::Rc<ShellRuntime> runtime);
  TemporarySpecArena(TemporarySpecArena&& other) noexcept;
  TemporarySpecArena& operator=(TemporarySpecArena&&) = delete;
  ~TemporarySpecArena();

  // Ends the recording early: what was recorded, with the previous description back in place.
  spec::SpecArena finish();

 private:
  TemporarySpecArena(zoda::Rc<ShellRuntime> runtime, spec::SpecArena previous)
      : runtime_(std::move(runtime)), previous_(std::move(previous)) {}
  zoda::Rc<ShellRuntime> runtime_;
  std::optional<spec::SpecArena> previous_;
};

}  // namespace rizi_vivuz::engine::quickjs
