/*
 * Adapts script calls to the draft, screenshot and send code, and turns the results into JSON.
 * Functions limited to the frame check that flag before doing any work. Failures take two routes:
 * a refused call is the std::expected error, while an unreadable image or unsent feedback comes
 * back as an ordinary value. Picking and sending return an Async, whose result form_picked or
 * form_sent converts.
 */
#include "src/feedback/form.h"

#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "src/feedback/draft.h"
#include "src/feedback/send.h"
#include "src/feedback/shots.h"
#include "zoda/app/app.h"
#include "zoda/async/oneshot.h"
#include "zoda/image/image.h"
#include "zoda/platform/input.h"
#include "zoda/platform/platform.h"

namespace mirvo_app::feedback {

namespace {

namespace json = support::json;

using PickAnswer = zoda::Result<std::optional<std::vector<std::string>>>;

zoda::Async<json::Value> form_picked(zoda::oneshot::Receiver<PickAnswer> answer) {
  // Three layers are unwrapped in order: no answer because the sender went away, a failed picker,
  // and a picker closed without a choice. Each gives an empty array.
  std::optional<PickAnswer> picked = co_await answer;
  if (!picked || !*picked || !**picked) co_return json::Value::array();
  co_return attach_paths(***picked);
}

zoda::Async<json::Value> form_sent(zoda::Async<SendResult> sending) {
  SendResult sent = co_await std::move(sending);
  co_return sent ? json::Value() : json::Value(std::move(sent.error()));
}

std::string form_text(const json::Value& props, std::string_view key, std::string fallback) {
  const json::Value* v = props.find(key);
  // A missing key and a value of another type both give the fallback, so "from": 5 reads as
  // "person".
  return v && v->is_string() ? *v->as_string() : std::move(fallback);
}

}  // namespace

Origin origin_of(const json::Value& props) {
  return Origin{form_text(props, "from", "person"), form_text(props, "layout", "other")};
}

json::Value preview(std::string_view message, std::string_view email, std::optional<double> images,
                    const Origin& origin) {
  uint64_t count = 0;
  // The upper bound is 2^64, because casting a double that large to uint64_t is undefined. 2.9
  // becomes 2, and infinity becomes the largest count.
  if (images && *images > 0)  // NaN is not
    count = *images >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(*images);
  json::Value out = json::Value::object();
  out.set("body", draft(message, email, count, origin.from, origin.layout));
  out.set("available", endpoint().has_value());
  return out;
}

std::expected<json::Value, std::string> paste_image(bool frame, zoda::app::App* app) {
  if (!frame) return std::unexpected(std::string(screenshots_frame_only));
  if (!app) return json::Value();
  std::optional<zoda::platform::ClipboardItem> item = app->read_from_clipboard();
  if (!item) return json::Value();
  for (const zoda::platform::ClipboardEntry& entry : item->entries) {
    // Files copied in a file manager: the first one, read and kept as a dropped one is.
    if (const zoda::ExternalPaths* files = std::get_if<zoda::ExternalPaths>(&entry)) {
      if (files->paths.empty()) continue;
      // attach_paths answers one entry per path, so one path in guarantees that front() exists.
      json::Value kept = attach_paths(std::span<const std::string>(files->paths).first(1));
      return std::move(kept.as_array()->front());
    }
    const zoda::Image* image = std::get_if<zoda::Image>(&entry);
    if (!image) continue;
    json::Value out = json::Value::object();
    // A refused image also ends the search: its error is returned and later clipboard entries are
    // not tried.
    if (auto kept = attach(image->bytes)) out.set("path", std::move(*kept));
    else out.set("error", std::move(kept.error()));
    return out;
  }
  return json::Value();
}

std::expected<json::Value, std::string> attach_images(bool frame, std::span<const std::string> paths) {
  if (!frame) return std::unexpected(std::string(screenshots_frame_only));
  return attach_paths(paths);
}

std::expected<zoda::Async<json::Value>, std::string> pick_images(bool frame, zoda::app::App* app) {
  if (!frame) return std::unexpected(std::string(screenshots_frame_only));
  if (!app) return std::unexpected(std::string(no_window_to_pick_from));
  zoda::platform::PathPromptOptions options;
  options.files = true;
  options.directories = false;
  options.multiple = true;
  options.prompt = "Add";
  return form_picked(app->prompt_for_paths(std::move(options)));
}

json::Value clear_images(bool frame) {
  // Outside the frame this is silently ignored, unlike the other frame-only calls, which return an
  // error.
  if (frame) clear_shots();
  return json::Value();
}

std::expected<zoda::Async<json::Value>, std::string> send_feedback(bool frame, json::Value body,
                                                                   std::vector<std::string> images) {
  if (!frame) return std::unexpected(std::string(sending_frame_only));
  return form_sent(send(std::move(body), std::move(images)));
}

}  // namespace mirvo_app::feedback
