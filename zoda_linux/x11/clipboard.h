// The clipboard on X11: the `CLIPBOARD` selection carrying the framework's clipboard items (and
// the `PRIMARY` selection, alike).
//
// Writing owns the selection with the item's representations: text as `UTF8_STRING`,
// `text/plain;charset=utf-8` and `STRING` (Latin-1), with `vav-text-hash` and `vav-metadata` when
// it has metadata; an image under its media type; paths as `text/uri-list` with their text.
// Reading asks the owner (or, when we own it, our own representations) in the order file paths
// with text, text, the first image by format order. At exit a running clipboard manager is asked
// to keep the contents (`SAVE_TARGETS`).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/error.h"
#include "zoda/platform/clipboard.h"
#include "zoda_linux/x11/connection.h"

namespace zoda_linux::x11::selection {
class Selection;
}

namespace zoda_linux::x11::clipboard {

using zoda::ClipboardItem;

// What a clipboard's owner offers, by type name.
class Offer {
 public:
  virtual ~Offer() = default;
  virtual bool offers(std::string_view type) const = 0;
  // The bytes of one type; none when refused or when the transfer failed.
  virtual std::optional<std::string> fetch(std::string_view type) = 0;
};

// An owner's offer held in memory: our own when we own the clipboard, or any bytes in tests.
class HeldOffer final : public Offer {
 public:
  explicit HeldOffer(std::map<std::string, std::string, std::less<>> types) : types_(std::move(types)) {}
  bool offers(std::string_view type) const override { return types_.contains(type); }
  std::optional<std::string> fetch(std::string_view type) override;

 private:
  std::map<std::string, std::string, std::less<>> types_;
};

// The item an offer holds, read in order: file paths of this host from `text/uri-list` (followed
// by the text, when there is some), text (metadata attached only when its hash matches), the
// first image by format order; none when it offers none of them.
std::optional<ClipboardItem> read_item(Offer& offer, std::string_view hostname);

// The representations written for an item, by type name; none when the item has entries but
// nothing that can be written (the clipboard then stays as it is). An item without entries
// gives no representations: the clipboard is cleared.
std::optional<std::map<std::string, std::string, std::less<>>> representations(const ClipboardItem& item);

class Clipboard {
 public:
  // The selection named `selection` ("CLIPBOARD" or "PRIMARY").
  explicit Clipboard(std::shared_ptr<Connection> connection, std::string_view selection = "CLIPBOARD");
  ~Clipboard();
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  void write(const ClipboardItem& item);
  std::optional<ClipboardItem> read();
  // Our own contents when we own the clipboard as far as we know (no round trip); none otherwise.
  std::optional<ClipboardItem> read_owned();
  // A read that tells an owner that did not answer (or stalled) apart from an empty clipboard.
  zoda::Result<std::optional<ClipboardItem>> read_or_error();
  // Answers whether the event was the clipboard's.
  bool handle_event(const EventBytes& event);
  // At exit: a running clipboard manager keeps what we own.
  void hand_over_to_manager();
  uint32_t owner_window() const;

 private:
  struct Names;
  std::shared_ptr<Connection> connection_;
  std::unique_ptr<Names> names_;
  std::unique_ptr<selection::Selection> selection_;
  std::string hostname_;
};

}  // namespace zoda_linux::x11::clipboard
