// Element templates: a body recorded once into a description of its own, with the places its
// parameters reached, then copied into each render with the call's arguments written in.
#include <fmt/core.h>

#include <string>

#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/style/param_style.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

using spec::SlotTarget;

// One text answers an id past the end of the list, a released template and one owned by another
// application, so the script is not told which case it hit.
constexpr std::string_view UNLOADED = "this template belongs to an application that has been unloaded";

// The first handler the body registered for itself rather than taking it as a parameter.
std::optional<std::string_view> inline_handler(const spec::SpecArena& body, const std::vector<SlotTarget>& sites) {
  auto is_parameter = [&](uint32_t node, size_t operation) {
    for (const SlotTarget& s : sites)
      if (s.kind == SlotTarget::Kind::Handler && s.node == node && s.operation == operation) return true;
    return false;
  };
  for (uint32_t id = 0; id < body.node_count(); ++id) {
    const spec::SpecNode* node = body.node(id);
    if (!node) continue;
    for (size_t i = 0; i < node->ops.size(); ++i) {
      const spec::SpecOp& op = node->ops[i];
      if (const auto* h = std::get_if<spec::Handler>(&op.op)) {
        // Both halves are needed: a callback still unbound but without a site would stay unfilled
        // in each copy, and a bound one belongs to the call that defined the template.
        if (h->callback != spec::UNBOUND_CALLBACK || !is_parameter(id, i)) return h->name;
      } else if (std::holds_alternative<spec::ActionHandler>(op.op)) {
        return "on_action";
      }
    }
  }
  return std::nullopt;
}

// The text a text parameter shows: strings as they are, numbers as the engine prints them.
EngineResult<std::string> text_of(JSContext* ctx, JSValueConst value) {
  // The bridge settles whether the value is acceptable. The original value is still needed
  // afterwards, because a number is printed from it by the engine: 3 shows as "3" and 1.5 as
  // "1.5".
  auto bridged = bridge(ctx, value);
  if (!bridged) return std::unexpected(bridged.error());
  if (bridged->is_nil())
    return std::unexpected(throw_type_error(
        ctx, "this template argument fills a text child and must be a string, a number or a boolean"));
  if (const std::string* s = bridged->if_string()) return *s;
  if (const bool* b = std::get_if<bool>(&bridged->value)) return std::string(*b ? "true" : "false");
  const char* printed = JS_ToCString(ctx, value);
  if (!printed) return std::unexpected(EngineError::exception());
  std::string out(printed);
  JS_FreeCString(ctx, printed);
  return out;
}

}  // namespace

// Asks whether a template body is being recorded in the current call. A discovery opened under
// another generation is dropped first, with the description it had saved: one opened in generation
// 7 and asked about in 8 is reset, and the answer is false.
bool Recording::defining() {
  auto current = discovery.borrow_mut();
  if (current->has_value() && (*current)->call != scope::current_generation()) current->reset();
  return current->has_value();
}

EngineResult<void> ShellRuntime::begin_template(JSContext* ctx, uint32_t parameter_count) {
  if (recording_->defining())
    return std::unexpected(throw_type_error(
        ctx, "a template body cannot define or call another template. Build the inner structure inline, or call the "
             "inner template where the outer one is called"));
  // Sets the render's unfinished description aside inside the discovery, so that nodes pushed from
  // here on land in a description of the template's own. end_template or abort_template has to
  // follow to put it back.
  recording_->discovery.borrow_mut()->emplace(templates::Discovery{recording_->description.borrow_mut()->take(), {},
                                                                   parameter_count, scope::current_generation()});
  return {};
}

// Pushes an empty text node and notes that parameter `slot` fills it; instantiate_template later
// turns the argument into the text. The check comes first because the site is added through a
// dereferenced discovery, which must hold a value.
EngineResult<uint32_t> ShellRuntime::text_slot(JSContext* ctx, uint16_t slot) {
  if (!recording_->defining())
    return std::unexpected(throw_type_error(
        ctx, "a template argument escaped the body that declared it. It can be passed to a builder call inside the "
             "template, and nowhere else"));
  uint32_t node = push_node(spec::Component::Text(std::string()));
  (*recording_->discovery.borrow_mut())->sites.push_back(SlotTarget{SlotTarget::Kind::Text, 0, 0, node, slot});
  return node;
}

