#include "kit/base/theme/theme.h"

#include "zoda/app/app.h"

namespace dedo_rive::theme {

std::string_view appearance_name(ThemeAppearance appearance) {
  return appearance == ThemeAppearance::Dark ? "dark" : "light";
}

Theme Theme::global(const zoda::App& app) {
  if (const Theme* installed = app.try_global<Theme>()) return *installed;
  return Theme{};
}

Theme& Theme::global_mut(zoda::App& app) {
  // Installs the default when absent; either way one notification is queued for this access.
  return app.default_global<Theme>();
}

}  // namespace dedo_rive::theme
