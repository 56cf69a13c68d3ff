// Failures of calls into the engine: an exception left pending in the context, or an error of the
// binding itself (a handle of another engine runtime, a failed conversion) with its own text.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace rizi_vivuz::engine::quickjs {

struct EngineError {
  enum class Kind : uint8_t { Exception, Binding };
  Kind kind = Kind::Exception;
  std::string text;  // the binding's text; empty for an exception, which `describe` takes

  static EngineError exception() { return {}; }
  static EngineError binding(std::string text) { return {Kind::Binding, std::move(text)}; }
};

template <class T>
using EngineResult = std::expected<T, EngineError>;

// The text of a handle restored in an engine runtime it does not belong to.
inline constexpr const char* unrelated_runtime_text = "the kept script value belongs to an unrelated JavaScript runtime";

}  // namespace rizi_vivuz::engine::quickjs
