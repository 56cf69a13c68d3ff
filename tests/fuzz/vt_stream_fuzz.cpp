// Arbitrary program output fed to a pane's emulator in chunks, with a snapshot and the image
// placements taken every few chunks, as painting does: nothing a program prints may crash the
// pane, and every snapshot must describe the grid it was taken of.
//
// The first bytes choose the grid size and the chunking; the rest is the output.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/vt/image_cache.h"
#include "src/vt/vt.h"

namespace {

void vt_stream_check(bool ok) {
  if (!ok) std::abort();
}

void vt_stream_paint(mirvo_app::vt::Vt& vt, mirvo_app::vt::ImageCache& images) {
  mirvo_app::vt::Snapshot snapshot = vt.frame();
  vt_stream_check(snapshot.rows.size() == vt.rows);
  for (const mirvo_app::vt::Row& row : snapshot.rows) vt_stream_check(row->size() == vt.cols);
  if (snapshot.cursor.shape != mirvo_app::vt::CursorShape::None)
    vt_stream_check(snapshot.cursor.x < vt.cols && snapshot.cursor.y < vt.rows);
  for (const mirvo_app::vt::PlacedImage& placed : vt.placements()) (void)images.use(vt, placed);
  images.end_frame();
  vt_stream_check(!vt.shows_change() || vt.shared->hold_since);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint16_t cols = 1 + data[0] % 120;
  uint16_t rows = 1 + data[1] % 40;
  size_t chunk = 1 + data[2] % 64;
  size_t chunks_per_frame = 1 + data[3] % 4;
  std::string_view output(reinterpret_cast<const char*>(data) + 4, size - 4);

  mirvo_app::vt::Vt vt(cols, rows);
  vt.resize(cols, rows, 9, 18);
  mirvo_app::vt::ImageCache images;
  size_t fed = 0;
  for (size_t at = 0; at < output.size(); at += chunk) {
    vt.write(output.substr(at, chunk));
    vt.shared->replies.clear();
    vt.shared->clipboard.reset();
    (void)vt.take_title();
    if (++fed % chunks_per_frame == 0) vt_stream_paint(vt, images);
  }
  vt_stream_paint(vt, images);
  // A resize in the middle of whatever state the output left.
  vt.resize(uint16_t(1 + cols / 2), uint16_t(1 + rows / 2), 7, 15);
  vt_stream_paint(vt, images);
  return 0;
}
