#include "kit/shell/exit_request.h"

#include <memory>

#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz {

namespace {

// Shared, so that a handler that replaces itself while it runs is not destroyed under it.
thread_local std::shared_ptr<ExitRequestHandler> t_exit_handler;

}  // namespace

void on_exit_request(ExitRequestHandler handler) {
  t_exit_handler = handler ? std::make_shared<ExitRequestHandler>(std::move(handler)) : nullptr;
}

ExitRequest request_exit(int32_t code) {
  std::shared_ptr<ExitRequestHandler> handler = t_exit_handler;
  if (!handler) return ExitRequest::no_handler;
  std::optional<scope::ViewHandle> view = scope::current_view();
  std::optional<bool> ran = scope::with_current([&](zoda::Window& window, zoda::App& app) {
    (*handler)(view, code, window, app);
    return true;
  });
  return ran ? ExitRequest::delivered : ExitRequest::no_host_call;
}

}  // namespace rizi_vivuz
