// BM_TextViewImages100: a script's Markdown view naming 100 granted images, served by a loopback
// server of the benchmark's own, opened in a window of the headless test platform and rendered
// again for 60 frames. `requests` counts what the server was asked per view (each image once is
// 100); `frame_ms` is one re-rendered frame once the images are in.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kit/base/init.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/policy/capabilities.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "tests/net/loopback_server.h"
#include "tests/shell/temp_tree.h"
#include "tests/zoda/image/fixtures.h"
#include "zoda/app/context.h"
#include "zoda/platform/curl_http_client.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

// A namespace of its own: the shell benchmarks share one unity source.
namespace text_view_images_bench {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;
using rizi_vivuz::view::ScriptView;

constexpr int kImages = 100;
constexpr int kFrames = 60;

// One small PNG for every path, each request counted.
struct ImageServer {
  // Atomic because the connection handler adds to it while the benchmark function reads it.
  std::atomic<uint64_t> requests{0};
  // Declared before the server, so it is destroyed after it and outlives the handler that sends
  // it. The constructor body fills it before anyone can ask this object for the port.
  std::string answer;
  test_net::LoopbackServer server{[this](int fd) {
    std::string in;
    char buffer[4096];
    // A request may arrive in several pieces, so reading goes on until the blank line that ends
    // the headers. A peer that closes or fails earlier is neither counted nor answered.
    while (in.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      in.append(buffer, static_cast<size_t>(n));
    }
    requests.fetch_add(1);
    test_net::LoopbackServer::send_all(fd, answer);
  }};
  ImageServer() {
    zoda_image_test::Bytes png = zoda_image_test::encode_png(zoda_image_test::gradient(8, 8, true));
    // Content-Length has to equal the PNG's byte count for the client to know where the body ends.
    // The handler answers one request per connection, which the Connection: close header tells the
    // client.
    answer = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", png.size()) +
             std::string(png.begin(), png.end());
  }
};

std::string app_source(uint16_t port) {
  std::string doc;
  // Each image gets a path of its own, so no two share an address: i = 7 gives the alt text 7 and
  // the path /7.png. The trailing space separates it from the next image.
  for (int i = 0; i < kImages; ++i) doc += fmt::format("![{0}](http://127.0.0.1:{1}/{0}.png) ", i, port);
  // Doubled braces come out of fmt as single ones; only the "{}" inside the markdown call takes
  // the document. That text lands unescaped in a JavaScript string literal, so it must hold no
  // double quote, backslash or line break.
  return fmt::format(R"(import {{ View }} from "zoda";
import {{ TextView }} from "dedo-rive";
export default class Doc extends View {{
  render(cx) {{ return TextView.markdown("doc", "{}").w(780).h(780); }}
}}
)",
                     doc);
}

struct Root {
  zoda::AnyView child;
  zoda::AnyElement render(zoda::Window&, zoda::Context<Root>&) {
    return zoda::element::into_any_element(zoda::AnyView(child).into_element());
  }
};

struct Scene {
  shell_test::TempTree folder;
  zoda_test::app::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  // Grants the loopback host that the image addresses of app_source name. The same policy goes to
  // the scope frame and to the script view.
  zoda::Rc<rizi_vivuz::policy::Policy> policy = zoda::make_rc<rizi_vivuz::policy::Policy>(
      rizi_vivuz::policy::Policy().with_capabilities(rizi_vivuz::capability::Capabilities().network_hosts({"127.0.0.1"})));
  std::optional<qjs::ViewObject> object;
  std::optional<zoda::Entity<ScriptView>> view;
  std::optional<zoda::WindowHandle<Root>> window;
  // The two ports are saved by member initializers, which run before the constructor body calls
  // materialize::install(). The destructor writes them back, so one scene's installation does not
  // leak into the next.
  rizi_vivuz::view::BuildView saved_build = rizi_vivuz::view::build_view_port();
  rizi_vivuz::view::MaterializeSnapshot saved_materialize = rizi_vivuz::view::materialize_port();

