/*
 * Answers both questions from preprocessor macros, as views that own no characters.
 */
#include "core/version.h"

namespace mirvo_core {

std::string_view version() { return MIRVO_CORE_VERSION; }
std::string_view installed_by() { return MIRVO_CORE_INSTALLED_BY; }

}  // namespace mirvo_core
