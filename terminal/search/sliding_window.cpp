/*
 * Bytes go in through append_page and come out as matches from next. The text ring and the page
 * ring run in step: the lengths of the pages' coordinate arrays add up to the text's length, which
 * is how highlight turns a byte offset back into a page and cell. next asks find_folded for the
 * lowest hit at or after scan_start_, and highlight builds the result in the shared match_ and
 * moves scan_start_ on. When next returns null, only a tail too short for a match remains to be
 * scanned, and the caller may append another page and go on.
 */
#include "terminal/search/sliding_window.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "terminal/search/page_text.h"

namespace terminal::search {
namespace {

constexpr uint8_t ascii_fold(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b; }

// Compares `n` bytes, folding the haystack's; the needle is folded already.
bool window_equal_folded(const uint8_t* hay, const uint8_t* needle_folded, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (ascii_fold(hay[i]) != needle_folded[i]) return false;
  }
  return true;
}

// Below these sizes a skip table costs more than it saves.
constexpr size_t skip_table_min_haystack = 52;
constexpr size_t skip_table_min_needle = 5;

// The last byte of each alignment decides how far to move on. For "error" the skips are e 4, r 2,
// o 1 and 5 for any byte not in the needle, so a tail of 'R' moves the window 2 bytes, onto the
// nearest earlier r.
std::optional<size_t> window_find_skip_table(std::span<const uint8_t> hay, std::span<const uint8_t> needle) {
  const size_t n = needle.size();
  size_t skip[256];
  std::fill(std::begin(skip), std::end(skip), n);
  // The needle's last byte is left out: its skip would be 0 and the search would never advance
  // past a failed alignment ending in it.
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint8_t b = needle[i];
    skip[b] = n - 1 - i;
    // The folded needle never holds 'A'-'Z', but the haystack does: both cases skip alike.
    if (b >= 'a' && b <= 'z') skip[b - 32] = n - 1 - i;
  }
  const uint8_t last = needle[n - 1];
  for (size_t pos = 0; pos + n <= hay.size();) {
    const uint8_t tail = hay[pos + n - 1];
    if (ascii_fold(tail) == last && window_equal_folded(hay.data() + pos, needle.data(), n - 1)) return pos;
    pos += skip[tail];
  }
  return std::nullopt;
}

// Needs a non-empty needle no longer than the haystack, which find_folded checks first; otherwise
// needle[0] and the end pointer would be out of range.
std::optional<size_t> window_find_direct(std::span<const uint8_t> hay, std::span<const uint8_t> needle) {
  const size_t n = needle.size();
  const uint8_t first = needle[0];
  const bool letter = first >= 'a' && first <= 'z';
  const uint8_t* begin = hay.data();
  const uint8_t* end = begin + hay.size() - n + 1;  // one past the last possible start
  for (const uint8_t* p = begin; p < end; ++p) {
    // memchr finds one exact byte, so it serves only when the first needle byte is not a letter; a
    // letter may stand in the text in either case and is tested byte by byte.
    if (!letter) {
      p = static_cast<const uint8_t*>(std::memchr(p, first, static_cast<size_t>(end - p)));
      if (!p) return std::nullopt;
    } else if (ascii_fold(*p) != first) {
      continue;
    }
    if (window_equal_folded(p + 1, needle.data() + 1, n - 1)) return static_cast<size_t>(p - begin);
  }
  return std::nullopt;
}

}  // namespace

std::optional<size_t> find_folded(std::span<const uint8_t> haystack, std::span<const uint8_t> needle_folded) {
  const size_t n = needle_folded.size();
  if (n == 0 || haystack.size() < n) return std::nullopt;
  if (haystack.size() >= skip_table_min_haystack && n >= skip_table_min_needle) {
    return window_find_skip_table(haystack, needle_folded);
  }
  return window_find_direct(haystack, needle_folded);
}

