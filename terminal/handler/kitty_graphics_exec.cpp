/*
 * Picks the action for a decoded command and hands back that action's single reply. `execute`
 * first reads the ids from whichever record the command holds and refuses one that names both an
 * image id and a number, so the actions see at most one of them. It then takes the record matching
 * the action out of the variant; the two must agree, as std::get throws otherwise. Only the query
 * is carried out here, with the same loader a transmit uses. `encode_error` turns loader errors
 * into fixed texts and also serves the transmit and frame actions.
 */
#include "terminal/handler/kitty_graphics_exec.h"

#include <type_traits>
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

// Two record types keep their ids in a nested transmission, the others hold them directly. The
// choice is made at compile time, so a new record type without these fields does not compile until
// it gets a branch.
Named kge_named(const Control& control) {
  return std::visit(
      [](const auto& r) -> Named {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, TransmitAndDisplay> || std::is_same_v<R, AnimationFrame>) {
          return {r.transmission.image_id, r.transmission.image_number, r.transmission.placement_id};
        } else {
          return {r.image_id, r.image_number, r.placement_id};
        }
      },
      control);
}

// A query loads the image as a transmit would and throws it away; nothing in the storage,
// the transfer in progress included, changes.
Reply kge_query(Terminal& t, const Transmission& tx, std::span<const uint8_t> payload) {
  // A query must give an id; a number alone is not enough.
  if (tx.image_id == 0) return Reply{"EINVAL: image ID required"};
  const ImageStorage& storage = t.screen().image_storage;
  const Reply given = reply_with(Reply::ok, tx.image_id, tx.image_number, tx.placement_id);
  LoadResult<LoadingImage> loading = LoadingImage::init(tx, payload, storage.media, storage.limit);
  if (!loading) return reply_with(encode_error(loading.error()), tx.image_id, tx.image_number, tx.placement_id);
  // Loading is taken through to complete() because some errors only show there. The resulting
  // image lives just for this statement.
  if (LoadResult<Image> image = loading->complete(); !image) {
    return reply_with(encode_error(image.error()), tx.image_id, tx.image_number, tx.placement_id);
  }
  return given;
}

}  // namespace

// The texts are literals, so a Reply can hold a view of them without owning anything. Out of
// memory leaves the switch and shares the final return.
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
  // Refused before the switch, so a command naming both has no side effect; a delete, for
  // instance, does not end the transfer in progress.
  if (named.image_id != 0 && named.image_number != 0) {
    return reply_with("EINVAL: image ID and number are mutually exclusive", named.image_id, named.image_number,
                      named.placement_id);
  }
  const std::span<const uint8_t> payload = command.payload.bytes();
  switch (command.action) {
    case Action::query: return kge_query(t, std::get<Transmission>(command.control), payload);
    case Action::transmit:
      return transmit(t, std::get<Transmission>(command.control), nullptr, payload, command.quiet);
    case Action::transmit_and_display: {
      const TransmitAndDisplay& td = std::get<TransmitAndDisplay>(command.control);
      return transmit(t, td.transmission, &td.display, payload, command.quiet);
    }
    case Action::display: return display(t, std::get<Display>(command.control));
    case Action::delete_:
      // A delete never lets a chunked transfer go on.
      t.screen().image_storage.discard_loading();
      delete_placements(t, std::get<Delete>(command.control));
      // A delete is never answered: this reply names no image.
      return Reply{};
    case Action::animation_frame:
      return transmit_animation_frame(t, std::get<AnimationFrame>(command.control), payload, command.quiet);
    case Action::animation_control: return animation_control(t, std::get<AnimationControl>(command.control));
    case Action::compose: return compose(t, std::get<Compose>(command.control));
  }
  return Reply{};
}

}  // namespace terminal::kitty
