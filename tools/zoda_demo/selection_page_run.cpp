// The selection page as an application of its own on $DISPLAY.
#include <cstdio>

#include "kit/base/init.h"
#include "support/json.h"
#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/selection_page.h"
#include "zoda/app/context.h"

namespace zoda_demo::selection_page {

using zoda::App;
using zoda::Window;
using zoda::px;

namespace {

// Holds its own copy of the options, so each render rebuilds the page from the same labels,
// documents and focus.
struct SelectionView {
  Options options;
  zoda::AnyElement render(Window& window, zoda::Context<SelectionView>& cx) { return root(options, window, cx.app()); }
};

}  // namespace

int run(const RunOptions& o) {
  Options options;
  // With documents but no labels the list becomes empty, and the documents start at the top; with
  // neither, the default labels stay.
  if (!o.labels.empty() || !o.documents.empty()) options.labels = o.labels;
  options.documents = o.documents;
  options.copy_as_markdown = o.copy_as_markdown;
  if (o.print_events) {
    // Flushed after each line, so a reader on a pipe sees a copy as soon as it is made.
    options.on_copy = std::make_shared<zoda::Callback<void(const std::string&)>>([](const std::string& text) {
      std::string line = "{\"copied\": ";
      support::json::write_string(line, text);
      line += "}\n";
      std::fputs(line.c_str(), stdout);
      std::fflush(stdout);
    });
  }
  return run_application([&](App& app) -> zoda::Result<void> {
    dedo_rive::init(app);
    bind_keys(app);
    auto opened = app.open_window<SelectionView>(
        page_window_options("selection", {px(640), px(o.documents.empty() ? 200.0f : 480.0f)}, o.position), [&](Window& window, App& inner) {
          // Stored before the view copies the options below; root then tracks this handle, and
          // focusing it puts the page's key context in the path of ctrl-c.
          options.focus = inner.focus_handle();
          window.focus(*options.focus);
          return inner.new_entity<SelectionView>([&](zoda::Context<SelectionView>&) { return SelectionView{options}; });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::selection_page
