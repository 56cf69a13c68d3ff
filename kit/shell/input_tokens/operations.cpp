/*
 * Runs the operations a script calls by name on an input or textarea state. `token_call` finds the
 * runtime in the innermost scope frame, looks the handle up in its entity store and passes the
 * state to the shared `invoke` template. That checks the name and argument count, decodes the
 * arguments, and then reads or updates the state. Changes answer null, and failures come back as
 * values carrying a message.
 */
#include "kit/shell/input_tokens/operations.h"

#include <optional>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/input_tokens/content.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"

namespace rizi_vivuz::input_tokens {

namespace {

using engine::quickjs::StateOperationFailure;
using Array = ComponentDataValue::Array;

// Leaves the token error kind empty, for failures that carry only a message.
StateOperationFailure plain(std::string message) { return {std::nullopt, std::move(message)}; }

StateOperationFailure token_failure(InlineTokenError error) {
  // The two enumerations list the same kinds in the same order.
  return {static_cast<StateOperationFailure::TokenError>(error), std::string(dedo_rive::input::message(error))};
}

const ComponentDataValue null_value{ComponentDataValue::Null{}};

struct Row {
  std::string_view name;
  size_t arguments;
};
// Each operation is listed with its exact argument count. A new one needs a row here as well as a
// branch in `invoke`; a name that is listed without a branch would fall through to the token code
// at the end.
constexpr Row rows[] = {{"value", 0},           {"content", 0},    {"tokens", 0},
                        {"replace", 1},         {"set_value", 1},  {"set_selected_range", 1},
                        {"replace_with_token", 1}, {"replace_range_with_token", 2}};

bool known(std::string_view operation, size_t count) {
  for (const Row& row : rows)
    if (row.name == operation && row.arguments == count) return true;
  return false;
}

template <class State>
OperationResult invoke(const zoda::Entity<State>& state, std::string_view operation, const Array& args,
                       zoda::Window& window, zoda::App& app) {
  using Context = typename State::Context;
  // This check must come first: the code below uses args[0] and args.back() without testing the
  // size.
  if (!known(operation, args.size()))
    return std::unexpected(plain(fmt::format("invalid arguments for input state operation `{}`", operation)));
  const State& current = state.read(app);
  if (operation == "value") return ComponentDataValue{current.text.to_string()};
  if (operation == "content" || operation == "tokens") {
    ComponentDataValue content = content_data(current.content());
    if (operation == "content") return content;
    // Relies on `content_data` placing "tokens" second, after "text".
    return std::move(std::get<ComponentDataValue::Object>(content.value)[1].value);
  }
  if (operation == "replace") {
    const auto* text = std::get_if<std::string>(&args[0].value);
    if (!text) return std::unexpected(plain("expected a string"));
    state.update(app, [&](State& s, Context& cx) { s.replace(*text, window, cx); });
    return null_value;
  }
  if (operation == "set_value") {
    // A string sets plain text; any other value must decode as a content object with text and
    // tokens.
    if (const auto* text = std::get_if<std::string>(&args[0].value)) {
      state.update(app, [&](State& s, Context& cx) { s.set_value(std::string_view(*text), window, cx); });
      return null_value;
    }
    auto content = decode_content(args[0]);
    if (!content) return std::unexpected(plain(content.error()));
    state.update(app, [&](State& s, Context& cx) { s.set_value(std::move(*content), window, cx); });
    return null_value;
  }
  // Script offsets are turned into bytes against this copy, taken before any update alters the
  // text.
  std::string text = current.text.to_string();
  std::optional<ByteRange> range;
  // `replace_with_token` has no range argument: its args[0] is the token. The other two operations
  // that get here put the range first.
  if (operation != "replace_with_token") {
    auto read = decode_range(args[0], text);
    if (!read) return std::unexpected(plain(read.error()));
    range = *read;
  }
  if (operation == "set_selected_range") {
    state.update(app, [&](State& s, Context& cx) { s.set_selected_range(*range, window, cx); });
    return null_value;
  }
  // The token is last in both remaining forms: the only argument of `replace_with_token`, the
  // second of `replace_range_with_token`.
  auto token = decode_token(args.back());
  if (!token) return std::unexpected(plain(token.error()));
  // The closure hands its result out through this variable, which starts out as success, so the
  // update must have run the closure by the time the check below reads it.
  std::expected<void, InlineTokenError> done;
  state.update(app, [&](State& s, Context& cx) {
    done = range ? s.replace_range_with_token(*range, std::move(*token), window, cx)
                 : s.replace_with_token(std::move(*token), window, cx);
  });
  if (!done) return std::unexpected(token_failure(done.error()));
  return null_value;
}

}  // namespace

OperationResult invoke_input(const zoda::Entity<entities::InputState>& state, std::string_view operation,
                             const Array& arguments, zoda::Window& window, zoda::App& app) {
  return invoke(state, operation, arguments, window, app);
}

OperationResult invoke_textarea(const zoda::Entity<entities::TextareaState>& state, std::string_view operation,
                                const Array& arguments, zoda::Window& window, zoda::App& app) {
  return invoke(state, operation, arguments, window, app);
}

OperationResult token_call(bool textarea, zoda::Window& window, zoda::App& app, uint64_t handle,
                           std::string_view operation, const ComponentDataValue& arguments) {
  // Stays empty when no live runtime is found; the lookups below then report the state as
  // released, just as for a handle the store does not resolve.
  zoda::Rc<engine::quickjs::ShellRuntime> runtime;
  scope::inspect_innermost([&](const scope::Frame& f) { runtime = f.runtime.upgrade(); });
  // The arguments must be an array value; std::get throws for any other kind.
  const auto& args = std::get<Array>(arguments.value);
  entities::Asker asker = entities::current_asker();
  if (textarea) {
    auto state = runtime ? runtime->entity_store().textarea(handle, asker) : std::nullopt;
    if (!state) return std::unexpected(plain("textarea state has been released"));
    return invoke_textarea(*state, operation, args, window, app);
  }
  auto state = runtime ? runtime->entity_store().input(handle, asker) : std::nullopt;
  if (!state) return std::unexpected(plain("input state has been released"));
  return invoke_input(*state, operation, args, window, app);
}

}  // namespace rizi_vivuz::input_tokens
