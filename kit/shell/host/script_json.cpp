/*
 * Converts script values to JSON text and parsed JSON data, builds console lines, and carries
 * bytes and host pointers across the engine boundary. JsonWriter walks a value recursively and
 * appends to one string; to_json parses the finished text, while printable_line runs the same
 * writer on arguments and keeps partial output. Both count against a ConversionBudget whose byte
 * count follows the length of the output string. A false from the writer means one of two things,
 * told apart by cut(): the budget ran out, or an exception is pending in the context.
 */
#include "kit/shell/host/script_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/conversion_budget.h"
#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/values.h"
#include "support/text.h"

namespace rizi_vivuz::engine::quickjs::host {

namespace {

// Up to this size a double holds each whole number exactly, so the cast to long long loses
// nothing.
constexpr double exact_integer_limit = 9007199254740992.0;  // 2^53

// Writes the compact JSON text of a value's plain-data form under one conversion's budget,
// straight into the text: nothing is built per value, so a graph that repeats references costs
// no more than the text it makes. A step answers false with the refusal (or the engine's
// failure) pending, or with `cut()` set when the budget ran out. Text for people (`printing`)
// keeps what fits of a string that does not; data refuses it before converting any of it.
class JsonWriter {
 public:
  JsonWriter(JSContext* ctx, ConversionBudget& budget, std::string& out, bool printing)
      : ctx_(ctx), budget_(budget), out_(out), printing_(printing) {}

  // Writes one value and recurses through array() and object() for its children. The order of the
  // tests matters: arrays and functions are objects to the engine too, so both must be caught
  // before the object case.
  bool value(JSValueConst v, uint32_t depth) {
    if (!budget_.take_value()) return stop();
    if (budget_.values % watchdog_poll_interval == 0 && !poll_watchdog(ctx_)) return false;
    // Depth 64 still passes and 65 is refused. A cycle such as a.self = a is not recognised as
    // one; the walk goes down until this test ends it.
    if (depth > json_depth_limit)
      return refuse(throw_type_error(
          ctx_, "value nests more than 64 levels deep; the store holds plain data and cannot hold a reference cycle"));
    if (JS_IsNull(v) || JS_IsUndefined(v)) return put("null");
    int tag = JS_VALUE_GET_TAG(v);
    if (tag == JS_TAG_INT) return integer(JS_VALUE_GET_INT(v));
    if (JS_IsBool(v)) return put(JS_ToBool(ctx_, v) ? "true" : "false");
    if (JS_IsNumber(v)) {
      double f = 0;
      JS_ToFloat64(ctx_, &f, v);
      // 3.0 is written as 3, while 0.5 and 1e300 go on to format_f64. NaN fails the comparison and
      // infinity exceeds the limit, so both reach the refusal below.
      if (std::fabs(f) <= exact_integer_limit && std::trunc(f) == f) return integer(static_cast<long long>(f));  // -0 becomes 0
      if (std::isfinite(f)) return put(support::json::format_f64(f));
      return refuse(throw_type_error(ctx_, "NaN and Infinity have no JSON form and cannot be stored"));
    }
    if (JS_IsString(v)) return string(v);
    if (JS_IsArray(ctx_, v) > 0) return array(v, depth);
    if (JS_IsFunction(ctx_, v))
      return refuse(throw_type_error(ctx_, "a function cannot be stored; the store holds data, not behaviour"));
    if (JS_IsObject(v)) return object(v, depth);
    return refuse(throw_type_error(
        ctx_, "unsupported value; the store holds null, booleans, numbers, strings, arrays and plain objects"));
  }

  bool cut() const { return cut_; }

