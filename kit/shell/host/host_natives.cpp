/*
 * Gives scripts their clipboard, URL and storage access, and routes blocking work to whichever
 * scheduler is plugged in. Each native converts its arguments, checks the capabilities of the
 * current policy, and then works on the app or on a store owned by that policy. A store change is
 * made in memory first; schedule_persist and drive_store then write it out in the background, one
 * job after another, and settle the flush promises waiting on it. The start functions look their
 * operation up in the table from background_operations on every call, and throw when the entry is
 * null.
 */
#include "kit/shell/host/host_natives.h"

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/conversion_budget.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/host/background.h"
#include "kit/shell/host/script_json.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "support/text.h"
#include "zoda/app/app.h"
#include "zoda/platform/platform.h"

namespace rizi_vivuz::engine::quickjs::host {

namespace {

constexpr std::string_view storage_refusal = "storage is not granted; set capabilities.storage to true";

// The text goes in as an argument, not as the format, so a percent sign in it prints as it stands.
// The explicit length is needed because a string_view need not end in a null byte.
JSValue throw_type(JSContext* ctx, std::string_view text) {
  return JS_ThrowTypeError(ctx, "%.*s", static_cast<int>(text.size()), text.data());
}

JSValue clipboard_read_text(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  ServeApplication serve(ctx);
  if (!capabilities().clipboard_read)
    return throw_type(ctx, "reading the clipboard is not granted; declare capabilities.clipboard.read in the manifest");
  // The result has two layers. The outer optional is empty when there is no current app to ask,
  // which throws; the inner one is empty when the clipboard holds no item or no text, which reads
  // as undefined.
  auto text = scope::with_current_app([](zoda::App& app) -> std::optional<std::string> {
    auto item = app.read_from_clipboard();
    return item ? item->text() : std::nullopt;
  });
  if (!text) return throw_needs_live_call(ctx, "cx.read_from_clipboard()");
  if (!*text) return JS_UNDEFINED;
  return JS_NewStringLen(ctx, (*text)->data(), (*text)->size());
}

JSValue clipboard_write_text(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  // The argument is converted before the grant is looked at, so a bad argument throws its own
  // error even where writing is not granted. A missing argument is treated as undefined.
  auto text = string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!text) return JS_EXCEPTION;
  if (!capabilities().clipboard_write)
    return throw_type(ctx, "writing the clipboard is not granted; declare capabilities.clipboard.write in the manifest");
  auto written = scope::with_current_app([&](zoda::App& app) {
    app.write_to_clipboard(zoda::platform::ClipboardItem::new_string(std::move(*text)));
    // The value itself carries nothing: returning something lets the optional around it tell
    // whether the lambda ran at all.
    return true;
  });
  if (!written) return throw_needs_live_call(ctx, "cx.write_to_clipboard(text)");
  return JS_UNDEFINED;
}

JSValue open_url(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto url = string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!url) return JS_EXCEPTION;
  // The address is checked before an app is looked for, so a refused address throws this TypeError
  // even outside a live call.
  if (!capability::is_openable_url(*url)) return throw_type(ctx, "cx.open_url(url) expects an absolute HTTP(S) URL with a host");
  auto opened = scope::with_current_app([&](zoda::App& app) {
    app.open_url(*url);
    return true;
  });
  if (!opened) return throw_needs_live_call(ctx, "cx.open_url(url)");
  return JS_UNDEFINED;
}

// Storage natives: the first argument picks the session store (true) or the local store.
enum class StorageOp : int { Get, Set, Remove, Clear, Length, Key };

// The operands of one operation, converted from script values before a store is touched. Get and
// Remove fill the key, Set fills key and value, Key fills the index, and Clear and Length use only
// the operation.
struct StorageCall {
  StorageOp op;
  std::string key;
  std::string value;
  uint64_t index = 0;
};

// The answer of one store operation, made into a script value once the store is given back.
struct StorageAnswer {
  enum class Kind : uint8_t { Undefined, Text, Number } kind = Kind::Undefined;
  std::string text;
  uint64_t number = 0;
};

