/*
 * Lets script import host modules and call their functions. `resolve` tags a registered name with
 * the registry's generation, and `load` compiles source generated for that module, whose exports
 * go through the two global functions that `install` must have set before the module is evaluated.
 * A call converts its arguments to host values under one budget, dispatches them, and turns the
 * result back into script values, which a synchronous call may keep for later callers. Failures
 * leave an exception pending on the context and return `JS_EXCEPTION`, an `EngineError` or an
 * empty result.
 */
#include "kit/shell/engine/quickjs/host_module_loader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <vector>

#include <fmt/core.h>

#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/calls.h"
#include "kit/shell/engine/quickjs/conversion_budget.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/host_modules/host_future.h"
#include "kit/shell/scheduler/background.h"
#include "kit/shell/scope/scope.h"

namespace rizi_vivuz::engine::quickjs::host_modules {

namespace hm = rizi_vivuz::host_modules;

namespace {

// Separates a module's name from the registry generation: `files` at generation 7 becomes
// `files?m=7`. The engine knows modules by this full name, so a later generation is a different
// module to it.
constexpr std::string_view module_tag = "?m=";

// A double-quoted script string literal.
std::string script_literal(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0':
        // "\0" before a digit would read as a legacy octal escape, which module code refuses.
        out += i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' ? "\\u{0}" : "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c < 0x80) {
          out += static_cast<char>(c);
        } else {
          // Names come from the host as UTF-8; non-printable code points (C1 controls, the
          // separators) are escaped like the ASCII controls.
          size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
          // Keeps a sequence cut off at the end of the text from being read past it.
          length = std::min(length, text.size() - i);
          // The shift leaves the payload bits of the lead byte. For e2 80 a8 the length is 3 and
          // the mask 0x0f, so `cp` goes 2, 0x80, 0x2028, and the separator is written as an
          // escape.
          uint32_t cp = c & (0xff >> (length + 1));
          for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
          bool printable = !(cp >= 0x80 && cp < 0xa0) && cp != 0x2028 && cp != 0x2029 && cp != 0xfeff;
          if (printable) out.append(text.substr(i, length));
          else out += fmt::format("\\u{{{:x}}}", cp);
          i += length;
          // `i` has already moved past the whole sequence, so the increment after the switch must
          // be skipped.
          continue;
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

// Takes over `error`, which `JS_Throw` consumes. If making the error failed, that failure is
// already pending and is left in place.
void throw_with(JSContext* ctx, JSValue error, std::string_view message) {
  if (JS_IsException(error)) return;
  JS_SetPropertyStr(ctx, error, "message", JS_NewStringLen(ctx, message.data(), message.size()));
  JS_Throw(ctx, error);
}

EngineError throw_error(JSContext* ctx, std::string_view message) {
  throw_with(ctx, JS_NewError(ctx), message);
  return EngineError::exception();
}

// The message goes in as an argument with its length, so a percent sign in it is not read as a
// format and it needs no terminator.
EngineError throw_type_error(JSContext* ctx, std::string_view message) {
  JS_ThrowTypeError(ctx, "%.*s", static_cast<int>(message.size()), message.data());
  return EngineError::exception();
}

EngineError throw_range_error(JSContext* ctx, std::string_view message) {
  JS_ThrowRangeError(ctx, "%.*s", static_cast<int>(message.size()), message.data());
  return EngineError::exception();
}

EngineError refuse_text(JSContext* ctx) {
  return throw_range_error(
      ctx, fmt::format("host call arguments hold more than {} bytes of text, over the bridge limit", argument_byte_limit));
}

std::string call_error(std::string_view module, std::string_view function, std::string_view message) {
  return fmt::format("`{}.{}`: {}", module, function, message);
}

// Empty means the conversion threw and the exception is pending. The length is passed along, so
// text with embedded zero bytes is copied whole.
std::optional<std::string> text_of(JSContext* ctx, JSValueConst value) {
  size_t length = 0;
  const char* c = JS_ToCStringLen(ctx, &length, value);
  if (!c) return std::nullopt;
  std::string out(c, length);
  JS_FreeCString(ctx, c);
  return out;
}

// Objects crossing the bridge mostly repeat a few keys: one conversion keeps the texts of the
// last few key atoms, holding a reference to each so no atom is reused for another name meanwhile.
class KeyCache {
 public:
  explicit KeyCache(JSContext* ctx) : ctx_(ctx) {}
  ~KeyCache() {
    for (const Slot& slot : slots_)
      if (slot.atom != JS_ATOM_NULL) JS_FreeAtom(ctx_, slot.atom);
  }
  // A copy would release the same atom references a second time in its destructor.
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;

  // The key's text, or nullptr with the exception pending; one longer than `max_bytes` is thrown
  // as the bridge's text limit, uncopied.
  const std::string* text(JSAtom atom, size_t max_bytes) {
    for (const Slot& slot : slots_) {
      if (slot.atom != atom) continue;
      // A hit is measured again because the bytes left shrink during a conversion: a key that
      // fitted earlier may no longer fit.
      if (slot.text.size() <= max_bytes) return &slot.text;
      refuse_text(ctx_);
      return nullptr;
    }
    JSValue key = JS_AtomToString(ctx_, atom);
    std::optional<std::string> text;
    if (!JS_IsException(key)) {
      // Two failures are told apart here: an error means an exception is already pending, while an
      // empty inner value means the text is too long and nothing has been thrown yet.
      auto within = text_within(ctx_, key, max_bytes);
      if (within && *within) text = std::move(**within);
      else if (within) refuse_text(ctx_);
    }
    JS_FreeValue(ctx_, key);
    if (!text) return nullptr;
    // Slots are reused in turn, so the ninth different key replaces the first. A pointer returned
    // earlier then shows another key's text, which is why callers copy the text before the next
    // lookup.
    Slot& slot = slots_[next_++ % slots_.size()];
    if (slot.atom != JS_ATOM_NULL) JS_FreeAtom(ctx_, slot.atom);
    slot = {JS_DupAtom(ctx_, atom), std::move(*text)};
    return &slot.text;
  }

 private:
  struct Slot {
    JSAtom atom = JS_ATOM_NULL;
    std::string text;
  };
  JSContext* ctx_;
  std::array<Slot, 8> slots_;
  size_t next_ = 0;
};

// The arguments of one host call share one budget.
struct Conversion {
  KeyCache keys;
  ConversionBudget budget{argument_value_limit, argument_byte_limit};
};

EngineResult<HostValue> convert(JSContext* ctx, JSValueConst value, uint32_t depth, Conversion& conversion);

// Stops at the first argument that fails, with its exception pending. `argc` must not be negative,
// since it sizes the reservation; `host_async_call` checks for two arguments before it subtracts
// them.
EngineResult<hm::HostArguments> arguments_of(JSContext* ctx, int argc, JSValueConst* argv) {
  hm::HostArguments arguments;
  arguments.values.reserve(static_cast<size_t>(argc));
  Conversion conversion{KeyCache(ctx)};
  for (int i = 0; i < argc; ++i) {
    auto value = convert(ctx, argv[i], 0, conversion);
    if (!value) return std::unexpected(value.error());
    arguments.values.push_back(std::move(*value));
  }
  return arguments;
}

// The runtime a host call's time is charged to: the innermost host call's while it lives, else
// the application's default runtime when the application can be reached now; none outside host
// calls (a bare promise callback), which dispatch untimed.
zoda::Rc<ShellRuntime> charged_runtime() {
  zoda::WeakRc<ShellRuntime> innermost;
  if (!scope::inspect_innermost([&](const scope::Frame& frame) { innermost = frame.runtime; })) return {};
  if (zoda::Rc<ShellRuntime> alive = innermost.upgrade()) return alive;
  return scope::with_current_app([](zoda::App& app) { return ShellRuntime::global(app); }).value_or(zoda::Rc<ShellRuntime>());
}

// The nanoseconds from `start` to `end`: none when the clock went back, the largest count when
// they do not fit.
uint64_t elapsed_nanos(zoda::Instant start, zoda::Instant end) {
  // Tested before the unsigned subtraction, which would otherwise wrap: a start of 8 and an end of
  // 5 give 0, not a huge count.
  if (end.nanos <= start.nanos) return 0;
  return static_cast<uint64_t>(end.nanos) - static_cast<uint64_t>(start.nanos);
}

// A kept answer as one caller gets it: an array copied (its items shared), anything else as is.
JSValue kept_answer(JSContext* ctx, JSValueConst kept) {
  // `into_js_frozen` leaves a top-level array unfrozen, so handing out the kept one would let a
  // caller change it for the next. Each caller gets its own array, while nested arrays and objects
  // are frozen and can be shared.
  if (JS_IsArray(ctx, kept) <= 0) return JS_DupValue(ctx, kept);
  JSValue length_value = JS_GetPropertyStr(ctx, kept, "length");
  uint32_t length = 0;
  const bool measured = !JS_IsException(length_value) && JS_ToUint32(ctx, &length, length_value) == 0;
  JS_FreeValue(ctx, length_value);
  if (!measured) return JS_EXCEPTION;
  JSValue copy = JS_NewArray(ctx);
  if (JS_IsException(copy)) return copy;
  for (uint32_t i = 0; i < length; ++i) {
    JSValue item = JS_GetPropertyUint32(ctx, kept, i);
    // Setting the property consumes `item` even when it fails, so only the copy is left to
    // release.
    if (JS_IsException(item) || JS_SetPropertyUint32(ctx, copy, i, item) < 0) {
      JS_FreeValue(ctx, copy);
      return JS_EXCEPTION;
    }
  }
  return copy;
}

// The answer of a tagged call, kept in the function's data with its tag.
void keep_answer(JSContext* ctx, JSValueConst answer, uint64_t tag, JSValue* data) {
  // The value and its tag must change together, because `call_host_function` offers the tag
  // whenever a value is kept. The answer is duplicated, so the caller still owns its own
  // reference.
  JS_FreeValue(ctx, data[3]);
  data[3] = JS_DupValue(ctx, answer);
  JS_FreeValue(ctx, data[2]);
  data[2] = JS_NewFloat64(ctx, static_cast<double>(tag));
}

// The function `__host_function` makes: its data holds the module and function names, then the
// tag and the value of the answer it keeps (0 and undefined while it keeps none).
JSValue call_host_function(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  auto module = text_of(ctx, data[0]);
  // Reading the function name is skipped when the module name failed, so the one check below
  // covers both.
  auto function = module ? text_of(ctx, data[1]) : std::nullopt;
  if (!function) return JS_EXCEPTION;
  auto arguments = arguments_of(ctx, argc, argv);
  if (!arguments) return JS_EXCEPTION;
  hm::TaggedCall tags;
  double offered = 0;
  // A tag is offered only while an answer is kept, so that an unchanged reply has something to
  // return.
  if (!JS_IsUndefined(data[3]) && JS_ToFloat64(ctx, &offered, data[2]) == 0) tags.offered = static_cast<uint64_t>(offered);
  zoda::Rc<ShellRuntime> charged = charged_runtime();
  zoda::Instant started = charged ? clock::now() : zoda::Instant{};
  auto result = hm::dispatch_tagged(*module, *function, *arguments, tags);
  // Failed calls are charged too. Converting the arguments and the result lies outside the
  // measured span.
  if (charged) charged->metrics().add_host_call(elapsed_nanos(started, clock::now()));
  if (!result) {
    throw_error(ctx, call_error(*module, *function, result.error().message));
    return JS_EXCEPTION;
  }
  // The host says the offered tag still holds, so its result is not converted and the caller gets
  // the kept answer.
  if (tags.unchanged) return kept_answer(ctx, data[3]);
  // Tags up to 2^53 survive the number they are kept as.
  if (tags.tag == 0 || tags.tag > (uint64_t(1) << 53)) return into_js(ctx, *result);
  // A kept answer is shared by the calls to come: frozen, so that no caller changes it for the next.
  JSValue answer = into_js_frozen(ctx, *result);
  if (JS_IsException(answer)) return answer;
  keep_answer(ctx, answer, tags.tag, data);
  // The first caller gets a copy as later ones do. `keep_answer` took its own reference, so this
  // function's is released afterwards.
  JSValue out = kept_answer(ctx, answer);
  JS_FreeValue(ctx, answer);
  return out;
}

// The host future's outcome with the call's error text.
template <class Text>
zoda::Async<scheduler::HostOutcome> await_host_future(hm::HostFuture work, Text outcome_text) {
  std::optional<hm::HostResult<HostValue>> result = co_await work->task.fallible();
  if (!result) co_return std::unexpected(std::string("the host function's work was cancelled"));
  co_return outcome_text(std::move(*result));
}

JSValue host_function(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  if (argc < 2 || !JS_IsString(argv[0]) || !JS_IsString(argv[1]))
    return JS_ThrowTypeError(ctx, "__host_function takes a module name and a function name");
  // The engine duplicates the four values, so nothing is released here. They live in the function
  // object, so each function made keeps its own answer.
  JSValue data[4] = {argv[0], argv[1], JS_NewInt32(ctx, 0), JS_UNDEFINED};
  return JS_NewCFunctionData(ctx, &call_host_function, 0, 0, 4, data);
}

// Bad arguments and a refused dispatch throw at the call itself, while a failure of the work
// rejects the promise.
JSValue host_async_call(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  if (argc < 2 || !JS_IsString(argv[0]) || !JS_IsString(argv[1]))
    return JS_ThrowTypeError(ctx, "__host_async_call takes a module name, a function name and the arguments");
  auto module = text_of(ctx, argv[0]);
  auto function = module ? text_of(ctx, argv[1]) : std::nullopt;
  if (!function) return JS_EXCEPTION;
  auto arguments = arguments_of(ctx, argc - 2, argv + 2);
  if (!arguments) return JS_EXCEPTION;
  auto future = hm::dispatch_async(*module, *function, *arguments);
  if (!future) {
    throw_error(ctx, call_error(*module, *function, future.error().message));
    return JS_EXCEPTION;
  }
  // The names are copied because the waiting coroutine outlives this call. A value passes through
  // as it is, and an error gets the function's name in front, as in "`files.read`: not found".
  auto outcome_text = [module = *module, function = *function](hm::HostResult<HostValue> r) {
    return r ? std::expected<HostValue, std::string>(std::move(*r))
             : std::unexpected(call_error(module, function, r.error().message));
  };
  hm::HostFuture work = std::move(*future);
  // A future without work counts as settled too and becomes a rejection.
  if (!work || work->task.is_finished()) {
    // Settled already: the promise settles now, its reactions run as jobs.
    JSValue settlers[2];
    JSValue promise = JS_NewPromiseCapability(ctx, settlers);
    if (JS_IsException(promise)) return promise;
    // `kept` must hold references of its own, since the raw settlers are released before
    // `settle_body` uses it.
    PromiseSettlers kept{Kept(ctx, settlers[0]), Kept(ctx, settlers[1])};
    JS_FreeValue(ctx, settlers[0]);
    JS_FreeValue(ctx, settlers[1]);
    auto outcome = work ? outcome_text(std::move(work->task).take_output())
                        : std::unexpected(call_error(*module, *function, "the host function gave no work"));
    // Captures `outcome` by reference, so it must not be used after this function returns.
    auto to_js = [&](JSContext* c) -> EngineResult<JSValue> {
      JSValue v = into_js(c, *outcome);
      if (JS_IsException(v)) return std::unexpected(EngineError::exception());
      return v;
    };
    auto settled = outcome ? settle_body(ctx, kept, ConvertSettled(to_js))
                           : settle_body(ctx, kept, std::unexpected(outcome.error()));
    if (!settled) {
      JS_FreeValue(ctx, promise);
      return JS_EXCEPTION;
    }
    return promise;
  }
  return scheduler::awaiting(ctx, "a HostModule's async function",
                             await_host_future(std::move(work), std::move(outcome_text)));
}

// Takes digits with an optional leading plus, so "+12" gives 12. Empty text, "12a" and a number
// too large for 64 bits give nothing; the test of `end` is needed because `from_chars` stops
// quietly at the first character that is not a digit.
std::optional<uint64_t> tagged_registry_generation(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

// Accepts ASCII names only: "$a1" passes, "1a", "a-b" and the empty text do not.
// `generated_source` writes these names unquoted into code, so they have to pass here first.
bool is_identifier(std::string_view text) {
  auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; };
  if (text.empty() || !start(text.front())) return false;
  return std::ranges::all_of(text.substr(1), [&](char c) { return start(c) || (c >= '0' && c <= '9'); });
}

// Function `read` of module `files` becomes `export const read = __host_function("files",
// "read");`. That call runs once, when the module is evaluated, so importers of the module share
// the function and its kept answer. An async function gets an arrow function that starts new work
// on each call.
std::expected<std::string, std::string> generated_source(const HostModule& module) {
  std::string source;
  const std::string name = script_literal(module.name());
  for (const std::string& function : module.function_names()) {
    if (!is_identifier(function))
      return std::unexpected(fmt::format(
          "HostModule `{}` registered `{}`, which is not a JavaScript identifier and so cannot be exported",
          module.name(), function));
    if (module.async_functions().contains(function))
      source += fmt::format("export const {} = (...args) => __host_async_call({}, {}, ...args);\n", function, name,
                            script_literal(function));
    else
      source += fmt::format("export const {} = __host_function({}, {});\n", function, name, script_literal(function));
  }
  // These exports need `globalThis.__zoda.component` to exist when the module is evaluated.
  for (const auto& [component, _] : module.components()) {
    if (!is_identifier(component))
      return std::unexpected(fmt::format("HostModule `{}` component `{}` is not a JavaScript identifier",
                                         module.name(), component));
    source += fmt::format("export const {} = globalThis.__zoda.component({}, {});\n", component, name,
                          script_literal(component));
  }
  return source;
}

std::optional<std::string> HostModuleLoader::resolve(JSContext*, std::string_view, std::string_view name) {
  // Relative and absolute paths are never host modules; an empty result leaves the name unresolved
  // here.
  if (name.starts_with('.') || name.starts_with('/')) return std::nullopt;
  auto registry = hm::modules();
  if (!registry->modules().contains(name)) return std::nullopt;
  return fmt::format("{}{}{}", name, module_tag, registry->generation());
}

std::optional<JSModuleDef*> HostModuleLoader::load(JSContext* ctx, std::string_view specifier) {
  // The last tag is the one that counts, so a name that contains the tag itself still splits
  // correctly: "a?m=b?m=3" is module "a?m=b" at generation 3. An empty result means the specifier
  // is not a host module's, while a null pointer means that loading failed and an exception is
  // pending.
  size_t at = specifier.rfind(module_tag);
  if (at == std::string_view::npos) return std::nullopt;
  auto generation = tagged_registry_generation(specifier.substr(at + module_tag.size()));
  if (!generation) return std::nullopt;
  std::string_view name = specifier.substr(0, at);
  auto registry = hm::modules();
  // A specifier tagged 7 must not load from a registry at 8: the source would describe other
  // modules than the ones that were resolved.
  if (registry->generation() != *generation) {
    throw_error(ctx, fmt::format("the HostModule registry changed while `{}` was being imported; export them before "
                                 "loading an application",
                                 name));
    return nullptr;
  }
  auto module = registry->get(name);
  if (!module) {
    throw_error(ctx, module.error().message);
    return nullptr;
  }
  auto source = generated_source(**module);
  if (!source) {
    throw_error(ctx, source.error());
    return nullptr;
  }
  // `JS_Eval` needs a terminated file name, which a string view does not promise.
  std::string tagged(specifier);
  JSValue compiled =
      JS_Eval(ctx, source->c_str(), source->size(), tagged.c_str(), JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(compiled)) return nullptr;
  // The context keeps the compiled module in its own list, so the definition stays valid after
  // this value is released.
  auto* def = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(compiled));
  JS_FreeValue(ctx, compiled);
  return def;
}

// Stops at the first property that cannot be set, with the exception pending.
EngineResult<void> install(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  bool ok = JS_SetPropertyStr(ctx, global, "__host_function", JS_NewCFunction(ctx, &host_function, "__host_function", 2)) >= 0 &&
            JS_SetPropertyStr(ctx, global, "__host_async_call",
                              JS_NewCFunction(ctx, &host_async_call, "__host_async_call", 2)) >= 0;
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

// An array may be a proxy whose `length` gives back anything, so the value is checked before it
// sizes a reservation: -1, 1.5, NaN and infinity are type errors, and a length over the limit is a
// range error.
EngineResult<uint32_t> bridge_array_len(JSContext* ctx, JSValueConst array) {
  JSValue length = JS_GetPropertyStr(ctx, array, "length");
  if (JS_IsException(length)) return std::unexpected(EngineError::exception());
  if (!JS_IsNumber(length)) {
    JS_FreeValue(ctx, length);
    return std::unexpected(throw_type_error(ctx, "array length is not a number"));
  }
  double n = 0;
  JS_ToFloat64(ctx, &n, length);
  if (!std::isfinite(n) || n < 0 || n != std::floor(n))
    return std::unexpected(throw_type_error(ctx, "array length must be a finite non-negative integer"));
  if (n > array_bridge_limit)
    return std::unexpected(throw_range_error(
        ctx, fmt::format("array has {} items, over the {}-item bridge limit", static_cast<uint64_t>(n), array_bridge_limit)));
  return static_cast<uint32_t>(n);
}

// Starts a fresh budget for this one value, where `arguments_of` spreads one over a whole call.
// `depth` is the level the value is taken to be at.
EngineResult<HostValue> from_js(JSContext* ctx, JSValueConst value, uint32_t depth) {
  Conversion conversion{KeyCache(ctx)};
  return convert(ctx, value, depth, conversion);
}

namespace {

EngineResult<HostValue> convert(JSContext* ctx, JSValueConst value, uint32_t depth, Conversion& conversion) {
  ConversionBudget& budget = conversion.budget;
  // Each value is counted before it is looked at, containers included: `[[1, 2], 3]` takes five.
  if (!budget.take_value())
    return std::unexpected(throw_range_error(
        ctx, fmt::format("host call arguments hold more than {} values (a repeated reference counts each time), over "
                         "the bridge limit",
                         argument_value_limit)));
  // One large argument can keep this conversion busy for long, so the watchdog is asked at
  // intervals and can end it.
  if (budget.values % watchdog_poll_interval == 0 && !poll_watchdog(ctx)) return std::unexpected(EngineError::exception());
  // An argument itself is at depth 0, and a value exactly at the limit still passes. An array that
  // contains itself ends here, or at the value count, instead of recursing without end.
  if (depth > argument_depth_limit)
    return std::unexpected(
        throw_type_error(ctx, fmt::format("a host argument may not nest more than {} levels deep", argument_depth_limit)));
  // Both become null, so an undefined value does not come back as undefined.
  if (JS_IsUndefined(value) || JS_IsNull(value)) return HostValue(HostValue::Null{});
  if (JS_IsBool(value)) return HostValue(JS_ToBool(ctx, value) != 0);
  if (JS_IsNumber(value)) {
    double n = 0;
    JS_ToFloat64(ctx, &n, value);
    return HostValue(n);
  }
  if (JS_IsString(value)) {
    auto text = text_within(ctx, value, budget.bytes_left());
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::unexpected(refuse_text(ctx));
    budget.take_bytes((*text)->size());
    return HostValue(std::move(**text));
  }
  if (JS_IsArray(ctx, value) > 0) {
    auto length = bridge_array_len(ctx, value);
    if (!length) return std::unexpected(length.error());
    HostValue::Array items;
    // The allocation failure becomes a script error here rather than an exception passing through
    // the engine's C frames.
    try {
      items.reserve(*length);
    } catch (const std::bad_alloc&) {
      return std::unexpected(throw_range_error(ctx, "host array could not be reserved within memory limits"));
    }
    // Reading an item may run script and throw. A hole reads as undefined, so `[1, , 3]` gives 1,
    // null, 3.
    for (uint32_t i = 0; i < *length; ++i) {
      JSValue item = JS_GetPropertyUint32(ctx, value, i);
      if (JS_IsException(item)) return std::unexpected(EngineError::exception());
      auto converted = convert(ctx, item, depth + 1, conversion);
      JS_FreeValue(ctx, item);
      if (!converted) return converted;
      items.push_back(std::move(*converted));
    }
    return HostValue(std::move(items));
  }
  // Functions are objects too, so this test has to come before the one for objects.
  if (JS_IsFunction(ctx, value))
    return std::unexpected(
        throw_type_error(ctx, "a host function cannot be passed a callback; host calls take and return plain data only"));
  if (JS_IsObject(value)) {
    JSPropertyEnum* properties = nullptr;
    uint32_t count = 0;
    // Takes own enumerable string keys; symbol keys and inherited properties are left out. A `Map`
    // without properties of its own therefore becomes an empty object.
    if (JS_GetOwnPropertyNames(ctx, &properties, &count, value, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0)
      return std::unexpected(EngineError::exception());
    HostValue::Object object;
    object.pairs.reserve(count);
    // Starts as a success and holds the first error. The loop ends on it instead of returning, so
    // that the atoms and the list are released below.
    EngineResult<HostValue> failure = HostValue();
    for (uint32_t i = 0; i < count && failure; ++i) {
      const std::string* cached = conversion.keys.text(properties[i].atom, budget.bytes_left());
      if (cached) budget.take_bytes(cached->size());
      // Copied now: converting the value uses the cache too and may take this key's slot.
      std::string key = cached ? *cached : std::string();
      // When the key failed, its exception is already pending and the property is not read.
      JSValue item = cached ? JS_GetProperty(ctx, value, properties[i].atom) : JS_EXCEPTION;
      if (JS_IsException(item)) {
        failure = std::unexpected(EngineError::exception());
      } else if (auto converted = convert(ctx, item, depth + 1, conversion); !converted) {
        failure = std::move(converted);
      } else {
        object.pairs.emplace_back(std::move(key), std::move(*converted));
      }
      JS_FreeValue(ctx, item);
    }
    // Releases every atom in the list, including those of keys the loop never reached.
    for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, properties[i].atom);
    js_free(ctx, properties);
    if (!failure) return failure;
    return HostValue(std::move(object));
  }
  // Symbols and BigInts end here.
  return std::unexpected(throw_type_error(
      ctx, "unsupported host argument; expected null, a boolean, a number, a string, an array or a plain object"));
}

}  // namespace

namespace {

// The script value of `value`. With `arrays`, its objects are made frozen and the arrays below
// the top one are added to `arrays`, to be frozen once made.
JSValue into_js_collecting(JSContext* ctx, const HostValue& value, std::vector<JSValue>* arrays, bool top = true) {
  // Each overload returns a value the caller owns, or `JS_EXCEPTION` with the exception pending.
  // Containers recurse with `top` false, so just the outermost value counts as the top one.
  struct Visitor {
    JSContext* ctx;
    std::vector<JSValue>* arrays;
    bool top;
    JSValue operator()(HostValue::Null) const { return JS_NULL; }
    JSValue operator()(bool b) const { return JS_NewBool(ctx, b); }
    JSValue operator()(double n) const {
      // The range is tested first because casting a double outside it is undefined. 3.0 becomes
      // the integer 3, while 2.5, NaN and -0 stay doubles; an integer could not hold the sign of
      // -0.
      if (n >= INT32_MIN && n <= INT32_MAX && n == static_cast<int32_t>(n) && !(n == 0 && std::signbit(n)))
        return JS_NewInt32(ctx, static_cast<int32_t>(n));
      return JS_NewFloat64(ctx, n);
    }
    JSValue operator()(const std::string& s) const { return JS_NewStringLen(ctx, s.data(), s.size()); }
    JSValue operator()(const HostValue::Array& items) const {
      JSValue array = JS_NewArray(ctx);
      if (JS_IsException(array)) return array;
      for (uint32_t i = 0; i < items.size(); ++i) {
        JSValue item = into_js_collecting(ctx, items[i], arrays, false);
        if (JS_IsException(item) || JS_SetPropertyUint32(ctx, array, i, item) < 0) {
          JS_FreeValue(ctx, array);
          return JS_EXCEPTION;
        }
      }
      // Noted without a reference of its own, as the parent will hold the array. After a failure
      // these entries may be released already and must not be used.
      if (arrays && !top) arrays->push_back(array);
      return array;
    }
    JSValue operator()(const HostValue::Object& object) const {
      JSValue out = JS_NewObject(ctx);
      if (JS_IsException(out)) return out;
      // A frozen object's properties are made read-only and fixed from the start.
      const int flags = arrays ? JS_PROP_ENUMERABLE : JS_PROP_C_W_E;
      for (const auto& [key, item] : object.pairs) {
        JSValue v = into_js_collecting(ctx, item, arrays, false);
        JSAtom atom = JS_IsException(v) ? JS_ATOM_NULL : JS_NewAtomLen(ctx, key.data(), key.size());
        // Defined, not assigned: a key such as "__proto__" is an own property like any other.
        int defined = atom == JS_ATOM_NULL ? -1 : JS_DefinePropertyValue(ctx, out, atom, v, flags);
        if (atom != JS_ATOM_NULL) JS_FreeAtom(ctx, atom);
        else JS_FreeValue(ctx, v);
        if (defined < 0) {
          JS_FreeValue(ctx, out);
          return JS_EXCEPTION;
        }
      }
      // With its properties already fixed, refusing new ones makes the object frozen without a
      // call to `Object.freeze`.
      if (arrays && JS_PreventExtensions(ctx, out) < 0) {
        JS_FreeValue(ctx, out);
        return JS_EXCEPTION;
      }
      return out;
    }
  };
  return std::visit(Visitor{ctx, arrays, top}, value.value);
}

}  // namespace

JSValue into_js(JSContext* ctx, const HostValue& value) { return into_js_collecting(ctx, value, nullptr); }

// Arrays cannot be filled once frozen, so they are frozen after the whole tree is built. For
// `[[1], {a: [2]}]` the list holds `[1]` and `[2]`; the outer array stays open, and `kept_answer`
// copies it for each caller.
JSValue into_js_frozen(JSContext* ctx, const HostValue& value) {
  std::vector<JSValue> arrays;
  JSValue out = into_js_collecting(ctx, value, &arrays);
  // On failure the list may point at released arrays, so it is left unread.
  if (JS_IsException(out) || arrays.empty()) return out;
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue object = JS_GetPropertyStr(ctx, global, "Object");
  JSValue freeze = JS_IsException(object) ? JS_EXCEPTION : JS_GetPropertyStr(ctx, object, "freeze");
  JS_FreeValue(ctx, object);
  JS_FreeValue(ctx, global);
  bool ok = !JS_IsException(freeze);
  // Every array made lives in `out`'s tree while it is frozen.
  for (size_t i = 0; ok && i < arrays.size(); ++i) {
    // `Object.freeze` returns the same array with a new reference, which is dropped at once; the
    // tree keeps its own.
    JSValue frozen = JS_Call(ctx, freeze, JS_UNDEFINED, 1, &arrays[i]);
    ok = !JS_IsException(frozen);
    JS_FreeValue(ctx, frozen);
  }
  JS_FreeValue(ctx, freeze);
  if (!ok) {
    JS_FreeValue(ctx, out);
    return JS_EXCEPTION;
  }
  return out;
}

}  // namespace rizi_vivuz::engine::quickjs::host_modules
