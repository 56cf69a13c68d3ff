// Arbitrary program output fed to a pane's emulator in chunks, with a snapshot, the image
// placements and the rows' drawing operations taken every few chunks, as painting does: nothing
// a program prints may crash the pane, every snapshot must describe the grid it was taken of,
// and every operation must lie within its row.
//
// The first bytes choose the grid size, the chunking and whether ligatures are on; the rest is
// the output.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/terminal/row_ops.h"
#include "src/vt/image_cache.h"
#include "src/vt/vt.h"
#include "zoda/text_system/text_system.h"
#include "zoda_test/text_system.h"

namespace {

void vt_stream_check(bool ok) {
  if (!ok) std::abort();
}

// The headless text system, with the terminal's default family among its fonts.
zoda::WindowTextSystem& vt_stream_text_system() {
  static zoda::WindowTextSystem text(zoda::TextSystem::create(std::make_shared<zoda_test::text_system::TestTextSystem>(
      std::vector<std::string>{".SystemUIFont", "JetBrains Mono", "Symbols Nerd Font"})));
  return text;
}

void vt_stream_row_ops(const mirvo_app::vt::Snapshot& snapshot, uint16_t cols, mirvo_app::terminal::RowOpsCache& cache,
                       bool ligatures) {
  using namespace mirvo_app::terminal;
  const RowOpsKey key{"JetBrains Mono", 9, 18, 0, 14, ligatures};
  (void)update_row_ops(cache, snapshot, key, vt_stream_text_system());
  vt_stream_check(cache.rows.size() == snapshot.rows.size());
  for (const RowOpsEntry& row : cache.rows) {
    for (const RowOp& op : row.ops) {
      if (const auto* fill = std::get_if<FillOp>(&op)) vt_stream_check(fill->start < fill->end && fill->end <= cols);
      if (const auto* sprite = std::get_if<SpriteOp>(&op)) vt_stream_check(sprite->column < cols);
      if (const auto* glyph = std::get_if<GlyphOp>(&op)) vt_stream_check(glyph->column < cols);
      if (const auto* text = std::get_if<TextOp>(&op)) vt_stream_check(text->column < cols && text->layout);
    }
  }
  vt_stream_text_system().line_layout_cache().finish_frame();
}

void vt_stream_paint(mirvo_app::vt::Vt& vt, mirvo_app::vt::ImageCache& images, mirvo_app::terminal::RowOpsCache& ops,
                     bool ligatures) {
  mirvo_app::vt::Snapshot snapshot = vt.frame();
  vt_stream_row_ops(snapshot, vt.cols, ops, ligatures);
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
  bool ligatures = data[3] & 0x80;
  std::string_view output(reinterpret_cast<const char*>(data) + 4, size - 4);

  mirvo_app::vt::Vt vt(cols, rows);
  vt.resize(cols, rows, 9, 18);
  mirvo_app::vt::ImageCache images;
  mirvo_app::terminal::RowOpsCache ops;
  size_t fed = 0;
  for (size_t at = 0; at < output.size(); at += chunk) {
    vt.write(output.substr(at, chunk));
    vt.shared->replies.clear();
    vt.shared->clipboard.reset();
    (void)vt.take_title();
    if (++fed % chunks_per_frame == 0) vt_stream_paint(vt, images, ops, ligatures);
  }
  vt_stream_paint(vt, images, ops, ligatures);
  // A resize in the middle of whatever state the output left.
  vt.resize(uint16_t(1 + cols / 2), uint16_t(1 + rows / 2), 7, 15);
  vt_stream_paint(vt, images, ops, ligatures);
  return 0;
}
