// Which module a dependency's bare name imports: the object form's `entry`, or for the string
// form the `main` of the checkout's package.json (read without following a link), else index.js.
#pragma once

#include <string>
#include <string_view>

#include "kit/shell/dependencies/store.h"

namespace rizi_vivuz::dependencies {

// The entry module's path relative to `checkout` (a canonical folder).
Result<std::string> dependency_entry_name(std::string_view name, const plugin::GitDependency& dependency,
                                          const std::string& checkout);
// The entry named by the text of a package.json.
Result<std::string> package_main(std::string_view name, std::string_view package_json);

}  // namespace rizi_vivuz::dependencies
