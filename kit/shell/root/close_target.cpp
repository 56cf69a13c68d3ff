/*
 * Answers an application's closing code from the current state of its root, which it holds weakly
 * so that a pending close does not keep the root alive. Queries that need the root upgrade the
 * handle afresh and have an answer for a root that is gone. release_generation finds the view
 * through loaded_view and the runtime through the view.
 */
#include "kit/shell/root/close_target.h"

#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/view/script_view.h"

namespace rizi_vivuz::root {

namespace {

namespace qjs = engine::quickjs;

class RootCloseTarget final : public qjs::scheduler::CloseTarget {
 public:
  explicit RootCloseTarget(zoda::WeakEntity<ShellRoot> root) : root_(std::move(root)) {}

  std::optional<scope::ViewHandle> loaded_view(App& app) override {
    std::optional<zoda::Entity<ShellRoot>> root = root_.upgrade();
    if (!root) return std::nullopt;
    const std::optional<MountedApplication>& mounted = root->read(app).application();
    if (!mounted) return std::nullopt;
    return mounted->view;
  }
  qjs::Kept instance(App& app, const scope::ViewHandle& view) override { return view.read(app).object.instance; }
  scope::PolicyRef policy(App& app, const scope::ViewHandle& view) override {
    // The root's policy comes first; the view's own serves when the root is gone or has none.
    if (std::optional<zoda::Entity<ShellRoot>> root = root_.upgrade()) {
      if (const auto& p = root->read(app).policy()) return *p;
    }
    return view.read(app).policy;
  }
  // The load the view shows now: a reload replaced the one the root was built with.
  runtime::ApplicationGenerationRef generation(App& app, const scope::ViewHandle& view) override {
    if (runtime::ApplicationGenerationRef g = view.read(app).object.application_generation) return g;
    // Reached when the view's object carries no generation; with the root gone too, the result is
    // empty.
    if (std::optional<zoda::Entity<ShellRoot>> root = root_.upgrade()) return root->read(app).generation();
    return {};
  }
  void release_generation(App& app, const runtime::ApplicationGenerationRef& generation) override {
    std::optional<scope::ViewHandle> view = loaded_view(app);
    zoda::Rc<qjs::ShellRuntime> runtime;
    if (view) runtime = view->read(app).runtime.upgrade();
    if (runtime) {
      qjs::release_application_generation(*runtime, generation);
      entities::release_application(*runtime, generation, &app);
    } else {
      // Without a mounted view or a live runtime, the two releases above have nothing to act on,
      // so the generation is cancelled directly.
      qjs::scheduler::cancel_application_generation(*generation);
    }
  }

 private:
  zoda::WeakEntity<ShellRoot> root_;
};

}  // namespace

std::shared_ptr<qjs::scheduler::CloseTarget> close_target(const zoda::Entity<ShellRoot>& root) {
  return std::make_shared<RootCloseTarget>(root.downgrade());
}

}  // namespace rizi_vivuz::root