// Gives the index of the operation recorded last on the node. An unknown node counts as having no
// operations and gets the same error.
EngineResult<uint16_t> ShellRuntime::last_op_index(JSContext* ctx, uint32_t node) {
  size_t count = 0;
  {
    auto description = recording_->description.borrow();
    const spec::SpecNode* n = description->node(node);
    count = n ? n->ops.size() : 0;
  }
  if (count == 0) return std::unexpected(throw_type_error(ctx, "no operation to attach a slot to"));
  // The index has to fit, not the count: 65536 operations give index 65535 and pass, 65537 are
  // refused.
  if (count - 1 > UINT16_MAX)
    return std::unexpected(throw_type_error(ctx, "one element recorded more operations than a template can address"));
  return static_cast<uint16_t>(count - 1);
}

EngineResult<uint32_t> ShellRuntime::end_template(JSContext* ctx, std::optional<uint32_t> root) {
  // Called for its side effect: a discovery from another call generation is dropped, and the check
  // below then reports that nothing is being defined.
  recording_->defining();
  std::optional<templates::Discovery> taken = std::exchange(*recording_->discovery.borrow_mut(), std::nullopt);
  if (!taken) return std::unexpected(throw_type_error(ctx, "no template is being defined"));
  // The render's description goes back first, whatever the checks below find.
  spec::SpecArena body = std::exchange(*recording_->description.borrow_mut(), std::move(taken->saved));
  if (!root || !body.node(*root))
    return std::unexpected(throw_type_error(ctx, "a template body must return one element built inside it"));
  if (body.has_child_views())
    return std::unexpected(throw_type_error(
        ctx, "a template cannot mount a nested view or a dock area: it is grafted once per call, and ZODA mounts one "
             "entity at one place. Put the entity where the template is called"));
  if (auto name = inline_handler(body, taken->sites))
    return std::unexpected(throw_type_error(
        ctx, fmt::format("`{}` inside a template body registers one handler for the life of the template, which would "
                         "capture this first call's values forever. Take the handler as a parameter and pass it in",
                         *name)));
  // Looks for at least one site per parameter. With two parameters and sites that name only 0, the
  // pass for 1 leaves `used` false and argument 1 is reported.
  for (uint32_t parameter = 0; parameter < taken->parameter_count; ++parameter) {
    bool used = false;
    for (const SlotTarget& s : taken->sites) used |= s.parameter == parameter;
    if (!used)
      return std::unexpected(throw_type_error(
          ctx, fmt::format("template argument {} is never used in the body. A parameter that reaches no builder call "
                           "fills nothing, which is usually a value that was formatted or compared instead of passed "
                           "through",
                           parameter)));
  }
  auto made = std::make_shared<spec::Template>();
  made->body = std::move(body);
  made->slots = std::move(taken->sites);
  made->parameter_count = taken->parameter_count;
  made->owner = scope::current_application_generation();
  made->root = *root;
  auto list = recording_->templates.borrow_mut();
  if (list->size() >= UINT32_MAX) return std::unexpected(throw_type_error(ctx, "a shell runtime exhausted its template ids"));
  list->push_back(std::move(made));
  // The id is the index in the list, so entries must keep their places; release_templates empties
  // them without erasing.
  return static_cast<uint32_t>(list->size() - 1);
}

// Drops the half-recorded body and puts the render's description back. With no definition open it
// does nothing.
void ShellRuntime::abort_template() {
  std::optional<templates::Discovery> taken = std::exchange(*recording_->discovery.borrow_mut(), std::nullopt);
  if (taken) *recording_->description.borrow_mut() = std::move(taken->saved);
}

