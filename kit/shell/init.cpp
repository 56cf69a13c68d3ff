#include "kit/shell/init.h"

#include "kit/base/init.h"
#include "kit/shell/style/table.h"

namespace rizi_vivuz {

void init(zoda::App& app) {
  dedo_rive::init(app);
  // The style name table is built once per process, here rather than in the first render.
  (void)style::nullary_entry_count();
}

}  // namespace rizi_vivuz
