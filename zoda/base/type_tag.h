// Names and identities of types, without RTTI.
//
// `type_name_v<T>` is the full name of T as written in the source ("mirvo_app::terminal::TerminalView");
// fatal texts name types through it. `type_id<T>()` is the address of one tag per type; it works
// for incomplete types. zoda is linked statically, so each tag has one address per process.
#pragma once

#include <string_view>

// Outside namespace zoda on purpose: inside it g++ drops the `zoda::` prefix of our own types.
template <class T>
constexpr std::string_view zoda_type_name_of() {
  std::string_view pretty = __PRETTY_FUNCTION__;  // "... zoda_type_name_of() [with T = X; ...]"
  std::string_view::size_type start = pretty.find("T = ") + 4;
  std::string_view::size_type end = pretty.find_first_of(";]", start);
  return pretty.substr(start, end - start);
}

namespace zoda::type_tag {

template <class T>
inline constexpr std::string_view type_name_v = zoda_type_name_of<T>();

struct TypeTag {
  std::string_view name;
};
using TypeId = const TypeTag*;

template <class T>
inline constexpr TypeTag type_tag_v{type_name_v<T>};

template <class T>
constexpr TypeId type_id() {
  return &type_tag_v<T>;
}

}  // namespace zoda::type_tag

namespace zoda {
using type_tag::type_id;
using type_tag::type_name_v;
using type_tag::TypeId;
using type_tag::TypeTag;
}  // namespace zoda
