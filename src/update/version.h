// The application's one version comparison, and the running version every test for a newer
// application is made against.
#pragma once

#include <string_view>

namespace mirvo_app::update {

// Whether version `a` is newer than `b`. Leading "v"s are dropped; the text before the first "-"
// is the number part (points between unsigned decimal numbers; a piece that is empty, not
// digits or too large counts as 0; a longer list wins a tie of its prefix), the rest the
// pre-release part (compared as bytes; a version without one is newer than one with it).
bool newer(std::string_view a, std::string_view b);

// The running application's version, "0.1.13".
std::string_view current_version();

// Whether a version text from outside may name folders and addresses: 1 to 64 ASCII letters,
// digits, ".", "-" and "+", not starting with "." and without "..".
bool plain_version(std::string_view version);

}  // namespace mirvo_app::update
