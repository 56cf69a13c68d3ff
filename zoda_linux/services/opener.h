// Opening files and URLs with their default application, showing a file in the file manager,
// and making this application the handler of a URL scheme.
//
// `xdg-open` takes no "--" separator, so what it is given is checked first: a path must be
// absolute and a URL must begin with a scheme; anything else is refused with an error log, as an
// argument starting with '-' would be read as an option. It runs through posix_spawn with an
// argument vector (no shell), on a background task that waits for it.
#pragma once

#include <string>
#include <string_view>

#include "zoda/async/executor.h"
#include "zoda/async/task.h"
#include "zoda/base/error.h"

namespace zoda_linux::services {

class SessionBus;

// What `xdg-open` is given for a path or a URL, or why it is refused.
zoda::Result<std::string> opener_path_argument(std::string_view path);
zoda::Result<std::string> opener_url_argument(std::string_view url);
// Whether `scheme` may name a URL scheme handler: [a-z][a-z0-9+.-]*.
bool is_registrable_url_scheme(std::string_view scheme);

// Opens it with its default application; refusals and failures are logged.
void open_with_system(const zoda::BackgroundExecutor& background, std::string_view path);
void open_url(const zoda::BackgroundExecutor& background, std::string_view url);
// Shows the path selected in the file manager (org.freedesktop.FileManager1); without one, opens
// the folder that holds it. `bus` is none when there is no session bus.
void reveal_path(const zoda::BackgroundExecutor& background, SessionBus* bus, std::string_view path);

// The desktop entry that opens URLs of `scheme` with `program`.
std::string url_scheme_desktop_entry(std::string_view scheme, std::string_view program);
// The file name of that entry under $XDG_DATA_HOME/applications.
std::string url_scheme_desktop_file_name(std::string_view program, std::string_view scheme);
// Writes the entry for this executable and makes it the default handler of the scheme with
// `xdg-mime default`; on a background task.
zoda::Task<zoda::Result<void>> register_url_scheme(const zoda::BackgroundExecutor& background, std::string scheme);

}  // namespace zoda_linux::services