SlidingWindow& SlidingWindow::operator=(SlidingWindow&& o) noexcept {
  if (this == &o) return *this;
  // What this window owns must be freed before alloc_ and needle_len_ are overwritten, since both
  // are needed to free it.
  deinit();
  alloc_ = o.alloc_;
  text_ = std::move(o.text_);
  pages_ = std::move(o.pages_);
  match_ = std::move(o.match_);
  // The source is left with null pointers and length 0, so its destructor does not free the blocks
  // taken over here.
  scan_start_ = std::exchange(o.scan_start_, 0);
  needle_block_ = std::exchange(o.needle_block_, nullptr);
  needle_ = std::exchange(o.needle_, nullptr);
  folded_ = std::exchange(o.folded_, nullptr);
  original_ = std::exchange(o.original_, nullptr);
  needle_len_ = std::exchange(o.needle_len_, 0);
  seam_buf_ = std::exchange(o.seam_buf_, nullptr);
  backwards_ = o.backwards_;
  return *this;
}

Result<SlidingWindow> SlidingWindow::init(lib::Allocator alloc, bool backwards, std::span<const uint8_t> needle) {
  SlidingWindow w;
  w.alloc_ = alloc;
  w.text_ = CircBuf<uint8_t>(alloc);
  w.pages_ = CircBuf<Meta>(alloc);
  w.match_.chunks = highlight::ChunkList(alloc);
  w.backwards_ = backwards;
  const size_t n = needle.size();
  if (n == 0) return w;
  // Guards 3 * n against wrapping around; the smaller 2 * n is covered by the same test.
  if (n > SIZE_MAX / 3) return Unexpected(Error::OutOfMemory);
  w.needle_block_ = alloc_array<uint8_t>(alloc, 3 * n);
  if (!w.needle_block_) return Unexpected(Error::OutOfMemory);
  w.seam_buf_ = alloc_array<uint8_t>(alloc, 2 * n);
  if (!w.seam_buf_) {
    // Freed by hand because needle_len_ is still 0, and deinit skips the needle blocks at that
    // length.
    free_array(alloc, w.needle_block_, 3 * n);
    w.needle_block_ = nullptr;
    return Unexpected(Error::OutOfMemory);
  }
  w.needle_len_ = n;
  w.needle_ = w.needle_block_;
  w.folded_ = w.needle_block_ + n;
  w.original_ = w.needle_block_ + 2 * n;
  std::memcpy(w.original_, needle.data(), n);
  std::memcpy(w.needle_, needle.data(), n);
  if (backwards) std::reverse(w.needle_, w.needle_ + n);
  // Folded from the stored needle, so the folded form is reversed too when searching backwards and
  // matches the order of the text.
  for (size_t i = 0; i < n; ++i) w.folded_[i] = ascii_fold(w.needle_[i]);
  return w;
}

void SlidingWindow::free_meta(Meta& meta) {
  free_array(alloc_, meta.coords, meta.coords_cap);
  meta.coords = nullptr;
  meta.coords_len = meta.coords_cap = 0;
}

void SlidingWindow::deinit() {
  // Resetting needle_len_ below makes a second call harmless, as when a moved-from window is
  // destroyed.
  if (needle_len_ > 0) {
    free_array(alloc_, seam_buf_, 2 * needle_len_);
    free_array(alloc_, needle_block_, 3 * needle_len_);
  }
  seam_buf_ = needle_block_ = needle_ = folded_ = original_ = nullptr;
  needle_len_ = 0;
  match_.chunks.release();
  text_.release();
  for (size_t i = 0; i < pages_.size(); ++i) free_meta(pages_.at(i));
  pages_.release();
  scan_start_ = 0;
}

bool SlidingWindow::last_row_wrapped(const page::Page& page) {
  return page.size.rows > 0 && page.get_row(page.size.rows - 1u).wrap();
}

