// The tab bar of the active space: press and release to select or move a tab, a double press to
// rename it, the wheel to step through tabs, "+" for the new-tab menu, the side panel buttons
// (remembered per space) and, where the window draws its own title bar, the window buttons.
import { View, div, svg } from "zoda";
import { layout, openOverlay, panes, props, run, shared, spaces, theme, window } from "mirvo";

const PANEL_SETTLE_MS = 1000;

function find(node, id) {
  if (!node || typeof node !== "object") return null;
  if (node.id === id) return node;
  for (const child of node.children || []) {
    const found = find(child, id);
    if (found) return found;
  }
  return null;
}

// The side panel shown now ("files", "changes"), or null when it is hidden.
export function shownPanel(doc) {
  const panel = find(doc, "panel");
  if (!panel || panel.hidden) return null;
  const body = find(panel, "panel-body");
  return body && body.active ? body.active : null;
}

export function togglePanel(doc, name) {
  if (shownPanel(doc) === name) {
    run("layout.hide", { id: "panel" });
    return;
  }
  run("layout.select", { stack: "panel-body", child: name });
  run("layout.show", { id: "panel" });
}

// What a tab is called: a tab named "tb<digits>" shows its program's name.
export function tabLabel(tab, program) {
  if (/^tb\d+$/.test(tab.name)) return program ? program.name : "Terminal";
  return tab.name;
}

export default class Tabs extends View {
  init(_props, cx) {
    this.cx = cx;
    this.pressed = null;
    // The tab pressed less than 500 ms ago, ended by a one-shot timer: no clock ticks while idle.
    this.recentPress = null;
    this.remembered = null;  // the space the stored panel choice was last applied for
    this.settling = null;    // the timer of the settle after a switch, while it runs
    this.first = true;
  }

  settle() {
    if (this.settling) this.settling.cancel();
    this.settling = this.cx.timer.after(PANEL_SETTLE_MS, () => { this.settling = null; });
  }

  localPanels() {
    try { return JSON.parse(localStorage.getItem("panels") || "{}") || {}; } catch { return {}; }
  }

  // Shows the space's remembered panel on switching to it; else records what shows for it.
  followPanels(space, doc, offered) {
    if (!space) return;
    const stored = this.localPanels();
    const now = shownPanel(doc);
    if (this.first) {
      this.first = false;
      this.remembered = space.id;
      stored[space.id] = now;
      localStorage.setItem("panels", JSON.stringify(stored));
      return;
    }
    if (this.remembered !== space.id) {
      this.remembered = space.id;
      if (Object.prototype.hasOwnProperty.call(stored, space.id)) {
        const want = stored[space.id];
        this.settle();
        if (want && offered.includes(want) && want !== now) togglePanel(doc, want);
        else if (!want && now) run("layout.hide", { id: "panel" });
        return;
      }
    }
    if (this.settling) return;
    if (stored[space.id] !== now) {
      stored[space.id] = now;
      localStorage.setItem("panels", JSON.stringify(stored));
    }
  }

  render(cx) {
    const c = theme();
    const doc = layout();
    const win = window();
    const space = spaces().find((s) => s.active);
    const offeredValue = shared("workspace.panels");
    const offered = Array.isArray(offeredValue) ? offeredValue : ["files", "changes"];
    this.followPanels(space, doc, offered);
    const allPanes = panes();

    const bar = div().size_full().flex().flex_row().items_center().gap_1().px_2()
      .on_scroll_wheel((e) => {
        const dy = e && e.delta ? e.delta.y : 0;
        if (dy >= 1) run("tab.prev");
        else if (dy <= -1) run("tab.next");
      });
    if (win && win.platform === "macos" && win.titlebar === "none" && !win.fullscreen) bar.child(div().w(10));

    for (const tab of space ? space.tabs : []) {
      const own = allPanes.filter((p) => p.tab === tab.id);
      const agent = own.find((p) => p.program && p.program.agent) || own[0];
      const program = agent ? agent.program : null;
      const item = div().id("tab-" + tab.id).flex().flex_row().items_center().gap_1().h(28).px_2().rounded(6)
        .text_sm().cursor_pointer().text_color(tab.active ? c.foreground : c.muted)
        .hover((s) => s.bg(c.hover))
        .on_mouse_down("left", (e) => {
          const doubled = (e && e.click_count >= 2) || (this.recentPress && this.recentPress.tab === tab.id);
          if (this.recentPress) this.recentPress.timer.cancel();
          const press = { tab: tab.id, timer: null };
          press.timer = this.cx.timer.after(500, () => { if (this.recentPress === press) this.recentPress = null; });
          this.recentPress = press;
          this.pressed = tab.id;
          if (doubled) run("tab.rename", { id: tab.id });
        })
        .on_mouse_up("left", () => {
          const from = this.pressed;
          this.pressed = null;
          if (!from) return;
          if (from === tab.id) run("tab.select", { id: tab.id });
          else run("tab.move", { id: from, index: tab.index });
        })
        .on_mouse_down("right", () => openOverlay({ mod: "menu", kind: "popup", width: 200,
          props: { tab: "tab", target: { tab: tab.id, space: space.id } } }));
      if (tab.active) item.bg(c.raised);
      if (program && program.icon) item.child(svg(program.icon).size(14).text_color(c.muted));
      item.child(div().truncate().child(tabLabel(tab, program) + (tab.zoomed ? " Z" : "")));
      if (tab.status === "working") item.child(div().w(6).h(6).rounded(3).bg(c.working));
      else if (tab.status === "blocked") item.child(div().w(6).h(6).rounded(3).bg(c.blocked));
      else if (tab.status === "done") item.child(div().w(6).h(6).rounded(3).bg(c.done));
      if (tab.active)
        item.child(div().id("close-" + tab.id).rounded(4).hover((s) => s.bg(c.hover))
          .on_click(() => run("tab.close", { id: tab.id })).child(svg("mods/tabs/win-close.svg").size(12).text_color(c.muted)));
      bar.child(item);
    }
    bar.child(div().id("new").px_2().h(28).flex().items_center().rounded(6).cursor_pointer().text_color(c.muted)
      .hover((s) => s.bg(c.hover))
      .on_click(() => openOverlay({ mod: "new-menu", kind: "popup", width: 250, height: 512 })).child("+"));
    bar.child(div().flex_1());
    const shown = shownPanel(doc);
    for (const [name, label] of [["files", "Files"], ["changes", "Changes"]]) {
      // A panel that shows keeps its button, so that it can always be closed again.
      if (!offered.includes(name) && shown !== name) continue;
      bar.child(div().id("panel-" + name).px_2().h(26).flex().items_center().rounded(6).cursor_pointer().text_sm()
        .text_color(shown === name ? c.foreground : c.muted).hover((s) => s.bg(c.hover))
        .on_click(() => togglePanel(layout(), name)).child(label));
    }
    if (win && win.buttons) {
      const button = (id, file, command) => div().id(id).p_1().rounded(4).cursor_pointer().hover((s) => s.bg(c.hover))
        .on_click(() => run(command)).child(svg("mods/tabs/" + file).size(14).text_color(c.muted));
      bar.child(button("min", "win-min.svg", "window.minimize"));
      bar.child(button("max", win.maximized ? "win-restore.svg" : "win-max.svg", "window.maximize"));
      bar.child(button("close", "win-close.svg", "window.close"));
    }
    return bar;
  }
}
