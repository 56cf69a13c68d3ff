// The module's feedback form: the draft any copy may preview, and the screenshots and sending
// that only the feedback screen's own copy may use. The work is the feedback module's; these
// functions convert what crosses and settle what the script awaits.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/scope/scope.h"
#include "src/feedback/form.h"
#include "src/mods/module_parts.h"
#include "zoda/app/app.h"

namespace mirvo_app::mods::module_parts {

namespace json = support::json;

namespace {

host::HostResult<host::HostValue> feedback_answer(std::expected<json::Value, std::string> answer) {
  if (!answer) return std::unexpected(host::HostError{std::move(answer.error())});
  return to_host(*answer);
}

host::HostResult<host::HostFuture> feedback_later(std::expected<zoda::Async<json::Value>, std::string> work) {
  if (!work) return std::unexpected(host::HostError{std::move(work.error())});
  return spawn_for_script([](zoda::Async<json::Value> answer) -> zoda::Async<host::HostResult<host::HostValue>> {
    json::Value value = co_await std::move(answer);
    co_return to_host(value);
  }(std::move(*work)));
}

}  // namespace

Sync js_feedback_preview(Copy copy) {
  return [copy](const host::HostArguments& args) -> host::HostResult<host::HostValue> {
    auto message = args.string(0);
    if (!message) return std::unexpected(message.error());
    auto email = args.string(1);
    if (!email) return std::unexpected(email.error());
    std::optional<double> images;
    if (args.size() > 2)
      if (const double* n = std::get_if<double>(&args.values[2].value)) images = *n;
    const feedback::Origin origin{copy->feedback_from, copy->feedback_layout};
    return to_host(feedback::preview(*message, *email, images, origin));
  };
}

Sync js_feedback_paste_image(Copy copy) {
  return [copy](const host::HostArguments&) -> host::HostResult<host::HostValue> {
    std::optional<std::expected<json::Value, std::string>> pasted = rizi_vivuz::scope::with_current_app(
        [&](zoda::App& app) { return feedback::paste_image(copy->frame_only, &app); });
    return feedback_answer(pasted ? std::move(*pasted) : feedback::paste_image(copy->frame_only, nullptr));
  };
}

Sync js_feedback_attach_images(Copy copy) {
  return [copy](const host::HostArguments& args) -> host::HostResult<host::HostValue> {
    std::vector<std::string> paths = strings_of(optional_array(args, 0));
    if (paths.size() > 3) paths.resize(3);
    return feedback_answer(feedback::attach_images(copy->frame_only, paths));
  };
}

AsyncCall js_feedback_pick_images(Copy copy) {
  return [copy](const host::HostArguments&) -> host::HostResult<host::HostFuture> {
    if (!copy->frame_only) return feedback_later(feedback::pick_images(false, nullptr));
    std::optional<std::expected<zoda::Async<json::Value>, std::string>> picking =
        rizi_vivuz::scope::with_current_app([](zoda::App& app) { return feedback::pick_images(true, &app); });
    return feedback_later(picking ? std::move(*picking) : feedback::pick_images(true, nullptr));
  };
}

Sync js_feedback_clear_images(Copy copy) {
  return [copy](const host::HostArguments&) -> host::HostResult<host::HostValue> {
    return to_host(feedback::clear_images(copy->frame_only));
  };
}

AsyncCall js_send_feedback(Copy copy) {
  return [copy](const host::HostArguments& args) -> host::HostResult<host::HostFuture> {
    auto body = args.value(0);
    if (!body) return std::unexpected(body.error());
    return feedback_later(feedback::send_feedback(copy->frame_only, from_host(**body), strings_of(optional_array(args, 1))));
  };
}

}  // namespace mirvo_app::mods::module_parts