 private:
  bool stop() {
    cut_ = true;
    return false;
  }
  // The exception was already thrown while the argument was evaluated; this only turns it into the
  // false that ends the walk.
  bool refuse(const EngineError&) { return false; }
  // Appends, then says whether the text is still within the budget.
  bool put(std::string_view text) {
    // The text is appended first and measured after, so it can end past the limit by the last
    // piece written; printable_line trims that.
    out_ += text;
    budget_.bytes = out_.size();
    return out_.size() <= budget_.byte_limit || stop();
  }
  bool integer(long long n) {
    // The longest long long takes 20 characters with its sign, and to_chars adds no terminator.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return put(std::string_view(digits, static_cast<size_t>(end - digits)));
  }
  // A string as JSON, written from the engine's text; of one too long for what is left of the
  // budget, what fits when printing (and only that much converted), and the walk stops there.
  bool string(JSValueConst s) {
    if (!printing_ && string_length(ctx_, s) > budget_.bytes_left()) return stop();
    auto text = text_prefix(ctx_, s, budget_.bytes_left());
    if (!text) return false;
    support::json::write_string(out_, text->text);
    // write_string appended to out_ directly, so this empty put() brings the byte count up to date
    // and tests the limit.
    if (!put("")) return false;
    return !text->cut || stop();
  }
  bool array(JSValueConst a, uint32_t depth) {
    auto length = host_modules::bridge_array_len(ctx_, a);
    if (!length) return false;
    if (!put("[")) return false;
    for (uint32_t i = 0; i < *length; ++i) {
      if (i > 0 && !put(",")) return false;
      // An undefined item keeps its place as null, so [1, undefined] gives [1,null]; a function
      // here is refused, unlike one in an object.
      JSValue item = JS_GetPropertyUint32(ctx_, a, i);
      if (JS_IsException(item)) return false;
      bool ok = value(item, depth + 1);
      JS_FreeValue(ctx_, item);
      if (!ok) return false;
    }
    return put("]");
  }
  // The own enumerable string-keyed members, in the engine's order, with undefined members and
  // functions left out.
  bool object(JSValueConst o, uint32_t depth) {
    JSPropertyEnum* names = nullptr;
    uint32_t count = 0;
    if (JS_GetOwnPropertyNames(ctx_, &names, &count, o, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0) return false;
    // From here a failure is carried in `ok` instead of returned, because the name table must be
    // freed below whatever happens.
    bool ok = put("{");
    bool first = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
      JSValue member = JS_GetProperty(ctx_, o, names[i].atom);
      if (JS_IsException(member)) {
        ok = false;
        break;
      }
      // `first`, not the index, decides the comma, since leading members may be skipped: {a:
      // undefined, b: 1} becomes {"b":1}.
      if (!JS_IsUndefined(member) && !JS_IsFunction(ctx_, member)) {
        ok = (first || put(",")) && key(names[i].atom) && put(":") && value(member, depth + 1);
        first = false;
      }
      JS_FreeValue(ctx_, member);
    }
    free_property_names(ctx_, names, count);
    return ok && put("}");
  }
  // Names go through string(), so they are escaped and use up bytes of the budget, but they do not
  // count as visited values.
  bool key(JSAtom atom) {
    JSValue name = JS_AtomToString(ctx_, atom);
    if (JS_IsException(name)) return false;
    bool ok = string(name);
    JS_FreeValue(ctx_, name);
    return ok;
  }

