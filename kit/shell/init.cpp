#include "kit/shell/init.h"

#include <memory>

#include "kit/base/init.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/style/table.h"
#include "kit/shell/syntax/syntax_highlighter.h"
#include "zoda/app/app.h"
#include "zoda/platform/curl_http_client.h"
#include "zoda/platform/http_client.h"

namespace rizi_vivuz {

void init(zoda::App& app) {
  dedo_rive::init(app);
  // The style name table is built once per process, here rather than in the first render.
  (void)style::nullary_entry_count();
  entities::highlighter_port() = &syntax::make_highlighter;
  engine::quickjs::install_interaction_layer();
  // Script text views load their granted images through the application's client; the
  // framework's default one fails every request.
  if (dynamic_cast<const zoda::NullHttpClient*>(app.http_client().get()))
    app.set_http_client(std::make_shared<zoda::CurlHttpClient>());
}

}  // namespace rizi_vivuz
