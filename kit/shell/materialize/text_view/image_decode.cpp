/*
 * Turns a fetched image body into frames within a fixed pixel limit. decode_image picks a path
 * from the leading bytes: GIF and animated WebP give several frames, other known rasters one, and
 * the rest is treated as SVG. An SVG is first parsed with libxml2 and searched for outside
 * references in its DTD, attributes and style elements, and is drawn only if none is found.
 * Failures come back as message strings.
 */
#include "kit/shell/materialize/text_view/image_decode.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "support/log.h"
#include "zoda/image/image.h"

namespace rizi_vivuz::materialize::text_view {

namespace {

std::unexpected<std::string> decode_refusal(std::string_view message) { return std::unexpected(std::string(message)); }

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A reference that stays inside the document: a fragment, or data carried in the URL itself.
bool stays_inside(std::string_view reference) {
  // For example " #a" and "DATA:image/png" stay inside, while "a.png" does not. An empty reference
  // counts as reaching outside, because it is neither a fragment nor data.
  reference = trimmed(reference);
  if (!reference.empty() && reference.front() == '#') return true;
  if (reference.size() < 5) return false;
  std::string scheme(reference.substr(0, 5));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme == "data:";
}

// Whether CSS text names anything outside the document through `url(...)`; the function name is
// matched without regard to case.
bool css_references_files(std::string_view css) {
  // Four characters are needed for "url(", and writing the bound as an addition keeps it from
  // wrapping on text shorter than that.
  for (size_t at = 0; at + 4 <= css.size(); ++at) {
    const char u = css[at], r = css[at + 1], l = css[at + 2];
    if ((u != 'u' && u != 'U') || (r != 'r' && r != 'R') || (l != 'l' && l != 'L') || css[at + 3] != '(') continue;
    const size_t open = at + 4;
    size_t close = css.find(')', open);
    // An unclosed `url(` takes the rest of the text as its argument, so leaving out the bracket
    // does not hide the reference.
    std::string_view argument = trimmed(css.substr(open, close == std::string_view::npos ? css.npos : close - open));
    // Matching quotes are removed before the test: `url( "#g" )` is trimmed to `"#g"` and then
    // becomes `#g`, which stays inside.
    if (argument.size() >= 2 && (argument.front() == '"' || argument.front() == '\'') &&
        argument.back() == argument.front())
      argument = argument.substr(1, argument.size() - 2);
    if (!stays_inside(argument)) return true;
    if (close == std::string_view::npos) break;
    // The search resumes after this bracket, so text within an argument is not scanned as a new
    // `url(`.
    at = close;
  }
  // An `@import` always reaches out.
  std::string lower(css);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("@import") != std::string::npos;
}

std::string_view text_of(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool is_external_entity(const xmlEntity* entity) {
  return entity && (entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                    entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
                    entity->etype == XML_EXTERNAL_PARAMETER_ENTITY || entity->SystemID || entity->ExternalID);
}

bool dtd_references_files(const xmlDtd* dtd) {
  if (!dtd) return false;
  // The identifier alone is enough; nothing is loaded to find out. A document with the usual
  // PUBLIC doctype of SVG 1.1 is therefore refused as well.
  if (dtd->SystemID || dtd->ExternalID) return true;
  for (const xmlNode* node = dtd->children; node; node = node->next)
    if (node->type == XML_ENTITY_DECL && is_external_entity(reinterpret_cast<const xmlEntity*>(node))) return true;
  return false;
}

// The tree walked without recursion, so nesting depth costs no stack.
bool tree_references_files(const xmlNode* root) {
  // Each entry is the first of a list of siblings, and the inner loop follows the list. A null
  // root runs that loop zero times and gives false.
  std::vector<const xmlNode*> pending{root};
  while (!pending.empty()) {
    const xmlNode* node = pending.back();
    pending.pop_back();
    for (; node; node = node->next) {
      if (node->type == XML_ENTITY_REF_NODE) {
        // For a reference node, `children` points to the entity's declaration and not to child
        // nodes, so it is cast here and must not be pushed for walking. It is null for an
        // undeclared entity, which counts as not external.
        if (is_external_entity(reinterpret_cast<const xmlEntity*>(node->children))) return true;
        continue;
      }
      if (node->type == XML_ELEMENT_NODE) {
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
          // libxml2 stores the name without its namespace prefix, so `xlink:href` and `href` both
          // match below.
          const std::string_view name = text_of(attribute->name);
          // The last argument asks for entity references to be replaced by their text, so a value
          // built from internal entities is tested in full. The returned string is ours to free,
          // and is copied first so the tests can return early.
          xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
          const std::string value_text(text_of(value));
          xmlFree(value);
          if (name == "href" && !stays_inside(value_text)) return true;
          if (name == "style" && css_references_files(value_text)) return true;
        }
        if (text_of(node->name) == "style") {
          // Gathers the text of the whole element, CDATA included. It is freed before the result
          // is acted on, so the early return leaks nothing.
          xmlChar* content = xmlNodeGetContent(node);
          const bool refers = css_references_files(text_of(content));
          xmlFree(content);
          if (refers) return true;
        }
        if (node->children) pending.push_back(node->children);
      }
    }
  }
  return false;
}

// Counts the pixels a decode may keep; false once the image would pass the limit.
struct PixelBudget {
  // Never exceeds MAX_DECODED_BYTES, because only accepted sizes are added. That keeps the
  // subtraction in `take` from wrapping.
  size_t used = 0;
  bool take(uint64_t width, uint64_t height) {
    const uint64_t bytes = width * height * 4;
    // Dividing back detects a product that overflowed 64 bits. Zero sides are skipped to avoid
    // dividing by zero; they cost no bytes.
    if (width && height && bytes / width / height != 4) return false;
    // A 4096 by 4096 image needs 4096 * 4096 * 4 = 67108864 bytes, exactly the limit, and is
    // accepted by an empty budget; one more row is refused.
    if (bytes > MAX_DECODED_BYTES - used) return false;
    used += static_cast<size_t>(bytes);
    return true;
  }
  bool take(const std::vector<zoda::ImageFrame>& frames) {
    // The total runs over all frames. At 1000 by 1000, a frame costs 4000000 bytes, so sixteen fit
    // and a seventeenth is refused.
    for (const zoda::ImageFrame& frame : frames)
      if (!take(frame.width, frame.height)) return false;
    return true;
  }
};

DecodedImage as_image(std::vector<zoda::ImageFrame> frames) {
  zoda::RenderImage::Frames kept;
  for (zoda::ImageFrame& frame : frames) kept.push_back(std::move(frame));
  return std::make_shared<const zoda::RenderImage>(std::move(kept));
}

DecodedImage animation(std::vector<zoda::ImageFrame> frames) {
  if (frames.empty()) return decode_refusal(NO_DECODABLE_FRAMES);
  PixelBudget budget;
  if (!budget.take(frames)) return decode_refusal(DECODED_TOO_LARGE);
  return as_image(std::move(frames));
}

// The canvas a GIF declares, read from its logical screen descriptor.
std::optional<std::pair<uint32_t, uint32_t>> gif_canvas(std::span<const uint8_t> bytes) {
  if (bytes.size() < 10) return std::nullopt;
  // Both sides are stored low byte first: bytes 0x40 0x01 give 0x40 + 0x01 * 256 = 320.
  return std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(bytes[6] | bytes[7] << 8),
                                       static_cast<uint32_t>(bytes[8] | bytes[9] << 8)};
}

DecodedImage decode_svg(std::span<const uint8_t> bytes, const zoda::SvgRenderer* renderer) {
  // The reference check comes before the renderer sees the bytes. A document that cannot be parsed
  // stops here with the parser's message.
  std::expected<bool, std::string> refers = svg_references_files(bytes);
  if (!refers) return std::unexpected(std::move(refers.error()));
  if (*refers) return decode_refusal(SVG_REFERENCES_FILES);
  if (!renderer) return decode_refusal("TextView SVG images need an SVG renderer");
  zoda::Result<std::shared_ptr<const zoda::RenderImage>> drawn = renderer->render_single_frame(bytes, 1.0f);
  if (!drawn) return std::unexpected(drawn.error().to_string());
  PixelBudget budget;
  for (const zoda::ImageFrame& frame : (*drawn)->frames())
    if (!budget.take(frame.width, frame.height)) return decode_refusal(DECODED_TOO_LARGE);
  return std::move(*drawn);
}

}  // namespace

