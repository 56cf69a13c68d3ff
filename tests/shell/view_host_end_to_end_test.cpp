
namespace view_host_e2e {

constexpr const char* kTicking = R"(import { View, div } from "zoda";
export default class Main extends View {
  init(cx) { cx.timer.every(10, () => {}); }
  render(cx) { return div(); }
}
)";

TEST_F(Mounted, DroppingARootCancelsItsApplicationsTimers) {
  write(kTicking);
  handle = t.open_window<ShellRoot>([&](Window& window, App& app) {
    auto page = app.new_entity<ScriptView>([&](zoda::Context<ScriptView>&) { return ScriptView(); });
    return app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) { return ShellRoot(zoda::AnyView(page), window, cx); });
  });
  t.run_until_parked();
  in_window([&](Window& w, App& a) {
    qjs::Result<qjs::ViewObject> object = load(w, a);
    ASSERT_TRUE(object) << object.error().message();
    view = a.new_entity<ScriptView>([&](zoda::Context<ScriptView>&) { return ScriptView::make(rt, std::move(*object), policy); });
    root = a.new_entity<ShellRoot>([&](ShellRoot::Context& cx) {
      return ShellRoot::with_application(zoda::AnyView(*view), folder.path(), "main.js", policy, w, cx);
    });
  });
  t.advance_clock(zoda::Duration::milliseconds(30));
  t.run_until_parked();
  EXPECT_GE(qjs::scheduler::outstanding_for(rt.get()), 1u);
  root.reset();
  t.update([](App&) {});
  t.run_until_parked();
  EXPECT_EQ(qjs::scheduler::outstanding_for(rt.get()), 0u);
  view.reset();
}

}  // namespace view_host_e2e
