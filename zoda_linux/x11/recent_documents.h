// Recently used documents as desktops keep them: `recently-used.xbel` in $XDG_DATA_HOME (else
// ~/.local/share), a desktop-bookmark (XBEL) file shared by every application. Adding a document
// writes a new file beside the old one and renames it into place, so a reader never sees half a
// file; a file that is not an XBEL document is left alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/error.h"

namespace zoda_linux::x11::recent_documents {

// Where the list lives; none without $XDG_DATA_HOME and $HOME.
std::optional<std::string> default_file();

// The list's text with `path` as its newest bookmark (an older bookmark of it is replaced),
// recorded for application `app` at `now` (ISO 8601, UTC). An empty `xbel` starts a new list;
// text that is not an XBEL document gives none.
std::optional<std::string> with_document(std::string_view xbel, std::string_view path, std::string_view app,
                                         std::string_view now);

// Adds `path` (absolute) to the list in `file`.
zoda::Result<void> add(const std::string& file, const std::string& path, std::string_view app);

}  // namespace zoda_linux::x11::recent_documents
