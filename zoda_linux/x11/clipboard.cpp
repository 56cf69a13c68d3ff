/*
 * Turns clipboard items into bytes per type name and back, and moves them through one X selection.
 * A write goes from representations, through the atoms in Names, to Selection::own. A read goes
 * through read_item, which sees only an Offer: a HeldOffer over our served bytes while we own the
 * selection, else a SelectionOffer that asks the owner. The constructor interns the atoms before
 * it makes the Selection, and both directions depend on that table: a type without an atom is
 * neither written nor found.
 */
#include "zoda_linux/x11/clipboard.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>
#include <vector>

#include "support/log.h"
#include "zoda/base/utf8.h"
#include "zoda/platform/clipboard_format.h"
#include "zoda_linux/uri_list.h"
#include "zoda_linux/x11/selection.h"

namespace zoda_linux::x11::clipboard {

namespace format = zoda::platform::clipboard_format;

namespace {

constexpr const char* CLIPBOARD_LOG = "zoda::clipboard";
constexpr std::string_view UTF8_STRING = "UTF8_STRING";
constexpr std::string_view LATIN1_STRING = "STRING";
// At exit the clipboard manager gets this long to take the contents.
constexpr zoda::Duration HAND_OVER_LIMIT = zoda::Duration::seconds(3);

// Each Latin-1 byte is the code point of the same number, so 0xE9 comes out as C3 A9. Where char
// is signed, dropping the cast to unsigned char would widen 0xE9 to a huge value instead of
// U+00E9.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    char encoded[4];
    out.append(encoded, zoda::utf8::encode(char32_t(static_cast<unsigned char>(byte)), encoded));
  }
  return out;
}

// Characters outside Latin-1 become '?'.
std::string utf8_to_latin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
    // One byte goes out per character, not per input byte: é (U+00E9) gives 0xE9, while the three
    // bytes of € (U+20AC) give a single '?'.
    out.push_back(d.ch <= 0xFF ? static_cast<char>(d.ch) : '?');
    i += d.len;
  }
  return out;
}

// Every type name the clipboard writes or reads, interned once.
std::vector<std::string_view> known_type_names() {
  // The fixed image names are aliases that read_item also accepts; the loop adds the media type of
  // each format. A type left out here gets no atom, so write skips it and SelectionOffer never
  // reports it.
  std::vector<std::string_view> names = {UTF8_STRING,          format::TEXT_TYPE,       LATIN1_STRING,
                                         format::TEXT_HASH_TYPE, format::METADATA_TYPE, format::URI_LIST_TYPE,
                                         "image/jpg",          "image/tif",             "image/ico",
                                         "image/x-icon",       "image/x-bmp"};
  for (zoda::image::ImageFormat f : format::IMAGE_FORMATS) names.push_back(format::image_media_type(f));
  return names;
}

}  // namespace

std::optional<std::string> HeldOffer::fetch(std::string_view type) {
  auto found = types_.find(type);
  if (found == types_.end()) return std::nullopt;
  return found->second;
}

std::optional<ClipboardItem> read_item(Offer& offer, std::string_view hostname) {
  auto read_text = [&]() -> std::optional<zoda::platform::ClipboardString> {
    std::optional<std::string> bytes;
    // A type that is offered but refused leaves bytes empty, so the next name is tried. Latin-1
    // comes last because it may already have lost characters.
    for (std::string_view name : {UTF8_STRING, format::TEXT_TYPE})
      if (!bytes && offer.offers(name)) bytes = offer.fetch(name);
    if (!bytes && offer.offers(LATIN1_STRING))
      if (std::optional<std::string> latin1 = offer.fetch(LATIN1_STRING)) bytes = latin1_to_utf8(*latin1);
    if (!bytes) return std::nullopt;
    std::optional<std::string> hash, metadata;
    // Metadata counts only together with its hash, so neither is fetched unless both are offered,
    // and a refused hash spares the second transfer.
    if (offer.offers(format::TEXT_HASH_TYPE) && offer.offers(format::METADATA_TYPE)) {
      hash = offer.fetch(format::TEXT_HASH_TYPE);
      if (hash) metadata = offer.fetch(format::METADATA_TYPE);
    }
    return format::decode_string(*bytes, hash, metadata);
  };

  // File lists are tried before text because an owner may offer the same files as text too, and
  // taking text first would hide the paths. A list without a usable path falls through to the
  // steps below.
  if (offer.offers(format::URI_LIST_TYPE))
    if (std::optional<std::string> list = offer.fetch(format::URI_LIST_TYPE)) {
      uri_list::Parsed parsed = uri_list::parse(*list, hostname);
      if (parsed.rejected || parsed.truncated || parsed.too_large)
        MIRVO_INFO(CLIPBOARD_LOG, "the clipboard's file list had {} entries that are not local files{}", parsed.rejected,
                   parsed.truncated || parsed.too_large ? " and was cut short" : "");
      if (!parsed.paths.empty()) {
        ClipboardItem item;
        item.entries.emplace_back(zoda::ExternalPaths{std::move(parsed.paths)});
        if (std::optional<zoda::platform::ClipboardString> text = read_text()) item.entries.emplace_back(std::move(*text));
        return item;
      }
    }
  if (std::optional<zoda::platform::ClipboardString> text = read_text()) {
    ClipboardItem item;
    item.entries.emplace_back(std::move(*text));
    return item;
  }
  // The outer loop sets the order of preference. Each format is tried under the same names, and
  // names_image_format lets through just those that mean f, so an alias such as image/jpg cannot
  // label bytes with another format. A refused or empty transfer moves on to the next name.
  for (zoda::image::ImageFormat f : format::IMAGE_FORMATS) {
    std::string_view names[] = {format::image_media_type(f), "image/jpg", "image/tif", "image/ico", "image/x-icon",
                                "image/x-bmp"};
    for (std::string_view name : names) {
      if (!format::names_image_format(name, f) || !offer.offers(name)) continue;
      std::optional<std::string> bytes = offer.fetch(name);
      if (!bytes || bytes->empty()) continue;
      ClipboardItem item;
      item.entries.emplace_back(
          zoda::image::Image::from_bytes(f, std::vector<uint8_t>(bytes->begin(), bytes->end())));
      return item;
    }
  }
  return std::nullopt;
}

