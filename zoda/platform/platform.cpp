/*
 * Holds the platform layer's shared pieces: a text hash for the clipboard, a lock-free slot for
 * the next frame signal, clipboard text, default window placement, and the base class answers for
 * optional services. Those answers are complete when returned, either an error or an empty value,
 * so a caller waits for nothing. The frame signal packs a time and a flag into one atomic word,
 * which signal writes and take empties.
 */
#include "zoda/platform/platform.h"

#include <algorithm>
#include <cstring>

#include "zoda/async/oneshot.h"
#include "zoda/async/task.h"
#include "zoda/window/input/input_handler.h"

namespace zoda::platform {

namespace {

// The top four bits of x add 0 to 15 to the shift, so it ranges from 32 to 47 and depends on the
// data.
uint64_t seahash_diffuse(uint64_t x) {
  x *= 0x6eed0e9da4d94a4fULL;
  x ^= (x >> 32) >> (x >> 60);
  x *= 0x6eed0e9da4d94a4fULL;
  return x;
}

}  // namespace

// A 20-byte input puts its two whole words in lanes 0 and 1 and its last four bytes in lane 2.
uint64_t seahash(std::string_view bytes) {
  // Four lanes take the little-endian 64-bit words in turn; a short tail is one more word.
  uint64_t lanes[4] = {0x16f11fe89b0d677cULL, 0xb480a793d8e6c86cULL, 0x6fe2e5aaf078ebc9ULL, 0x14f994a4c5259381ULL};
  size_t lane = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8, lane = (lane + 1) % 4) {
    uint64_t word;
    // memcpy reads the word at any alignment.
    std::memcpy(&word, bytes.data() + i, 8);
    lanes[lane] = seahash_diffuse(lanes[lane] ^ word);
  }
  if (i < bytes.size()) {
    uint64_t tail = 0;
    // Bytes are taken from the last to the first, so the earliest ends lowest: "ab" becomes
    // 0x6261.
    for (size_t k = bytes.size(); k-- > i;) tail = (tail << 8) | static_cast<unsigned char>(bytes[k]);
    lanes[lane] = seahash_diffuse(lanes[lane] ^ tail);
  }
  // Mixing in the length separates inputs whose tails pad to the same word, such as "a" and "a"
  // followed by a zero byte.
  return seahash_diffuse(lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3] ^ bytes.size());
}

// Hashes the text with one 0xFF byte appended, so the result differs from seahash of the bare text
// and the two are not interchangeable.
uint64_t ClipboardString::text_hash(std::string_view text) {
  std::string framed;
  framed.reserve(text.size() + 1);
  framed.append(text);
  framed.push_back(static_cast<char>(0xFF));
  return seahash(framed);
}

oneshot::Receiver<ClipboardRead> Platform::read_from_clipboard_async() {
  auto [sender, receiver] = oneshot::channel<ClipboardRead>();
  // The read happens during the call, and its value waits in the channel for the receiver.
  std::move(sender).send(read_from_clipboard());
  return std::move(receiver);
}

void PlatformFrameSignal::signal(Instant frame_time, bool flag) {
  int64_t since = std::max<int64_t>(0, (frame_time - base_).nanos);
  // The time sits above the flag in the lowest bit: 1000 ns with true packs to 2001. Times before
  // base_ count as zero, and the cap keeps the packed value at or below 2^64 - 3.
  uint64_t value = (std::min<uint64_t>(uint64_t(since), (uint64_t{1} << 63) - 2) << 1) | (flag ? 1 : 0);
  uint64_t old = pending_.load(std::memory_order_relaxed);
  // Only a smaller value replaces the pending one, so the earliest time wins: after 2001, a signal
  // at 1500 ns (3000) is dropped. A failed exchange reloads old, and the comparison is made again.
  while (value < old && !pending_.compare_exchange_weak(old, value, std::memory_order_acq_rel)) {
  }
}

std::optional<std::pair<Instant, bool>> PlatformFrameSignal::take() {
  // Reading and emptying are one atomic step, so each pending value is handed out once.
  uint64_t value = pending_.exchange(NOTHING_PENDING, std::memory_order_acq_rel);
  if (value == NOTHING_PENDING) return std::nullopt;
  return std::pair{base_ + Duration{int64_t(value >> 1)}, (value & 1) != 0};
}

PlatformWindow::PlatformWindow() = default;
PlatformWindow::~PlatformWindow() = default;
void PlatformWindow::set_input_handler(InputHandlerBox handler) { input_handler_ = std::move(handler); }
PlatformWindow::InputHandlerBox PlatformWindow::take_input_handler() { return std::move(input_handler_); }

std::optional<oneshot::Receiver<size_t>> PlatformWindow::prompt(PromptLevel, std::string, std::optional<std::string>,
                                                                std::vector<PromptButton>) {
  return std::nullopt;
}

oneshot::Receiver<NewPathPromptResult> Platform::prompt_for_new_path(std::string, std::optional<std::string>) {
  auto [sender, receiver] = oneshot::channel<NewPathPromptResult>();
  std::move(sender).send(err(Errc::platform, "no file chooser available"));
  return std::move(receiver);
}

Task<Result<void>> Platform::register_url_scheme(std::string) {
  return Task<Result<void>>::ready(err(Errc::platform, "registering URL schemes is not supported on this platform"));
}

namespace {
constexpr std::string_view NO_CREDENTIAL_STORE = "no credential store on this platform";
}

Task<Result<void>> Platform::write_credentials(std::string, std::string, std::vector<uint8_t>) {
  return Task<Result<void>>::ready(err(Errc::platform, std::string(NO_CREDENTIAL_STORE)));
}

Task<Result<std::optional<Credentials>>> Platform::read_credentials(std::string) {
  return Task<Result<std::optional<Credentials>>>::ready(err(Errc::platform, std::string(NO_CREDENTIAL_STORE)));
}

Task<Result<void>> Platform::delete_credentials(std::string) {
  return Task<Result<void>>::ready(err(Errc::platform, std::string(NO_CREDENTIAL_STORE)));
}

Result<std::unique_ptr<IdleSleepGuard>> Platform::prevent_idle_sleep(std::string) {
  return err(Errc::platform, "idle sleep cannot be prevented on this platform");
}

ClipboardItem ClipboardItem::new_string(std::string text) {
  ClipboardItem item;
  item.entries.emplace_back(ClipboardString{std::move(text), std::nullopt});
  return item;
}

std::optional<std::string> ClipboardItem::text() const {
  std::string joined;
  for (const ClipboardEntry& entry : entries)
    if (const auto* string = std::get_if<ClipboardString>(&entry)) joined += string->text;
  // File paths are used only when the string entries gave no text.
  if (joined.empty())
    for (const ClipboardEntry& entry : entries)
      if (const auto* files = std::get_if<ExternalPaths>(&entry))
        for (const std::string& path : files->paths) joined += path;
  if (joined.empty()) return std::nullopt;
  return joined;
}

// Caps the size at 1536 by 1095 and centres it: a 1920 by 1080 display gives 1536 by 1080 at (192,
// 0).
Bounds<Pixels> PlatformDisplay::default_bounds() const {
  Size<Pixels> display = bounds().size;
  Size<Pixels> size{px(std::min(display.width.value, 1536.0f)), px(std::min(display.height.value, 1095.0f))};
  Point<Pixels> origin{px((display.width.value - size.width.value) / 2), px((display.height.value - size.height.value) / 2)};
  return {origin, size};
}

}  // namespace zoda::platform
