// A Markdown text streamed into a text view state on the test dispatcher: the input is cut into
// steps that each grow the text by some bytes, cut it back or replace it by an edit, with the
// parser's results applied now and then. No fatal error, no sanitizer report, and the document
// shown at the end is the one a single parse of the final text gives. The one allowed difference,
// a reference made before its definition's block (earlier blocks are not parsed again), is left
// out by comparing only texts without definitions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "kit/base/text/format/markdown.h"
#include "kit/base/text/state.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/kit/text/rich_text/document_dump.h"
#include "zoda/app/async_app.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::text::NodeContext;
using dedo_rive::text::TextViewState;
using zoda::App;
using zoda::Context;

std::string whole_dump(std::string_view text) {
  NodeContext cx;
  auto doc = dedo_rive::text::format::markdown::parse(text, cx);
  return doc ? rich_text_test::dump_document(*doc) : "error: " + doc.error().str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zoda_test::TestApp t;
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::optional<zoda::Entity<TextViewState>> view = t.update([](App& app) {
    return app.new_entity<TextViewState>([](Context<TextViewState>& cx) { return TextViewState(false, "", cx); });
  });
  auto set = [&](const std::string& text) {
    t.update([&](App& app) {
      view->update(app, [&](TextViewState& s, Context<TextViewState>& cx) { s.set_text(text, cx); });
    });
  };

  std::string text;
  while (!in.in.empty()) {
    const uint8_t op = in.byte();
    switch (op % 8) {
      case 0: {  // an edit inside the text: a replacement
        std::string piece = in.text(16);
        text.insert(text.empty() ? 0 : in.byte() % text.size(), piece);
        break;
      }
      case 1:  // cut back: a replacement
        text.resize(text.empty() ? 0 : in.byte() % text.size());
        break;
      default:  // grow: an append
        text += in.text(64);
        break;
    }
    set(text);
    if (op & 0x80) t.run_until_parked();
  }
  t.run_until_parked();
  // A text whose last append failed (invalid UTF-8) shows the error until the next change.
  if (t.read([&](const App& app) { return view->read(app).parse_error.has_value(); })) {
    set(text + " ");
    set(text);
    t.run_until_parked();
  }
  const std::string shown = t.read([&](const App& app) {
    const TextViewState& s = view->read(app);
    return s.parse_error ? "error: " + s.parse_error->str() : rich_text_test::dump_document(s.document());
  });
  view.reset();
  t.run_until_parked();

  if (text.find("]:") == std::string::npos) {
    const std::string expected = whole_dump(text);
    if (shown != expected) {
      // Texts may hold NUL bytes: written whole.
      const std::string report = "rich_text_stream_fuzz: streamed\n" + shown + "\nwhole\n" + expected + "\n";
      std::fwrite(report.data(), 1, report.size(), stderr);
      std::abort();
    }
  }
  return 0;
}
