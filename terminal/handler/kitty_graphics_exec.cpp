#include "terminal/handler/kitty_graphics_exec.h"

#include <variant>

#include "terminal/handler/kitty_graphics_actions.h"
#include "terminal/screen/terminal.h"

namespace terminal::kitty {

namespace {

// The image id, number and placement id of the record an action reads.
struct Named {
  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
};

// The records are read with `get_if`: a throwing accessor would drag the exception's virtual
// functions into a library that C programs load.
Named kge_named(const Control& control) {
  if (const auto* r = std::get_if<Transmission>(&control)) return {r->image_id, r->image_number, r->placement_id};
  if (const auto* r = std::get_if<TransmitAndDisplay>(&control)) {
    return {r->transmission.image_id, r->transmission.image_number, r->transmission.placement_id};
  }
  if (const auto* r = std::get_if<AnimationFrame>(&control)) {
    return {r->transmission.image_id, r->transmission.image_number, r->transmission.placement_id};
  }
  if (const auto* r = std::get_if<Display>(&control)) return {r->image_id, r->image_number, r->placement_id};
  if (const auto* r = std::get_if<Delete>(&control)) return {r->image_id, r->image_number, r->placement_id};
  if (const auto* r = std::get_if<AnimationControl>(&control)) return {r->image_id, r->image_number, r->placement_id};
  if (const auto* r = std::get_if<Compose>(&control)) return {r->image_id, r->image_number, r->placement_id};
  return {};
}

// A query loads the image as a transmit would and throws it away; nothing in the storage,
// the transfer in progress included, changes.
Reply kge_query(Terminal& t, const Transmission& tx, std::span<const uint8_t> payload) {
  if (tx.image_id == 0) return Reply{"EINVAL: image ID required"};
  const ImageStorage& storage = t.screen().image_storage;
  const Reply given = reply_with(Reply::ok, tx.image_id, tx.image_number, tx.placement_id);
  LoadResult<LoadingImage> loading = LoadingImage::init(tx, payload, storage.media, storage.limit);
  if (!loading) return reply_with(encode_error(loading.error()), tx.image_id, tx.image_number, tx.placement_id);
  if (LoadResult<Image> image = loading->complete(); !image) {
    return reply_with(encode_error(image.error()), tx.image_id, tx.image_number, tx.placement_id);
  }
  return given;
}

}  // namespace

std::string_view encode_error(LoadError error) {
  switch (error) {
    case LoadError::unsupported_format: return "EINVAL: unsupported format";
    case LoadError::invalid_data: return "EINVAL: invalid data";
    case LoadError::unsupported_medium: return "EINVAL: unsupported medium";
    case LoadError::temp_file_not_in_temp_dir: return "EINVAL: temporary file not in temp dir";
    case LoadError::temp_file_not_named_correctly: return "EINVAL: temporary file not named correctly";
    case LoadError::dimensions_too_large: return "EINVAL: dimensions too large";
    case LoadError::decompression_failed: return "EINVAL: decompression failed";
    case LoadError::dimensions_required: return "EINVAL: dimensions required";
    case LoadError::insufficient_data: return "ENODATA: insufficient data";
    case LoadError::out_of_memory: break;
  }
  return reply_out_of_memory;
}

Reply execute(Terminal& t, Command& command) {
  const Named named = kge_named(command.control);
  if (named.image_id != 0 && named.image_number != 0) {
    return reply_with("EINVAL: image ID and number are mutually exclusive", named.image_id, named.image_number,
                      named.placement_id);
  }
  const std::span<const uint8_t> payload = command.payload.bytes();
  Control& c = command.control;
  if (auto* tx = std::get_if<Transmission>(&c)) {
    if (command.action == Action::query) return kge_query(t, *tx, payload);
    return transmit(t, *tx, nullptr, payload, command.quiet);
  }
  if (auto* td = std::get_if<TransmitAndDisplay>(&c)) {
    return transmit(t, td->transmission, &td->display, payload, command.quiet);
  }
  if (auto* d = std::get_if<Display>(&c)) return display(t, *d);
  if (auto* d = std::get_if<Delete>(&c)) {
    // A delete never lets a chunked transfer go on.
    t.screen().image_storage.discard_loading();
    delete_placements(t, *d);
    return Reply{};
  }
  if (auto* f = std::get_if<AnimationFrame>(&c)) return transmit_animation_frame(t, *f, payload, command.quiet);
  if (auto* a = std::get_if<AnimationControl>(&c)) return animation_control(t, *a);
  if (auto* k = std::get_if<Compose>(&c)) return compose(t, *k);
  return Reply{};
}

}  // namespace terminal::kitty