  JSContext* ctx_;
  ConversionBudget& budget_;
  std::string& out_;
  bool printing_;
  bool cut_ = false;
};

ConversionBudget conversion_budget() { return ConversionBudget{conversion_value_limit, conversion_byte_limit}; }

}  // namespace

EngineResult<support::json::Value> to_json(JSContext* ctx, JSValueConst value, uint32_t depth) {
  ConversionBudget budget = conversion_budget();
  std::string text;
  JsonWriter writer(ctx, budget, text, false);
  if (!writer.value(value, depth)) {
    // Without a cut the exception is already pending; only a spent budget needs one thrown here.
    if (!writer.cut()) return std::unexpected(EngineError::exception());
    return std::unexpected(throw_range_error(
        ctx, fmt::format("value holds more than {} values or {} bytes of text (a repeated reference counts each time "
                         "it appears), over the limit of one conversion",
                         conversion_value_limit, conversion_byte_limit)));
  }
  auto parsed = support::json::parse(text);
  if (!parsed) return std::unexpected(throw_type_error(ctx, "value has no plain-data form: " + parsed.error().to_string()));
  return std::move(*parsed);
}

EngineResult<std::string> printable_line(JSContext* ctx, int argc, JSValueConst* argv) {
  ConversionBudget budget = conversion_budget();
  // An interruption count that differs from this one later on shows that the watchdog stopped this
  // call, which tells its exception from an ordinary refusal.
  const uint64_t stops = interruptions(ctx);
  std::string out;
  bool cut = false;
  for (int i = 0; i < std::max(argc, 1) && !cut; ++i) {
    JSValueConst v = argc > 0 ? argv[i] : JS_UNDEFINED;
    if (i > 0) out += ' ';
    const size_t start = out.size();
    // One budget serves the whole line: with 100 bytes already in `out`, the next argument starts
    // at 100, and visited values add up across arguments too.
    budget.bytes = start;
    if (JS_IsString(v)) {
      // A string prints as it is; of one longer than what is left of the budget, what fits
      // (and only that much is copied).
      auto text = text_prefix(ctx, v, budget.bytes_left());
      if (!text) {
        if (interruptions(ctx) != stops) return std::unexpected(EngineError::exception());
        JS_FreeValue(ctx, JS_GetException(ctx));
        out += "[unprintable]";
      } else {
        out += text->text;
        cut = text->cut;
      }
    } else if (JS_IsUndefined(v)) {
      out += "undefined";
    } else if (JS_IsFunction(ctx, v)) {
      out += "[function]";
    } else {
      JsonWriter writer(ctx, budget, out, true);
      if (!writer.value(v, 0)) {
        cut = writer.cut();
        if (!cut) {
          // The watchdog's stop reaches the caller; any other refusal is this argument's text.
          if (interruptions(ctx) != stops) return std::unexpected(EngineError::exception());
          JS_FreeValue(ctx, JS_GetException(ctx));
          // Drops the half-written JSON of this argument and keeps the arguments before it.
          out.resize(start);
          out += "[unprintable]";
        }
      }
    }
    // Plain strings, separators and the fixed words do not pass through put(), so the limit is
    // tested here as well.
    cut = cut || out.size() > budget.byte_limit;
  }
  if (!cut) return out;
  // What was made, up to the limit and whole characters, then how far it got.
  out.resize(support::text::utf8_valid_prefix(std::string_view(out).substr(0, std::min(out.size(), budget.byte_limit))));
  std::string reason = budget.values > budget.value_limit ? fmt::format(", after {} values", budget.value_limit) : "";
  // The size is read after the trim and before this append. When a three-byte character has only
  // two bytes inside the limit of 8388608, the line reports 8388606.
  out += fmt::format("{} (output cut at {} bytes{})", support::text::ellipsis, out.size(), reason);
  return out;
}

JSValue uint8_array(JSContext* ctx, std::string bytes) {
  // The buffer points into this string, so the string must stay at one address: a short one keeps
  // its characters inside the object itself. The release callback deletes it.
  auto* owned = new std::string(std::move(bytes));
  JSValue buffer = JS_NewArrayBuffer(
      ctx, reinterpret_cast<uint8_t*>(owned->data()), owned->size(),
      [](JSRuntime*, void* opaque, void*) { delete static_cast<std::string*>(opaque); }, owned, false);
  if (JS_IsException(buffer)) {
    delete owned;
    return buffer;
  }
  JSValue arguments[3] = {buffer, JS_NewInt32(ctx, 0), JS_NewInt64(ctx, static_cast<int64_t>(owned->size()))};
  JSValue array = JS_NewTypedArray(ctx, 3, arguments, JS_TYPED_ARRAY_UINT8);
  // The array holds its own reference to the buffer. If making the array failed, this drops the
  // last reference and the callback deletes the string.
  JS_FreeValue(ctx, buffer);
  return array;
}

BytesOf uint8_array_bytes(JSContext* ctx, JSValueConst value, std::string& out) {
  if (!JS_IsObject(value)) return BytesOf::NotUint8Array;
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue constructor = JS_GetPropertyStr(ctx, global, "Uint8Array");
  JS_FreeValue(ctx, global);
  int is = JS_IsInstanceOf(ctx, value, constructor);
  JS_FreeValue(ctx, constructor);
  if (is < 0) return BytesOf::Failed;
  if (is == 0) return BytesOf::NotUint8Array;
  size_t offset = 0, length = 0, per_element = 0;
  JSValue buffer = JS_GetTypedArrayBuffer(ctx, value, &offset, &length, &per_element);
  if (JS_IsException(buffer)) return BytesOf::Failed;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, buffer);
  // `data` outlives this release because the view still holds the buffer, and no script runs
  // before the copy.
  JS_FreeValue(ctx, buffer);
  if (!data) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return BytesOf::Detached;
  }
  // A view at offset 4 with length 8 needs 12 bytes; over a shorter buffer it is reported as
  // detached instead of being read past the end.
  if (offset + length > size) return BytesOf::Detached;
  out.assign(reinterpret_cast<const char*>(data) + offset, length);
  return BytesOf::Bytes;
}

namespace {

// The id is shared by the process and made on first use, while the class has to be registered in
// each runtime.
JSClassID g_holder_class = 0;

void finalize_holder(JSRuntime*, JSValue value) {
  // Deletes the heap-held shared_ptr, which drops one reference; the host value itself goes when
  // no other owner is left.
  delete static_cast<std::shared_ptr<void>*>(JS_GetOpaque(value, g_holder_class));
}

const JSClassDef holder_class_def = {"HostHolder", &finalize_holder, nullptr, nullptr, nullptr};

}  // namespace

JSValue holder_object(JSContext* ctx, std::shared_ptr<void> value) {
  JSRuntime* rt = JS_GetRuntime(ctx);
  if (g_holder_class == 0) JS_NewClassID(&g_holder_class);
  if (!JS_IsRegisteredClass(rt, g_holder_class) && JS_NewClass(rt, g_holder_class, &holder_class_def) < 0)
    return JS_EXCEPTION;
  JSValue object = JS_NewObjectClass(ctx, static_cast<int>(g_holder_class));
  if (JS_IsException(object)) return object;
  JS_SetOpaque(object, new std::shared_ptr<void>(std::move(value)));
  return object;
}

// `holder` must come from holder_object, since its opaque pointer is dereferenced without a test.
// The reference is good only while the holder lives; copy the shared_ptr to keep the value longer.
const std::shared_ptr<void>& held(JSValueConst holder) {
  return *static_cast<std::shared_ptr<void>*>(JS_GetOpaque(holder, g_holder_class));
}

void free_property_names(JSContext* ctx, JSPropertyEnum* names, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, names[i].atom);
  js_free(ctx, names);
}

std::string text_of(const support::json::Value& json) {
  if (const std::string* s = json.as_string()) return *s;
  return support::json::to_string(json);
}

}  // namespace rizi_vivuz::engine::quickjs::host
