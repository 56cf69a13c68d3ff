// The hand-written parts of the declaration file: what the script API looks like where no table
// of the runtime says it. Each restates a shape the prelude and the natives give at run time.
#pragma once

#include <span>
#include <string_view>

namespace rizi_vivuz::typings::fixed {

extern const std::string_view header;           // the comment block, "{version}" for the shell version
extern const std::string_view length_types;     // Length, DefiniteLength, AbsoluteLength, Axis, HostValue
extern const std::string_view context_and_events;
extern const std::string_view element_members;  // NativeElement's fixed members and token members
extern const std::string_view element_factories;  // div ... Timer, inside "zoda-deck"
extern const std::string_view base_module;      // "dedo-rive" after ColorToken
extern const std::string_view input_types;      // the input-range and inline-token types
extern const std::string_view shell_module;     // "rizi-vivuz" after ScopePhase
extern const std::string_view fps_module;       // the body of "vave-vav"
extern const std::string_view standard_modules;  // the standard modules and globals
extern const std::string_view globals;          // window, localStorage, sessionStorage

// The fixed members of NativeElement, which a registered component's element type refuses when it
// does not declare them.
std::span<const std::string_view> element_member_names();

}  // namespace rizi_vivuz::typings::fixed