  explicit Scene(uint16_t port) {
    // The script has to be on disk before load_app reads it from this folder in the window's
    // builder.
    folder.file("main.js", app_source(port));
    rizi_vivuz::materialize::install();
    t.update([](zoda::App& app) {
      dedo_rive::init(app);
      // A curl client on the test app, so image fetches go over real sockets to the loopback
      // server and show up in its count.
      app.set_http_client(std::make_shared<zoda::CurlHttpClient>());
    });
    window = t.open_window<Root>([&](zoda::Window& win, zoda::App& app) {
      // Loading, constructing and wrapping the script object all run inside this frame. It holds
      // pointers to the window and app of this callback and is popped when the callback returns.
      auto frame = scope::push(&win, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, folder.path(), "main.js");
      object = *qjs::construct(*rt, *type);
      view = app.new_entity<ScriptView>([&](auto&) { return ScriptView::make(rt, *object, policy); });
      return app.new_entity<Root>([&](auto&) { return Root{zoda::AnyView(*view)}; });
    });
    t.platform_window(*window).simulate_resize({zoda::px(800), zoda::px(800)}, 1.0f);
    t.run_until_parked();
    frame();
  }
  // Teardown runs from the outside in: the view handle, the window, the script object, then the
  // runtime it was constructed in. The run between removing the window and resetting the object
  // lets queued work finish while the object and runtime still exist.
  ~Scene() {
    view.reset();
    t.update([&](zoda::App& app) {
      (void)app.update_window(*window, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.remove_window(); });
    });
    t.run_until_parked();
    object.reset();
    rt = {};
    t.dispatcher().shutdown();
    rizi_vivuz::view::build_view_port() = saved_build;
    rizi_vivuz::view::materialize_port() = saved_materialize;
  }
  void frame() {
    t.platform_window(*window).simulate_frame_request();
    t.run_until_parked();
  }
  // The script renders again, and the frame draws it.
  void rerender() {
    // Marking the view dirty does not draw by itself; the frame request that follows does.
    t.update([&](zoda::App& app) { rizi_vivuz::view::mark_dirty(app, *view); });
    frame();
  }
  // Counts the polychrome sprites in the window's last rendered frame. The count leaves through a
  // captured variable because the update's result is discarded, so it stays 0 if the callback does
  // not run.
  size_t sprites() {
    size_t n = 0;
    (void)t.update([&](zoda::App& app) {
      return app.update_window(*window, [&](zoda::AnyView, zoda::Window& w, zoda::App&) {
        n = w.rendered_frame().scene.polychrome_sprites().size();
      });
    });
    return n;
  }
};

void BM_TextViewImages100(benchmark::State& state) {
  ImageServer server;
  uint64_t views = 0;
  double frame_ns = 0;
  size_t shown = 0;
  for (auto _ : state) {
    // Every iteration builds a new app, runtime and window, while the server and its request count
    // carry on across all of them.
    Scene scene(server.server.port());
    // The clock starts once the scene is built and its first frame requested, so frame_ms covers
    // the 60 re-renders and leaves out loading the script.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) scene.rerender();
    frame_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    shown = scene.sprites();
    ++views;
  }
  // Falls back to 1 so the divisions below are defined when no view ran. With 3 views and 300
  // requests the counter shows 100.
  const double n = views ? static_cast<double>(views) : 1;
  state.counters["requests"] = static_cast<double>(server.requests.load()) / n;
  state.counters["images_shown"] = static_cast<double>(shown);
  // Nanoseconds over all views become milliseconds per frame: 240,000,000 ns over 2 views is
  // 120,000,000 per view, 2,000,000 per frame at 60 frames, so 2 ms.
  state.counters["frame_ms"] = frame_ns / n / kFrames / 1e6;
}
BENCHMARK(BM_TextViewImages100)->Unit(benchmark::kMillisecond);

}  // namespace text_view_images_bench
