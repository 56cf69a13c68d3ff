// Reading a whole file given on the demo's command line.
#pragma once

#include <expected>
#include <string>

namespace zoda_demo {

// The file's bytes; otherwise the path and the system's reason ("x.json: No such file or
// directory"), as the demo prints it.
std::expected<std::string, std::string> read_text_file(const std::string& path);

}  // namespace zoda_demo
