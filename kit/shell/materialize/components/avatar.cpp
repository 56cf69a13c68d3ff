/*
 * Builds an avatar from its `image` and `fallback` slots and reports parts used outside them.
 * `avatar` sorts the slots, then resolves each slot's node itself for its style and content. The
 * two slots differ in strictness: an image of the wrong kind is dropped, whereas a fallback of the
 * wrong kind still gives its style and children.
 */
#include "kit/shell/materialize/components/avatar.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "kit/base/display/avatar.h"
#include "kit/shell/materialize/flex.h"
#include "kit/shell/materialize/media.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/img.h"

namespace rizi_vivuz::materialize::components::avatar {

namespace {

constexpr std::array<std::string_view, 1> HONOURED = {"accessibility_label"};

zoda::AnyElement nothing() { return zoda::element::into_any_element(zoda::div()); }

// Accepts null, so the image branch can pass on a failed arena lookup without a test of its own.
std::string_view kind_name_of(const spec::SpecNode* node) {
  return node && !node->component.is_free() ? node->component.name() : std::string_view("(nothing)");
}

}  // namespace

zoda::AnyElement avatar(const RenderContext& cx, NodeParts& parts) {
  const Resolved& r = parts.resolved;
  warn_unhonoured_a11y(r.behavior, "Avatar", HONOURED);
  if (r.states.any()) warn(AVATAR_TARGET, "state styles on an Avatar are ignored; put them on the element around it");

  std::optional<uint32_t> image_slot, fallback_slot;
  SlotList unread;
  // The first slot of each known name wins and the rest are gathered for one report. With image 3,
  // fallback 4 and badge 5, `badge` alone ends up in `unread`.
  for (const auto& slot : r.slots) {
    if (slot.first == "image" && !image_slot) image_slot = slot.second;
    else if (slot.first == "fallback" && !fallback_slot) fallback_slot = slot.second;
    else unread.push_back(slot);
  }
  warn_unread_slots(unread, "Avatar");
  if (!image_slot && !fallback_slot)
    warn(AVATAR_TARGET, "an Avatar with neither an `image` nor a `fallback` slot draws nothing: base renders one or "
                        "the other and has no picture of its own");

  const spec::SpecArena& arena = cx.drawing.arena;
  dedo_rive::Avatar part;
  if (image_slot) {
    const spec::SpecNode* node = arena.node(*image_slot);
    // A failed lookup and a wrong kind are treated alike: no image is set, and a given fallback is
    // still handled below.
    if (node && node->component.kind == spec::Kind::AvatarImage) {
      ReportingNode reporting(*image_slot);
      SlotParts slot = resolve_slot(arena, *image_slot, "AvatarImage", cx.window, cx.app);
      const std::string* path = node->component.string_payload();
      dedo_rive::AvatarImage image(script_image_source(path ? std::string_view(*path) : std::string_view(), cx,
                                                       element_id(slot.behavior, *image_slot)));
      image.style().refine(slot.base);
      (void)std::move(part).image(std::move(image));
    } else {
      warn(AVATAR_TARGET, "an Avatar's `image` slot must be an AvatarImage.new(path); a {} there is not rendered at all",
           kind_name_of(node));
    }
  }
  // The fallback is set even when its node is not found; it is then empty and unstyled.
  if (fallback_slot) {
    dedo_rive::AvatarFallback fallback;
    if (const spec::SpecNode* node = arena.node(*fallback_slot)) {
      if (node->component.kind != spec::Kind::AvatarFallback)
        warn(AVATAR_TARGET,
             "an Avatar's `fallback` slot must be an AvatarFallback.new(); a {} there loses whatever it draws itself",
             kind_name_of(node));
      ReportingNode reporting(*fallback_slot);
      SlotParts slot = resolve_slot(arena, *fallback_slot, "AvatarFallback", cx.window, cx.app);
      fallback.style().refine(slot.base);
      // The fallback's own text colour takes precedence for its children. If it sets white inside
      // a grey context they are drawn with white in force; if it sets none, they get the grey.
      const zoda::Hsla color = slot.base.text.color.value_or(parts.color);
      for (uint32_t child : node->children)
        fallback.children_list().emplace_back(materialize_node(cx.child(child, color)));
    }
    (void)std::move(part).fallback(std::move(fallback));
  }
  part.style().refine(r.base);
  // Ordinary children are placed beside the avatar, not in it. Two children give a div of three:
  // the avatar first, then both in order. The base style stays on the avatar, not on this outer
  // div.
  if (parts.children.empty()) return zoda::element::into_any_element(std::move(part));
  zoda::Div box = zoda::div();
  box.children_list().emplace_back(zoda::element::into_any_element(std::move(part)));
  for (zoda::AnyElement& child : parts.children) box.children_list().emplace_back(std::move(child));
  return zoda::element::into_any_element(std::move(box));
}

zoda::AnyElement orphan(std::string_view part) {
  warn(AVATAR_TARGET,
       "{} belongs in an Avatar's slot: `Avatar.new().image(...)` or `.fallback(...)`. Used as an ordinary child it "
       "draws nothing",
       part);
  return nothing();
}

}  // namespace rizi_vivuz::materialize::components::avatar