// Runs on either store and touches no script value, so it can run while the store is lent out. A
// store's failure comes back as its text, which storage_native throws; operations with nothing to
// report leave the answer Undefined.
std::expected<StorageAnswer, std::string> run_storage(storage::Storage& store, StorageCall& call) {
  StorageAnswer answer;
  switch (call.op) {
    case StorageOp::Get:
    case StorageOp::Length:
    case StorageOp::Key: {
      auto entries = store.entries();
      if (!entries) return std::unexpected(std::move(entries.error()));
      // The first star unwraps the expected value, the second follows what it points to. The
      // entries are only read here, and whatever the answer needs is copied out.
      const storage::Entries& e = **entries;
      if (call.op == StorageOp::Length) {
        answer.kind = StorageAnswer::Kind::Number;
        answer.number = e.size();
      } else if (call.op == StorageOp::Get) {
        // A key that is not found leaves the answer Undefined, which keeps it apart from a stored
        // empty string: that one answers Text of length 0.
        if (const storage::Entry* found = e.find(call.key)) {
          answer.kind = StorageAnswer::Kind::Text;
          answer.text = text_of(found->value);
        }
      } else if (call.index < e.size()) {
        // With 3 entries, the indexes 0 to 2 answer a key, while 3 and above leave the answer
        // Undefined.
        answer.kind = StorageAnswer::Kind::Text;
        answer.text = e.at(call.index).key;
      }
      return answer;
    }
    case StorageOp::Set: {
      auto r = store.set(call.key, call.value);
      if (!r) return std::unexpected(std::move(r.error()));
      return answer;
    }
    case StorageOp::Remove: {
      auto r = store.remove(call.key);
      if (!r) return std::unexpected(std::move(r.error()));
      return answer;
    }
    case StorageOp::Clear: {
      auto r = store.clear();
      if (!r) return std::unexpected(std::move(r.error()));
      return answer;
    }
  }
  return answer;
}

// A key or value for a store: the text itself, refused when it is not well-formed (a lone
// surrogate would have to be replaced, and "\uD800", "\uDC00" and "\uFFFD" would become one key)
// or longer than `limit_text` allows, before it is copied.
EngineResult<std::string> store_text(JSContext* ctx, JSValueConst value, bool session, const char* what,
                                     size_t max_bytes, std::string_view over_limit) {
  // A value that is not a string is left to string_argument, which either converts it or reports
  // the error.
  if (!JS_IsString(value)) return string_argument(ctx, value);
  if (string_length(ctx, value) > max_bytes)
    return std::unexpected(throw_range_error(ctx, over_limit));
  size_t length = 0;
  const char* text = JS_ToCStringLen(ctx, &length, value);
  if (!text) return std::unexpected(EngineError::exception());
  // The engine owns the buffer behind the pointer, so the bytes are copied and the buffer is
  // released before the surrogate check, whose refusal returns early.
  std::string out(text, length);
  JS_FreeCString(ctx, text);
  // QuickJS encodes a lone surrogate as three bytes of its own, U+D800 as ED A0 80, so it is still
  // recognisable in the copied text.
  if (has_lone_surrogate(out))
    return std::unexpected(throw_type_error(
        ctx, fmt::format("{} keys and values must be well-formed text: this {} holds a lone surrogate (a code unit "
                         "from U+D800 to U+DFFF without its pair)",
                         session ? "sessionStorage" : "localStorage", what)));
  return out;
}

void drive_store(const DetachedStarter& start, const zoda::Rc<policy::Policy>& policy);

