// A window whose documents are loaded, with helpers to catch the replies of operations that
// answer once the core has.
#pragma once

#include "tests/app/window/window_fixture.h"

namespace window_test {

class TerminalsFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    w = open();
    executor->pump();
    w->documents[""].loaded = true;
    w->heard.insert("");  // as the core's first answer leaves it
    w->documents["box"].loaded = true;
    core->calls.clear();
  }
  window::AppWindow::ReplyDone catch_reply() {
    reply.reset();
    return [this](window::AppWindow::Reply r) { reply = std::move(r); };
  }
  // The params of the last call of a method; null when none was made.
  Value last(std::string_view method) const {
    for (auto c = core->calls.rbegin(); c != core->calls.rend(); ++c)
      if (c->method == method) return c->params;
    return Value();
  }
  // A space "sp1" of one tab "tb1" with pane "p1" showing `address`, active.
  void one_space(std::string address = "t1", std::string folder = "/w") {
    w->model.add_space("sp1", "one", folder, model::Tab::with_terminal("tb1", "", "p1", address));
    w->model.active = "sp1";
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const window::Overlay& o : w->overlays)
      if (o.kind == window::OverlayKind::Toast) out.push_back(o.id);
    return out;
  }

  std::shared_ptr<window::AppWindow> w;
  std::optional<window::AppWindow::Reply> reply;
};

}  // namespace window_test
