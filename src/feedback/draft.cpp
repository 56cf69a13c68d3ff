/*
 * Builds the feedback JSON from the caller's text, the build's own details and the recorded core
 * version. Only values are assembled here: the result is handed back for preview, and sending and
 * its checks happen elsewhere.
 */
#include "src/feedback/draft.h"

#include "src/build_info/build_info.h"
#include "src/settings/text.h"
#include "src/telemetry/report.h"
#include "src/update/core.h"

namespace mirvo_app::feedback {

namespace json = support::json;

json::Value draft(std::string_view message, std::string_view email, uint64_t images, std::string_view from,
                  std::string_view layout) {
  json::Value app = json::Value::object();
  app.set("version", build_info::version());
  app.set("os", build_info::os());
  app.set("arch", build_info::arch());
  app.set("channel", "stable");
  // The running core's version, as the core's update record knows it, through the version filter.
  const std::optional<std::string> core_version = update::core().version;
  json::Value core = json::Value::object();
  // An unknown core version is written as null, so the key is present either way.
  core.set("version", core_version ? json::Value(telemetry::version(*core_version)) : json::Value());

  std::string_view address = settings::trim_blanks(email);
  json::Value out = json::Value::object();
  out.set("v", 1);
  out.set("from", from == "agent" ? "agent" : "person");
  out.set("message", settings::trim_blanks(message));
  out.set("email", address.empty() ? json::Value() : json::Value(address));
  out.set("app", std::move(app));
  out.set("core", std::move(core));
  out.set("layout", layout == "main" || layout == "win98" || layout == "terminals" ? layout : "other");
  // Only the number of screenshots goes in; send later refuses a draft whose number differs from
  // the references passed with it.
  out.set("images", images);
  return out;
}

}  // namespace mirvo_app::feedback