// Starts the next write of the policy's local store, if one is due.
void drive_store(const DetachedStarter& start, const zoda::Rc<policy::Policy>& policy) {
  // The store is only asked for its finished completions and its next job inside the access;
  // calling the completions and starting the job wait until the access has ended, so no outside
  // code runs within it.
  std::vector<storage::ReadyCompletion> ready;
  std::optional<storage::WriteJob> job;
  bool has_store = policy->with_local_storage([&](storage::Storage& store) {
    ready = store.take_ready();
    job = store.begin_write();
  });
  if (!has_store) return;
  for (storage::ReadyCompletion& c : ready) c();
  if (!job) return;
  // The revision is copied because the job's path and text move into the work, while the
  // continuation and the failure path below still have to name the write they mean.
  uint64_t revision = job->revision;
  DetachedWork work = [path = std::move(job->path), text = std::move(job->text)]() { return storage::persist(path, text); };
  // Holding the policy keeps the store's owner alive until the write has ended, even if the
  // script's view is gone by then. An empty error means that the text was written.
  DetachedContinuation continuation = [start, policy, revision](std::optional<std::string> error) {
    std::vector<storage::ReadyCompletion> done;
    policy->with_local_storage([&](storage::Storage& store) { done = store.finish_write(revision, error); });
    for (storage::ReadyCompletion& c : done) c();
    // Looks again with the same starter, since changes made while this write ran may have made
    // another one due. The chain ends when begin_write has no job to give.
    drive_store(start, policy);
  };
  // When the work could not be started, the store is told so under the same revision; otherwise it
  // would go on counting on a write that never runs.
  if (!start(std::move(work), std::move(continuation)))
    policy->with_local_storage([&](storage::Storage& store) { store.abandon_write(revision); });
}

// After a change: write it when a live host call can start the write; otherwise the next
// change or flush will.
void schedule_persist() {
  auto* detached_host = background_operations().detached_host;
  if (!detached_host) return;
  // An empty starter is no error for the script: the change is already in the store and only its
  // write is put off.
  std::optional<DetachedStarter> start = detached_host("localStorage");
  if (!start) return;
  drive_store(*start, scope::policy());
}

// Serves six script functions, told apart by the magic number that the natives table gives each.
// Argument 0 picks the store, argument 1 is the key or the index, and argument 2 is the value. All
// conversion is done before a store is borrowed, and the script value is made after it is given
// back.
JSValue storage_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic) {
  ServeApplication serve(ctx);
  auto arg = [&](int i) { return i < argc ? argv[i] : JS_UNDEFINED; };
  auto session = boolean_argument(ctx, arg(0));
  if (!session) return JS_EXCEPTION;
  StorageCall call{static_cast<StorageOp>(magic), {}, {}, 0};
  if (call.op == StorageOp::Get || call.op == StorageOp::Set || call.op == StorageOp::Remove) {
    auto key = store_text(ctx, arg(1), *session, "key", storage::store_limit,
                          fmt::format("store key is over the {}-byte limit of the whole store", storage::store_limit));
    if (!key) return JS_EXCEPTION;
    call.key = std::move(*key);
  }
  if (call.op == StorageOp::Set) {
    // The key is converted first, so its excerpt can name the entry in the refusal of a value that
    // is too long.
    auto value = store_text(ctx, arg(2), *session, "value", storage::value_limit,
                            fmt::format("store value `{}` is over the {}-byte per-value limit",
                                        support::text::excerpt(call.key), storage::value_limit));
    if (!value) return JS_EXCEPTION;
    call.value = std::move(*value);
  }
  if (call.op == StorageOp::Key) {
    auto index = whole_argument(ctx, arg(1), MAX_EXACT_WHOLE);
    if (!index) return JS_EXCEPTION;
    call.index = *index;
  }
  zoda::Rc<policy::Policy> policy = scope::policy();
  std::optional<std::expected<StorageAnswer, std::string>> answer;
  if (*session) {
    // The session store needs no grant; only the local store below is tied to the storage
    // capability.
    answer = policy->with_session_storage([&](storage::Storage& store) { return run_storage(store, call); });
  } else {
    if (!capabilities().storage) return throw_type(ctx, storage_refusal);
    answer = policy->with_local_storage([&](storage::Storage& store) { return run_storage(store, call); });
    if (!answer) return throw_error(ctx, policy::no_local_storage_message);
  }
  // The store refused or failed, so nothing is scheduled: a write is asked for only after a change
  // that succeeded.
  if (!*answer) return throw_error(ctx, answer->error());
  if (call.op == StorageOp::Set || call.op == StorageOp::Remove || call.op == StorageOp::Clear) schedule_persist();
  const StorageAnswer& a = **answer;
  switch (a.kind) {
    case StorageAnswer::Kind::Undefined:
      // A missing key reads as null, as Web Storage's getItem answers.
      return call.op == StorageOp::Get ? JS_NULL : JS_UNDEFINED;
    case StorageAnswer::Kind::Text: return JS_NewStringLen(ctx, a.text.data(), a.text.size());
    case StorageAnswer::Kind::Number: return JS_NewInt64(ctx, static_cast<int64_t>(a.number));
  }
  return JS_UNDEFINED;
}

