// The main window's script runtime: every mod copy of the window runs in one shell runtime, each
// under the policy prepared for it (its own engine context, module and storage). The window knows
// a copy by its copy number; this host keeps the copy's shell root (which holds its policy and
// generation) and its script view, which the window draws in the copy's block.
//
// The window calls the runtime from inside its own updates, where the application is not free:
// loading, closing and watching therefore run as soon as the application is free again, and a
// load that fails is reported back through `failed`. A mod whose manifest declares Git
// dependencies has them fetched on a worker first, while its block says so; the runtime itself
// never runs git on the UI thread. Quitting lends the application for the final close, which
// must finish before the window goes.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "src/window/ports.h"
#include "zoda/app/async_app.h"
#include "zoda/app/entity_map.h"
#include "zoda/async/task.h"
#include "zoda/base/rc.h"
#include "zoda/view.h"
#include "zoda/window/handle.h"

namespace rizi_vivuz::root {
class ShellRoot;
}
namespace rizi_vivuz::view {
class ScriptView;
}

namespace mirvo_app::mods {

class ModHost final : public window::ModRuntime, public std::enable_shared_from_this<ModHost> {
 public:
  // Why a copy that was taken for loading did not load (its view number, the error's text).
  using Failed = std::function<void(uint64_t view, std::string error)>;

  ModHost(zoda::AsyncApp app, zoda::Rc<rizi_vivuz::engine::quickjs::ShellRuntime> runtime,
          std::shared_ptr<World> world);
  ~ModHost() override;
  // The window the copies draw in, and who hears of loads that failed.
  void bind(zoda::AnyWindowHandle window, Failed failed);

  std::expected<uint64_t, std::string> load(const Instance& instance, const std::string& folder) override;
  std::optional<std::string> watch(uint64_t view) override;
  void stop_watch(uint64_t view) override;
  void close(uint64_t view, int64_t deadline_ms) override;
  void refresh(uint64_t view) override;
  void fit_content(uint64_t view) override;
  std::optional<std::string> reload(uint64_t view) override;
  void final_close(int64_t deadline_ms) override;
  std::optional<std::string> fault(uint64_t view) const override;

  // What a copy that has not loaded yet waits for ("fetching dependencies"); none otherwise.
  std::optional<std::string> pending(uint64_t view) const override;
  // The copy's script view once it loaded; none while it loads or when it did not.
  std::optional<zoda::AnyView> script_view(uint64_t view) const;
  // The runtime's render counters and heap.
  rizi_vivuz::metrics::Report metrics() const;
  const zoda::Rc<rizi_vivuz::engine::quickjs::ShellRuntime>& runtime() const { return runtime_; }

  // Lends the application and window to the host while it lives, for work that has to happen
  // before the caller returns (the final close at quit).
  class Lend {
   public:
    Lend(ModHost& host, zoda::Window& window, zoda::App& app);
    ~Lend();
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

   private:
    ModHost& host_;
  };

 private:
  struct Loaded;
  // f(Window&, App&) now when lent, else once the application is free (nothing if the window went).
  void with_window(std::function<void(zoda::Window&, zoda::App&)> f);
  void finish_load(uint64_t view, zoda::Window& window, zoda::App& app);
  void load_when_free(uint64_t view);
  // Fetches the copy's Git dependencies, again while its files change meanwhile, then loads it.
  void fetch_then_load(uint64_t view);
  // The load of a copy failed: it goes, and whoever listens hears why once the window's own work
  // is over.
  void load_failed(uint64_t view, std::string error);
  // Fetches the Git dependencies of the application in `folder` on a worker thread (git may take
  // 30 s a run), then calls `then` on the UI thread with the failure, if any.
  void fetch_dependencies(const std::string& folder, std::function<void(std::optional<std::string>)> then);
  // Milliseconds of the window's clock into an instant of the shell's.
  zoda::Instant shell_deadline(int64_t deadline_ms) const;
  // The runtime told of a copy's fault, or of its clean render.
  void heard_fault(const rizi_vivuz::engine::quickjs::ApplicationContext& app);

  zoda::AsyncApp app_;
  zoda::Rc<rizi_vivuz::engine::quickjs::ShellRuntime> runtime_;
  std::shared_ptr<World> world_;
  std::optional<zoda::AnyWindowHandle> window_;
  Failed failed_;
  std::map<uint64_t, std::unique_ptr<Loaded>> copies_;
  zoda::Window* lent_window_ = nullptr;
  zoda::App* lent_app_ = nullptr;
};

}  // namespace mirvo_app::mods
