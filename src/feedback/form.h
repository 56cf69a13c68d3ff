// What the feedback form's script functions do, for the `mirvo` module to call at their places:
// each takes what the script passed, already checked and converted, and answers the value the
// script gets (as JSON, which crosses to the script as it stands) or the error it throws. The
// functions that only the feedback screen's own copy ("frame-feedback") may use take that as
// `frame`.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "zoda/async/async.h"

namespace zoda::app {
class App;
}

namespace mirvo_app::feedback {

inline constexpr std::string_view screenshots_frame_only = "feedback screenshots are frame-only";
inline constexpr std::string_view sending_frame_only = "sending feedback is frame-only";
inline constexpr std::string_view no_window_to_pick_from = "no window to pick from";

// Where a copy's feedback comes from: its props' `from` and `layout` when they are strings.
struct Origin {
  std::string from = "person";
  std::string layout = "other";
};
Origin origin_of(const support::json::Value& props);

// feedbackPreview(message, email, images?): {"body": the draft, "available": whether there is
// an address to send to}. `images` is the third argument when it is a number: its whole part,
// 0 when negative or NaN.
support::json::Value preview(std::string_view message, std::string_view email, std::optional<double> images,
                             const Origin& origin);

// feedbackPasteImage(): the clipboard's first image kept, or the first of the files copied to it,
// {"path"} or {"error"}; null without either or without a live host call (no `app`).
std::expected<support::json::Value, std::string> paste_image(bool frame, zoda::app::App* app);

// feedbackAttachImages(paths): the string elements of the list, the first three kept in order.
std::expected<support::json::Value, std::string> attach_images(bool frame, std::span<const std::string> paths);

// feedbackPickImages(): the system's file picker ("Add", several files); the first three chosen
// kept in order; an empty list when the person cancels or the picker fails.
std::expected<zoda::Async<support::json::Value>, std::string> pick_images(bool frame, zoda::app::App* app);

// feedbackClearImages(): drops the kept screenshots in the frame, nothing elsewhere; null.
support::json::Value clear_images(bool frame);

// sendFeedback(body, images?): settles with null when the feedback was taken, else with the
// sentence that says why it was not sent; only outside the frame does it fail.
std::expected<zoda::Async<support::json::Value>, std::string> send_feedback(bool frame, support::json::Value body,
                                                                           std::vector<std::string> images);

}  // namespace mirvo_app::feedback
