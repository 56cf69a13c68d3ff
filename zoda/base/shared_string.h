// The framework's immutable shared string. Copying shares the text: texts of up to 22 bytes are
// held inline, longer ones in a reference-counted block (counted atomically, so copies may
// travel between threads), and static texts by pointer without any allocation. Equality
// compares the text.
//
// A text that grows at its end (a streamed reply) is built with `appended`: the texts it makes
// share one buffer with room to grow, so each step copies only what it adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zoda::shared_string {

class SharedString {
 public:
  SharedString() { set_inline({}); }
  SharedString(std::string_view text) { assign(text); }
  SharedString(const char* text) : SharedString(std::string_view(text)) {}
  SharedString(const std::string& text) : SharedString(std::string_view(text)) {}
  // A static text: held by pointer, never copied or freed.
  static SharedString from_static(std::string_view text) {
    SharedString s;
    s.set_external(text.data(), text.size(), Kind::Static);
    return s;
  }

  SharedString(const SharedString& other) {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    retain();
  }
  SharedString(SharedString&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_inline({});
  }
  SharedString& operator=(const SharedString& other) {
    SharedString copy(other);
    swap(copy);
    return *this;
  }
  SharedString& operator=(SharedString&& other) noexcept {
    SharedString moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~SharedString() { release(); }

  const char* data() const {
    switch (kind()) {
      case Kind::Inline: return raw_;
      case Kind::Static: return static_data();
      case Kind::Growing: return growing()->bytes;
      case Kind::Heap: break;
    }
    return block()->bytes();
  }
  size_t size() const {
    // Every kind but an inline text keeps its length beside its pointer.
    return kind() == Kind::Inline ? static_cast<uint8_t>(raw_[kSizeByte]) : static_size();
  }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  // Whether the text is a static one held by pointer (nothing was allocated for it).
  bool is_static() const { return kind() == Kind::Static; }

  // This text followed by `tail`. When this text was itself made by `appended` and nothing has
  // been appended to it yet, the tail is written into the room left in its buffer and both texts
  // share it (this one still ends where it did); otherwise the result gets a buffer of its own
  // with room for as much again. Safe on any thread: of several appends to one text, one writes
  // into the shared buffer and the others copy.
  SharedString appended(std::string_view tail) const;

  friend bool operator==(const SharedString& a, const SharedString& b) { return a.view() == b.view(); }
  template <class S>
    requires(std::is_convertible_v<const S&, std::string_view> && !std::is_same_v<S, SharedString>)
  friend bool operator==(const SharedString& a, const S& b) {
    return a.view() == std::string_view(b);
  }

  void swap(SharedString& other) noexcept {
    char tmp[sizeof raw_];
    std::memcpy(tmp, raw_, sizeof raw_);
    std::memcpy(raw_, other.raw_, sizeof raw_);
    std::memcpy(other.raw_, tmp, sizeof raw_);
  }

 private:
  enum class Kind : uint8_t { Inline, Static, Heap, Growing };
  // The count and the bytes in one allocation; the length is kept in the string itself.
  struct HeapBlock {
    uint32_t count;  // changed only through the atomic builtins
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
  };
  // The buffer of texts made by `appended`. Each text holds a pointer to it and its own length.
  struct GrowingBlock {
    uint32_t count;  // changed only through the atomic builtins
    size_t used;     // bytes written: the longest text made from it (atomic builtins)
    size_t capacity;
    char* bytes;  // `capacity` bytes, owned
  };
  static constexpr size_t kInline = 22;
  static constexpr size_t kSizeByte = 22;
  static constexpr size_t kKindByte = 23;

  Kind kind() const { return static_cast<Kind>(raw_[kKindByte]); }
  const char* static_data() const {
    const char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  size_t static_size() const {
    size_t n;
    std::memcpy(&n, raw_ + 8, sizeof n);
    return n;
  }
  HeapBlock* block() const {
    HeapBlock* b;
    std::memcpy(&b, raw_, sizeof b);
    return b;
  }
  GrowingBlock* growing() const {
    GrowingBlock* b;
    std::memcpy(&b, raw_, sizeof b);
    return b;
  }
  void set_external(const char* data, size_t size, Kind kind) {
    std::memcpy(raw_, &data, sizeof data);
    std::memcpy(raw_ + 8, &size, sizeof size);
    raw_[kKindByte] = static_cast<char>(kind);
  }
  void set_growing(GrowingBlock* b, size_t size) {
    std::memcpy(raw_, &b, sizeof b);
    std::memcpy(raw_ + 8, &size, sizeof size);
    raw_[kKindByte] = static_cast<char>(Kind::Growing);
  }
  void set_inline(std::string_view text) {
    if (!text.empty()) std::memcpy(raw_, text.data(), text.size());
    raw_[kSizeByte] = static_cast<char>(text.size());
    raw_[kKindByte] = static_cast<char>(Kind::Inline);
  }
  void assign(std::string_view text);
  uint32_t* count() const {
    switch (kind()) {
      case Kind::Heap: return &block()->count;
      case Kind::Growing: return &growing()->count;
      default: return nullptr;
    }
  }
  void retain() {
    if (uint32_t* c = count()) __atomic_fetch_add(c, 1, __ATOMIC_RELAXED);
  }
  void release() {
    if (uint32_t* c = count(); c && __atomic_sub_fetch(c, 1, __ATOMIC_ACQ_REL) == 0) free_block();
  }
  void free_block();

  alignas(8) char raw_[24];
};

static_assert(sizeof(SharedString) == 24);

}  // namespace zoda::shared_string

template <>
struct std::hash<zoda::shared_string::SharedString> {
  size_t operator()(const zoda::shared_string::SharedString& s) const { return std::hash<std::string_view>()(s.view()); }
};

namespace zoda {
using shared_string::SharedString;
}