std::expected<bool, std::string> svg_references_files(std::span<const uint8_t> bytes) {
  // The parser takes its length as an int, so a larger size could not be passed without changing
  // value.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return decode_refusal("TextView SVG image is too large to parse");
  // No network, no DTD loading and no entity substitution: nothing outside the bytes is read.
  constexpr int OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return decode_refusal("TextView SVG image could not be parsed");
  xmlDocPtr document = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<int>(bytes.size()), nullptr, nullptr, OPTIONS);
  if (!document) {
    const xmlError* failure = xmlCtxtGetLastError(context);
    // The message belongs to the context, so it is copied before the context is freed. Trimming
    // removes the line break that libxml2 puts at the end.
    std::string message = failure && failure->message ? std::string(trimmed(failure->message))
                                                      : std::string("TextView SVG image could not be parsed");
    xmlFreeParserCtxt(context);
    return std::unexpected(std::move(message));
  }
  // Worked out to a plain bool while the tree exists, so the document and context can be freed
  // before returning.
  const bool refers = dtd_references_files(document->intSubset) || dtd_references_files(document->extSubset) ||
                      tree_references_files(xmlDocGetRootElement(document));
  xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  return refers;
}

DecodedImage decode_image(std::span<const uint8_t> bytes, const zoda::SvgRenderer* renderer) {
  using zoda::ImageFormat;
  const std::optional<ImageFormat> format = zoda::image::guess_format(bytes);
  // Unrecognised bytes take this path too, so a body that is no image at all usually fails with an
  // XML parser message.
  if (!format || *format == ImageFormat::Svg) return decode_svg(bytes, renderer);

  if (*format == ImageFormat::Gif) {
    // Checked from the header before a frame is composed: every frame fills the whole canvas.
    const auto canvas = gif_canvas(bytes);
    // This bounds a single canvas; `animation` later bounds the sum of the frames. A header too
    // short to hold the canvas size gets the same refusal.
    if (!canvas || !PixelBudget{}.take(canvas->first, canvas->second)) return decode_refusal(DECODED_TOO_LARGE);
    auto frames = zoda::image::decode_gif(bytes, [](std::string_view error) {
      support::log::emit(support::log::Level::Debug, IMAGE_TARGET, "Skipping an invalid TextView image frame",
                         {{"error", std::string(error)}});
    });
    if (!frames) return decode_refusal(NO_DECODABLE_FRAMES);
    return animation(std::move(*frames));
  }
  // A still WebP falls through to the single image path below.
  if (*format == ImageFormat::Webp && zoda::image::is_animated_webp(bytes)) {
    auto frames = zoda::image::decode_webp_frames(bytes);
    if (!frames) return std::unexpected(frames.error().to_string());
    return animation(std::move(*frames));
  }
  zoda::Result<zoda::image::ImageDecoder> decoder = zoda::image::ImageDecoder::open(bytes, *format);
  if (!decoder) return std::unexpected(decoder.error().to_string());
  // The size is known once the decoder is open, so an oversized still is refused before its pixels
  // are decoded.
  if (!PixelBudget{}.take(decoder->width(), decoder->height())) return decode_refusal(DECODED_TOO_LARGE);
  auto frames = zoda::image::decode_static_image_from_decoder(*decoder);
  if (!frames) return std::unexpected(frames.error().to_string());
  return as_image(std::move(*frames));
}

}  // namespace rizi_vivuz::materialize::text_view
