#include "src/feedback/draft.h"

#include "src/build_info/build_info.h"

namespace mirvo_app::feedback {

namespace {

namespace json = support::json;

// Unicode White_Space, as UTF-8: what a person can type around a message without meaning it.
constexpr std::string_view draft_spaces[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
    "\u3000",
};

std::string_view draft_trim(std::string_view text) {
  for (bool again = true; again;) {
    again = false;
    for (std::string_view space : draft_spaces) {
      if (text.starts_with(space)) text.remove_prefix(space.size()), again = true;
      if (text.ends_with(space)) text.remove_suffix(space.size()), again = true;
    }
  }
  return text;
}

}  // namespace

json::Value draft(std::string_view message, std::string_view email, uint64_t images, std::string_view from,
                  std::string_view layout) {
  json::Value app = json::Value::object();
  app.set("version", build_info::version());
  app.set("os", build_info::os());
  app.set("arch", build_info::arch());
  app.set("channel", "stable");
  // The running core's version joins the draft with the core's update status.
  json::Value core = json::Value::object();
  core.set("version", nullptr);

  std::string_view address = draft_trim(email);
  json::Value out = json::Value::object();
  out.set("v", 1);
  out.set("from", from == "agent" ? "agent" : "person");
  out.set("message", draft_trim(message));
  out.set("email", address.empty() ? json::Value() : json::Value(address));
  out.set("app", std::move(app));
  out.set("core", std::move(core));
  out.set("layout", layout == "main" || layout == "win98" || layout == "terminals" ? layout : "other");
  out.set("images", images);
  return out;
}

}  // namespace mirvo_app::feedback