// Everything that can fail comes before the first change to the held text and pages, so an error
// leaves both untouched.
Result<SlidingWindow::Appended> SlidingWindow::append_page(PageList::Node* node, const page::Page& page,
                                                           bool wrapped) {
  PageText text{Array<uint8_t>(alloc_), Array<point::Coordinate>(alloc_)};
  if (!page_text_append(page, text)) return Unexpected(Error::OutOfMemory);
  if (!wrapped) {
    // An unwrapped last row ends its line; the newline belongs to the page's last text cell.
    static const uint8_t newline = '\n';
    // A page without any text still contributes its newline, placed at the default coordinate.
    const point::Coordinate at = text.coords.empty() ? point::Coordinate{} : text.coords.back();
    if (!text.bytes.append(&newline, 1) || !text.coords.push(at)) return Unexpected(Error::OutOfMemory);
  }
  const size_t len = text.bytes.size();
  // A page that adds no bytes gets no record, so a held page has at least one coordinate.
  if (len == 0) return Appended{0, wrapped};
  // Done after the newline is added, so in a backwards window the newline comes before the page's
  // last row, where it separates that row from the page below.
  if (backwards_) {
    std::reverse(text.bytes.begin(), text.bytes.end());
    std::reverse(text.coords.begin(), text.coords.end());
  }

  if (!text_.ensure_unused_exact(len)) return Unexpected(Error::OutOfMemory);
  if (pages_.full() && !pages_.ensure_unused_exact(1)) return Unexpected(Error::OutOfMemory);
  // Every held page can be part of one match: the scratch must hold a chunk for each.
  const size_t records = pages_.capacity();
  // Sized by the ring's capacity rather than its count, so growth here is rare: a capacity of 8
  // reserves 8 + 4 + 16 = 28 chunks. highlight pushes without checking and relies on this.
  if (match_.chunks.capacity() < records) {
    size_t want = records + records / 2 + 16;
    if (want < records) want = SIZE_MAX;
    if (!match_.chunks.reserve_exact(want)) return Unexpected(Error::OutOfMemory);
  }

  text_.append_assume_capacity(text.bytes.data(), len);
  Meta meta;
  meta.node = node;
  meta.serial = node->serial;
  // The record takes over the coordinate array; free_meta gives it back later, using the capacity
  // stored here.
  meta.coords = text.coords.detach(meta.coords_len, meta.coords_cap);
  meta.rows = page.size.rows;
  pages_.push_assume_capacity(meta);
  return Appended{len, wrapped};
}

Result<std::optional<SlidingWindow::Appended>> SlidingWindow::append_if_wrapped(PageList::Node* node) {
  if (!last_row_wrapped(node->page)) return std::optional<Appended>{};
  auto appended = append_page(node, node->page, true);
  if (!appended) return Unexpected(appended.error());
  return std::optional<Appended>{*appended};
}

// Leaves scan_start_ alone, although offsets shift by the bytes dropped; the caller has to set it
// to suit the shortened text.
void SlidingWindow::drop_oldest_pages(size_t n) {
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    Meta& meta = pages_.at(i);
    bytes += meta.coords_len;
    free_meta(meta);
  }
  pages_.delete_oldest(n);
  text_.delete_oldest(bytes);
}

void SlidingWindow::clear_and_retain_capacity() {
  for (size_t i = 0; i < pages_.size(); ++i) free_meta(pages_.at(i));
  pages_.clear();
  text_.clear();
  scan_start_ = 0;
}

const highlight::Flattened* SlidingWindow::next() {
  const size_t n = needle_len_;
  if (n == 0 || text_.size() < n) return nullptr;
  const std::span<const uint8_t> needle(folded_, n);
  const auto pieces = text_.pieces(scan_start_);
  const std::span<const uint8_t> a = pieces.a;
  const std::span<const uint8_t> b = pieces.b;

  // First piece, seam, second piece: this order yields the lowest position first, so matches come
  // out in text order.
  if (auto hit = find_folded(a, needle)) return &highlight(*hit, n);
  if (!a.empty() && !b.empty()) {
    // A match across the ring's wrap-around point lies within n − 1 bytes of either side.
    const size_t from_a = std::min(n - 1, a.size());
    const size_t from_b = std::min(n - 1, b.size());
    std::memcpy(seam_buf_, a.data() + a.size() - from_a, from_a);
    std::memcpy(seam_buf_ + from_a, b.data(), from_b);
    if (auto hit = find_folded(std::span<const uint8_t>(seam_buf_, from_a + from_b), needle)) {
      return &highlight(*hit + a.size() - from_a, n);
    }
  }
  if (auto hit = find_folded(b, needle)) return &highlight(a.size() + *hit, n);

  if (n == 1) {
    clear_and_retain_capacity();
    return nullptr;
  }
  // Keep only the pages that hold the last n − 1 bytes: a match continuing into the next
  // page appended can start no earlier.
  const size_t keep_bytes = n - 1;
  const size_t count = pages_.size();
  size_t sum = 0;
  size_t keep_from = 0;
  // Walks back from the newest page. With n = 4 and pages of 50, 5 and 2 bytes, 2 is too few but 7
  // covers the 3 needed, so the 50-byte page goes and scan_start_ becomes 7 - 4 + 1 = 4.
  for (size_t i = count; i-- > 0;) {
    sum += pages_.at(i).coords_len;
    if (sum >= keep_bytes) {
      keep_from = i;
      break;
    }
  }
  drop_oldest_pages(keep_from);
  scan_start_ = text_.size() - n + 1;
  return nullptr;
}