// Returns a promise that settles once the store's pending changes are written, or at once when
// there is nothing to wait for. Refusals found on the way are thrown directly instead of rejecting
// the promise.
JSValue storage_flush(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  ServeApplication serve(ctx);
  if (!capabilities().storage) return throw_type(ctx, storage_refusal);
  zoda::Rc<policy::Policy> policy = scope::policy();
  // The waiter limit is tested first, so a refused call creates neither a promise nor a deferred
  // operation.
  std::optional<bool> full = policy->with_local_storage([](storage::Storage& store) { return store.waiters_full(); });
  if (!full) return throw_error(ctx, policy::no_local_storage_message);
  if (*full)
    return throw_error(ctx, fmt::format("localStorage.flush() exceeded the {} pending-waiter limit", storage::waiter_limit));
  JSValue functions[2];
  // QuickJS puts the resolve function in slot 0 and the reject function in slot 1, and both
  // references belong to this function.
  JSValue promise = JS_NewPromiseCapability(ctx, functions);
  if (JS_IsException(promise)) return promise;
  std::optional<DeferredCompletion> completion = start_deferred(ctx, "localStorage.flush()", functions[0], functions[1]);
  // These references are released whether or not the start succeeded, because start_deferred only
  // borrows the two functions.
  JS_FreeValue(ctx, functions[0]);
  JS_FreeValue(ctx, functions[1]);
  // The reason is already pending as an exception, so only the promise has to be released here.
  if (!completion) {
    JS_FreeValue(ctx, promise);
    return JS_EXCEPTION;
  }
  // The layers, from the outside in: whether there is a local store, whether the store accepted
  // the waiter, and whether it handed the completion back.
  std::optional<std::expected<std::optional<storage::Completion>, std::string>> waited =
      policy->with_local_storage([&](storage::Storage& store) { return store.wait(std::move(*completion)); });
  if (!*waited) {
    JS_FreeValue(ctx, promise);
    return throw_error(ctx, waited->error());
  }
  // A completion handed back has nothing to wait for and is completed here without an error. One
  // the store kept is called later through drive_store, so a write is requested to get there.
  if (std::optional<storage::Completion>& handed_back = **waited)
    (*handed_back)(std::nullopt);
  else
    schedule_persist();
  return promise;
}

// One row fills either the plain or the magic function pointer and leaves the other null; install
// chooses by testing the plain one.
struct NativeEntry {
  const char* name;
  int length;
  JSCFunction* plain;
  JSCFunctionMagic* magic_function;
  int magic;
};

// The second column is the length that scripts see, and for the keyed storage functions it
// includes the leading store flag: get has 2 for flag and key, set has 3 for flag, key and value.
constexpr NativeEntry natives[] = {
    {"__clipboard_read_text", 0, &clipboard_read_text, nullptr, 0},
    {"__clipboard_write_text", 1, &clipboard_write_text, nullptr, 0},
    {"__open_url", 1, &open_url, nullptr, 0},
    {"__storage_get", 2, nullptr, &storage_native, static_cast<int>(StorageOp::Get)},
    {"__storage_set", 3, nullptr, &storage_native, static_cast<int>(StorageOp::Set)},
    {"__storage_remove", 2, nullptr, &storage_native, static_cast<int>(StorageOp::Remove)},
    {"__storage_clear", 1, nullptr, &storage_native, static_cast<int>(StorageOp::Clear)},
    {"__storage_length", 1, nullptr, &storage_native, static_cast<int>(StorageOp::Length)},
    {"__storage_key", 2, nullptr, &storage_native, static_cast<int>(StorageOp::Key)},
    {"__storage_flush", 0, &storage_flush, nullptr, 0},
};

}  // namespace

JSValue throw_needs_live_call(JSContext* ctx, std::string_view call) {
  return throw_type(ctx, fmt::format("{} needs a live host call; call it from render, an event handler or a task", call));
}