std::optional<std::map<std::string, std::string, std::less<>>> representations(const ClipboardItem& item) {
  std::map<std::string, std::string, std::less<>> out;
  if (item.entries.empty()) return out;
  format::Written written = format::plan_write(item);
  // The two empty results differ for write: the empty map above still reaches own, with no
  // targets, while nullopt makes write return and leave the selection alone.
  if (written.nothing()) return std::nullopt;
  if (written.text) {
    const std::string& text = written.text->text;
    out.emplace(UTF8_STRING, text);
    out.emplace(format::TEXT_TYPE, text);
    out.emplace(LATIN1_STRING, utf8_to_latin1(text));
    if (written.text->metadata) {
      // The hash is taken from the full text, not the Latin-1 copy, so text that comes back with
      // '?' in place of a character no longer matches it.
      out.emplace(format::TEXT_HASH_TYPE, format::encode_text_hash(text));
      out.emplace(format::METADATA_TYPE, *written.text->metadata);
    }
  }
  if (written.image)
    out.emplace(format::image_media_type(written.image->format),
                std::string(written.image->bytes.begin(), written.image->bytes.end()));
  if (!written.paths.empty()) out.emplace(format::URI_LIST_TYPE, uri_list::to_uri_list(written.paths));
  return out;
}

// The type names and atoms the clipboard knows, both ways.
struct Clipboard::Names {
  std::map<std::string, uint32_t, std::less<>> atoms;
  std::map<uint32_t, std::string> names;
  uint32_t selection = 0, CLIPBOARD_MANAGER = 0, SAVE_TARGETS = 0, TARGETS = 0;

  // 0 is never a valid atom, so it answers for an unknown name; callers test for it before using
  // the result.
  uint32_t atom(std::string_view name) const {
    auto found = atoms.find(name);
    return found == atoms.end() ? 0 : found->second;
  }
};

namespace {

// The offer of another client, asked through one read session.
class SelectionOffer final : public Offer {
 public:
  // The target list is fetched here, once, so offers answers from memory and only fetch talks to
  // the owner. The atoms are held by reference: the offer must not outlive the Names they belong
  // to.
  SelectionOffer(selection::Selection& selection, const std::map<std::string, uint32_t, std::less<>>& atoms,
                 uint32_t targets_atom)
      : reader_(selection.reader()), atoms_(atoms) {
    std::optional<selection::Data> targets = reader_->convert(targets_atom);
    if (!targets) {
      // An owner that refuses TARGETS may still give text when asked for it.
      if (!reader_->failed()) offered_ = {atom(UTF8_STRING), atom(LATIN1_STRING)};
      return;
    }
    if (targets->format != 32 || targets->type != XCB_ATOM_ATOM) {
      MIRVO_INFO(CLIPBOARD_LOG, "the clipboard's owner answered TARGETS with something that is not a list of atoms");
      return;
    }
    const std::string& bytes = *targets->bytes;
    // Copying with memcpy avoids relying on the string's alignment, and the bound drops an
    // incomplete tail: 10 bytes yield two atoms.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      uint32_t atom;
      std::memcpy(&atom, bytes.data() + at, 4);
      offered_.push_back(atom);
    }
  }

