/*
 * Turns one control request into one reply by testing its members in a fixed order and calling the
 * matching Responder method. Refused and unrecognised requests get an error object, so the sender
 * has a reply to read in those cases too.
 */
#include "src/control/respond.h"

#include <variant>

#include "src/commands/commands.h"
#include "src/control/open_urls.h"

namespace mirvo_app::control {

namespace json = support::json;

json::Value error_reply(std::string text) {
  json::Value out = json::Value::object();
  out.set("error", std::move(text));
  return out;
}

json::Value answer(Responder& responder, const json::Value& request) {
  if (!request.is_object()) return error_reply("expected { do }, { ls }, { commands } or { status }");
  // A `do` that is not text does not match and falls through: {"do": 1, "ls": true} is answered
  // with the listing. From `commands` on, presence alone counts, so {"ls": false} lists as well.
  if (const json::Value* name = request.find("do"); name && name->is_string()) {
    const json::Value* args = request.find("args");
    return responder.run(*name->as_string(), args ? *args : json::Value());
  }
  if (const json::Value* path = request.find("shot"); path && path->is_string()) {
    auto saved = responder.shot(*path->as_string());
    if (!saved) return error_reply("cannot save screenshot: " + saved.error());
    json::Value out = json::Value::object();
    out.set("path", *path);
    return out;
  }
  if (request.find("commands")) return commands::listing();
  auto ok = [] {
    json::Value out = json::Value::object();
    out.set("ok", true);
    return out;
  };
  // URLs come with a start of the application, which brings the window to the front as well.
  if (const json::Value* member = request.find("open_urls")) {
    // The whole list is checked before anything is handed over: one bad URL among three refuses
    // all three, and the window is not raised.
    auto urls = open_urls_of(*member);
    if (!urls) return error_reply(std::move(urls.error()));
    responder.open_urls(std::move(*urls));
    responder.raise();
    return ok();
  }
  if (request.find("raise")) {
    responder.raise();
    return ok();
  }
  if (request.find("ls")) return responder.ls();
  if (request.find("status")) return responder.status();
  return error_reply("expected { do }, { ls }, { commands } or { status }");
}

bool answer_control(Responder& responder, mods::Request& request) {
  auto* control = std::get_if<mods::Request::Control>(&request.what);
  if (!control) return false;
  (void)control->reply.send(answer(responder, control->request));
  return true;
}

}  // namespace mirvo_app::control