JSValue throw_error(JSContext* ctx, std::string_view text) {
  JSValue error = JS_NewError(ctx);
  if (JS_IsException(error)) return error;
  // The message string is handed over to the error object, and JS_Throw then takes the error
  // itself, so nothing is left to free.
  JS_SetPropertyStr(ctx, error, "message", JS_NewStringLen(ctx, text.data(), text.size()));
  return JS_Throw(ctx, error);
}

EngineResult<void> install(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  bool ok = true;
  for (const NativeEntry& n : natives) {
    JSValue fn = n.plain ? JS_NewCFunction(ctx, n.plain, n.name, n.length)
                         : JS_NewCFunctionMagic(ctx, n.magic_function, n.name, n.length, JS_CFUNC_generic_magic, n.magic);
    // JS_SetPropertyStr consumes the function even when it fails, so it is not freed here. The
    // loop stops at the first failure, and natives set before it stay on the global object.
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, global, n.name, fn) < 0) {
      ok = false;
      break;
    }
  }
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

capability::Capabilities capabilities() { return scope::policy()->capabilities(); }

// Capabilities are fetched anew on each call, so a grant is decided by the policy in force at that
// moment. For a write outside the roots the hint names capabilities.fs.write; other kinds of error
// keep their message unchanged.
EngineResult<capability::Grant> grant(JSContext* ctx, std::string_view path, bool write) {
  auto granted = capabilities().open(path, write);
  if (granted) return std::move(*granted);
  const capability::CapabilityError& error = granted.error();
  std::string text = error.message();
  if (error.kind == capability::CapabilityError::Kind::outside)
    text += fmt::format("; add its directory to capabilities.fs.{} in the manifest", write ? "write" : "read");
  // The marker returned by the throw is dropped, as the exception is now pending in the context
  // and the error below only points to it.
  throw_type(ctx, text);
  return std::unexpected(EngineError::exception());
}

void set_default_storage_path(std::string path) {
  // The change receives the policy by value and answers the altered one, instead of editing an
  // object that others may hold.
  policy::change_default([&](policy::Policy p) { return std::move(p).with_storage_path(std::move(path)); });
}

void set_default_application(std::string_view name) {
  policy::change_default([&](policy::Policy p) { return std::move(p).with_application(name); });
}

void set_default_capabilities(capability::Capabilities caps) {
  policy::change_default([&](policy::Policy p) { return std::move(p).with_capabilities(std::move(caps)); });
}

BackgroundOperations& background_operations() {
  // Built on the first call and shared from then on. Callers get a reference, so an entry changed
  // through it applies to later starts.
  static BackgroundOperations operations = scheduler_operations();
  return operations;
}

namespace {
// Answers the exception marker, which the start functions that return a script value pass straight
// on.
JSValue no_scheduler(JSContext* ctx, std::string_view label) {
  return throw_type(ctx, fmt::format("{} cannot start: this host runs no script scheduler", label));
}
}  // namespace

JSValue start_blocking(JSContext* ctx, std::string_view label, Work work) {
  auto* blocking = background_operations().blocking;
  if (!blocking) return no_scheduler(ctx, label);
  return blocking(ctx, label, std::move(work));
}

JSValue start_cancellable(JSContext* ctx, std::string_view label, zoda::Callback<void()> cancel, Work work) {
  auto* cancellable = background_operations().blocking_cancellable;
  // Without a scheduler neither callback is called: the work never began, so there is nothing to
  // cancel.
  if (!cancellable) return no_scheduler(ctx, label);
  return cancellable(ctx, label, std::move(cancel), std::move(work));
}

JSValue start_actor(JSContext* ctx, std::string_view label, ActorCompletion& completion) {
  auto* actor = background_operations().actor;
  // On this path the completion stays as the caller passed it; only the scheduler's own entry can
  // fill it.
  if (!actor) return no_scheduler(ctx, label);
  return actor(ctx, label, completion);
}

std::optional<DeferredCompletion> start_deferred(JSContext* ctx, std::string_view label, JSValueConst resolve,
                                                 JSValueConst reject) {
  auto* deferred = background_operations().deferred;
  if (!deferred) {
    // Only the pending exception matters here, since the empty optional tells the caller that the
    // start failed.
    no_scheduler(ctx, label);
    return std::nullopt;
  }
  return deferred(ctx, label, resolve, reject);
}

}  // namespace rizi_vivuz::engine::quickjs::host