  bool offers(std::string_view type) const override {
    uint32_t a = atom(type);
    // The test for 0 comes first because offered_ may itself hold a 0, which would otherwise match
    // every unknown type.
    return a && std::ranges::find(offered_, a) != offered_.end();
  }

  std::optional<std::string> fetch(std::string_view type) override {
    std::optional<selection::Data> data = reader_->convert(atom(type));
    if (!data) return std::nullopt;
    return *data->bytes;
  }

  bool failed() const { return reader_->failed(); }

 private:
  uint32_t atom(std::string_view name) const {
    auto found = atoms_.find(name);
    return found == atoms_.end() ? 0 : found->second;
  }
  std::unique_ptr<selection::Selection::Reader> reader_;
  const std::map<std::string, uint32_t, std::less<>>& atoms_;
  std::vector<uint32_t> offered_;
};

}  // namespace

Clipboard::Clipboard(std::shared_ptr<Connection> connection, std::string_view selection)
    : connection_(std::move(connection)), names_(std::make_unique<Names>()), hostname_(uri_list::local_hostname()) {
  std::vector<std::string_view> types = known_type_names();
  std::vector<std::string_view> all = types;
  // These four follow the types in the order that the offsets below count on, so a further extra
  // belongs at the end.
  for (std::string_view extra : {selection, std::string_view("CLIPBOARD_MANAGER"), std::string_view("SAVE_TARGETS"),
                                 std::string_view("TARGETS")})
    all.push_back(extra);
  std::vector<uint32_t> atoms = selection::intern_atoms(*connection_, all);
  for (size_t i = 0; i < types.size(); ++i) {
    names_->atoms.emplace(std::string(types[i]), atoms[i]);
    names_->names.emplace(atoms[i], std::string(types[i]));
  }
  names_->selection = atoms[types.size()];
  names_->CLIPBOARD_MANAGER = atoms[types.size() + 1];
  names_->SAVE_TARGETS = atoms[types.size() + 2];
  names_->TARGETS = atoms[types.size() + 3];
  selection_ = std::make_unique<selection::Selection>(connection_, names_->selection);
}

Clipboard::~Clipboard() = default;

uint32_t Clipboard::owner_window() const { return selection_->owner_window(); }

void Clipboard::write(const ClipboardItem& item) {
  std::optional<std::map<std::string, std::string, std::less<>>> types = representations(item);
  if (!types) return;
  std::map<uint32_t, selection::Data> targets;
  for (auto& [name, bytes] : *types) {
    uint32_t atom = names_->atom(name);
    if (!atom) continue;
    // Each representation is served with its target atom as its type too, and in format 8, plain
    // bytes that X never swaps.
    targets.emplace(atom, selection::Data{atom, 8, std::make_shared<const std::string>(std::move(bytes))});
  }
  selection_->own(std::move(targets));
}

std::optional<ClipboardItem> Clipboard::read() {
  zoda::Result<std::optional<ClipboardItem>> item = read_or_error();
  return item ? std::move(*item) : std::nullopt;
}

std::optional<ClipboardItem> Clipboard::read_owned() {
  if (connection_->has_error() || !selection_->owns()) return std::nullopt;
  // Our own contents, read back as another client would see them.
  std::map<std::string, std::string, std::less<>> held;
  for (const auto& [atom, data] : selection_->served())
    if (auto name = names_->names.find(atom); name != names_->names.end()) held.emplace(name->second, *data.bytes);
  HeldOffer offer(std::move(held));
  return read_item(offer, hostname_);
}

zoda::Result<std::optional<ClipboardItem>> Clipboard::read_or_error() {
  if (connection_->has_error()) return std::unexpected(zoda::Error(zoda::Errc::platform, "the X connection failed"));
  if (selection_->confirm_owned()) return read_owned();
  SelectionOffer offer(*selection_, names_->atoms, names_->TARGETS);
  // The failure check has to follow the whole read: the paths may have arrived before the text
  // stalled, and then the finished half is dropped too.
  std::optional<ClipboardItem> item = read_item(offer, hostname_);
  // A read cut short by an owner that stopped answering gives nothing rather than a part.
  if (offer.failed()) return std::unexpected(zoda::Error(zoda::Errc::platform, "the clipboard's owner did not answer"));
  return item;
}

bool Clipboard::handle_event(const EventBytes& event) { return selection_->handle_event(event); }

void Clipboard::hand_over_to_manager() {
  selection_->hand_over(names_->CLIPBOARD_MANAGER, names_->SAVE_TARGETS, HAND_OVER_LIMIT);
}

}  // namespace zoda_linux::x11::clipboard