const highlight::Flattened& SlidingWindow::highlight(size_t start, size_t len) {
  const size_t p = scan_start_ + start;
  // q is the match's last byte itself, not one past it, so both ends can be looked up directly as
  // cells.
  const size_t q = p + len - 1;
  highlight::ChunkList& chunks = match_.chunks;
  chunks.clear();

  size_t i = 0;
  size_t base = 0;
  while (base + pages_.at(i).coords_len <= p) base += pages_.at(i++).coords_len;
  const Meta& first = pages_.at(i);
  const point::Coordinate first_at = first.coords[p - base];
  point::Coordinate last_at{};
  uint16_t q_rows = first.rows;
  // Chunk rows are half-open, hence the + 1 on the last row. Backwards, the first byte is the
  // lower one, so the rows stored here are provisional until the fix-up at the end.
  if (q < base + first.coords_len) {
    last_at = first.coords[q - base];
    chunks.push_assume_capacity({first.node, first.serial, static_cast<uint16_t>(first_at.y),
                                 static_cast<uint16_t>(last_at.y + 1)});
  } else {
    chunks.push_assume_capacity({first.node, first.serial, static_cast<uint16_t>(first_at.y), first.rows});
    size_t page_base = base + first.coords_len;
    for (size_t j = i + 1; j < pages_.size(); ++j) {
      const Meta& meta = pages_.at(j);
      if (q < page_base + meta.coords_len) {
        last_at = meta.coords[q - page_base];
        q_rows = meta.rows;
        chunks.push_assume_capacity({meta.node, meta.serial, 0, static_cast<uint16_t>(last_at.y + 1)});
        break;
      }
      chunks.push_assume_capacity({meta.node, meta.serial, 0, meta.rows});
      page_base += meta.coords_len;
    }
  }
  match_.first_col = first_at.x;
  match_.last_col = last_at.x;

  // The next search starts one byte after this match's first byte, and the match keeps its
  // own page.
  scan_start_ = p - base + 1;
  // Runs after the chunks are built, as they are read from these records. Advancing by a single
  // byte lets overlapping matches be found: "aa" occurs twice in "aaa".
  drop_oldest_pages(i);

  if (backwards_) {
    // The text ran bottom-up: put the pieces back in screen order.
    chunks.reverse();
    if (chunks.size() == 1) {
      // A match running from row 7 up to row 5 was stored as start 7, end 6; it becomes start 5,
      // end 8.
      highlight::Chunk c = chunks.get(0);
      const uint16_t old_start = c.row_start;
      c.row_start = static_cast<uint16_t>(c.row_end - 1);
      c.row_end = static_cast<uint16_t>(old_start + 1);
      chunks.set(0, c);
    } else {
      // The upper page was stored as start 0, end last row + 1, and the lower one as start first
      // row, end page rows. With the match beginning on row 30 of a 40-row page and ending on row
      // 1 of the next, 0 to 31 becomes 30 to 40, and the lower chunk becomes 0 to 2. Pages in
      // between are covered whole and need no change.
      highlight::Chunk top = chunks.front();
      top.row_start = static_cast<uint16_t>(top.row_end - 1);
      top.row_end = q_rows;
      chunks.set(0, top);
      highlight::Chunk bottom = chunks.back();
      // row_end is taken from row_start, so it must be set before row_start is cleared.
      bottom.row_end = static_cast<uint16_t>(bottom.row_start + 1);
      bottom.row_start = 0;
      chunks.set(chunks.size() - 1, bottom);
    }
    std::swap(match_.first_col, match_.last_col);
  }
  return match_;
}

}  // namespace terminal::search