EngineResult<uint32_t> ShellRuntime::instantiate_template(JSContext* ctx, uint32_t id,
                                                          std::span<const JSValueConst> arguments) {
  if (recording_->defining())
    return std::unexpected(throw_type_error(
        ctx, "a template body cannot call another template. Call it where the outer template is called"));
  // A shared copy keeps the template alive for the rest of the call, and the block ends the borrow
  // of the list before arguments are converted.
  std::shared_ptr<const spec::Template> tmpl;
  {
    auto list = recording_->templates.borrow();
    if (id < list->size()) tmpl = (*list)[id];
  }
  // Ids are plain numbers: one application must not reach another's structure and handlers.
  runtime::ApplicationGenerationRef caller = scope::current_application_generation();
  // Two null generations match, so a template made with no application current can be used with
  // none current; `live` is read only when there is a caller.
  if (!tmpl || tmpl->owner.get() != caller.get() || (caller && !caller->live))
    return std::unexpected(throw_type_error(ctx, UNLOADED));
  if (arguments.size() != tmpl->parameter_count)
    return std::unexpected(throw_type_error(
        ctx, fmt::format("this template takes {} argument(s) and was given {}", tmpl->parameter_count, arguments.size())));

  // All slot values are built before the graft, so a bad argument returns without a copy left in
  // the description. They run parallel to the slots: each case below appends exactly one value or
  // returns.
  std::vector<spec::SlotValue> values;
  values.reserve(tmpl->slots.size());
  for (const SlotTarget& site : tmpl->slots) {
    JSValueConst argument = arguments[site.parameter & 0xFFFF];
    switch (site.kind) {
      case SlotTarget::Kind::Text: {
        auto text = text_of(ctx, argument);
        if (!text) return std::unexpected(text.error());
        values.push_back({std::move(*text)});
        break;
      }
      case SlotTarget::Kind::Handler: {
        if (!JS_IsFunction(ctx, argument))
          return std::unexpected(throw_type_error(ctx, "this template argument fills a handler and must be a function"));
        values.push_back({spec::SlotValue::Handler{register_callback(Kept(ctx, argument))}});
        break;
      }
      case SlotTarget::Kind::Value: {
        auto bridged = bridge(ctx, argument);
        if (!bridged) return std::unexpected(bridged.error());
        const spec::SpecNode* node = tmpl->body.node(site.node);
        const spec::SpecOp* op = node && site.operation < node->ops.size() ? &node->ops[site.operation] : nullptr;
        if (const auto* param = op ? std::get_if<spec::ParamStyle>(&op->op) : nullptr) {
          // Tries the style now, on a copy of the recorded arguments with this one put in its
          // place and against a throwaway refinement. Only the error matters: a refused value is
          // reported before the graft.
          spec::OpArguments args = param->args;
          if (site.argument < args.size()) args[site.argument] = *bridged;
          auto checked = style::apply_param(param->name, std::span<const value::Bridged>(args.begin(), args.size()),
                                            zoda::style::StyleRefinement{});
          if (!checked) return std::unexpected(throw_type_error(ctx, checked.error()));
        }
        values.push_back({std::move(*bridged)});
        break;
      }
    }
  }

  auto description = recording_->description.borrow_mut();
  uint32_t root = description->graft(*tmpl);
  // One offset maps the template's node ids to those of the copy: a root with id 2 in the template
  // and 12 after the graft gives base 10, so a site on node 1 belongs to node 11.
  uint32_t base = root - tmpl->root;
  for (size_t i = 0; i < tmpl->slots.size(); ++i) {
    spec::SpecResult written = description->write_slot(base, tmpl->slots[i], std::move(values[i]));
    if (written.error) return std::unexpected(throw_type_error(ctx, written.error->message()));
  }
  return root;
}

void ShellRuntime::release_templates(const runtime::ApplicationGeneration& generation) {
  // Empties the entries in place, so the other ids still point at their own templates. A call
  // already holding its shared copy is not disturbed.
  for (auto& entry : *recording_->templates.borrow_mut())
    if (entry && entry->owner.get() == &generation) entry.reset();
}

TemporarySpecArena TemporarySpecArena::enter(zoda::Rc<ShellRuntime> runtime) {
  // The description is taken before `runtime` is moved from; the guard then holds the previous one
  // until finish or its destructor puts it back.
  spec::SpecArena previous = runtime->recording().description.borrow_mut()->take();
  return TemporarySpecArena(std::move(runtime), std::move(previous));
}

// A moved-from optional still counts as holding a value, so it is emptied explicitly; otherwise
// the destructor of the moved-from guard would run finish through a runtime it has given up.
TemporarySpecArena::TemporarySpecArena(TemporarySpecArena&& other) noexcept
    : runtime_(std::move(other.runtime_)), previous_(std::exchange(other.previous_, std::nullopt)) {}

// Swaps the previous description back and hands over what was recorded since enter. A second call
// finds nothing held and returns an empty description.
spec::SpecArena TemporarySpecArena::finish() {
  if (!previous_) return {};
  spec::SpecArena recorded =
      std::exchange(*runtime_->recording().description.borrow_mut(), std::move(*previous_));
  previous_.reset();
  return recorded;
}

TemporarySpecArena::~TemporarySpecArena() {
  if (previous_) (void)finish();
}

}  // namespace rizi_vivuz::engine::quickjs
