// The sidebar's brand row (name, search, the sidebar toggle) and, with props {footer: true}, its
// footer (Settings, Add machine). Below 160 px the sidebar is a rail and only icons show.
import { View, div, image, svg } from "zoda";
import { layout, props, run, setShared, shared, theme, updates, window } from "mirvo";

const RAIL_BELOW = 160;
const DEFAULT_WIDTH = 268;

// The px size of the layout node `id`, or null.
export function nodeWidth(doc, id) {
  const walk = (node) => {
    if (!node || typeof node !== "object") return null;
    if (node.id === id) return node.size && typeof node.size.px === "number" ? node.size.px : null;
    for (const child of node.children || []) {
      const found = walk(child);
      if (found !== null) return found;
    }
    return null;
  };
  return walk(doc);
}

export function sidebarWidth() {
  const width = nodeWidth(layout(), "sidebar");
  return width === null ? DEFAULT_WIDTH : width;
}

// Narrow to a rail, or back to the width it had before.
export function toggleSidebar() {
  const width = sidebarWidth();
  const narrow = width < RAIL_BELOW;
  if (!narrow) setShared("sidebar.width", width);
  setShared("sidebar.collapsed", !narrow);
  const win = window();
  const remembered = shared("sidebar.width");
  const px = narrow ? (typeof remembered === "number" && remembered >= RAIL_BELOW ? remembered : DEFAULT_WIDTH)
    : win && win.platform === "macos" ? 76 : 44;
  run("layout.resize", { id: "sidebar", px });
}

function icon(name, color, size = 14) {
  return svg("mods/workspace-chrome/" + name + ".svg").size(size).text_color(color).flex_shrink_0();
}

function row(c, id, iconName, label, rail, onClick) {
  const item = div().id(id).flex().flex_row().items_center().gap_2().px_2().h(28).rounded(6).cursor_pointer()
    .text_sm().text_color(c.muted).hover((s) => s.bg(c.hover).text_color(c.foreground)).on_click(onClick)
    .child(icon(iconName, c.muted));
  if (!rail) item.child(div().truncate().child(label));
  return item;
}

export default class WorkspaceChrome extends View {
  render(cx) {
    const c = theme();
    const rail = sidebarWidth() < RAIL_BELOW;
    if (props() && props().footer) return this.footer(c, rail);
    const win = window();
    const mac = win && win.platform === "macos";
    const bar = div().size_full().flex().flex_row().items_center().gap_2().px_3();
    if (mac && !win.fullscreen && !rail) bar.child(div().w(76 - 12).flex_shrink_0());
    if (!rail) {
      bar.child(image("frame/welcome/mirvo.png").size(20).flex_shrink_0());
      bar.child(div().font_semibold().text_sm().text_color(c.foreground).child("Mirvo"));
      bar.child(div().flex_1());
      bar.child(div().id("search").p_1().rounded(6).cursor_pointer().hover((s) => s.bg(c.hover))
        .on_click(() => run("mod.open", { name: "picker" })).child(icon("search", c.muted)));
    }
    if (!(mac && rail))
      bar.child(div().id("toggle").p_1().rounded(6).cursor_pointer().hover((s) => s.bg(c.hover))
        .on_click(() => toggleSidebar()).child(icon(rail ? "panel-left" : "sidebar", c.muted)));
    return bar;
  }

  footer(c, rail) {
    const status = updates();
    const ready = status && status.app && status.app.ready;
    const settings = row(c, "settings", "settings", "Settings", rail, () => run("app.settings"));
    if (ready) settings.child(div().w(6).h(6).rounded(3).bg(c.accent));
    return div().size_full().flex().flex_col().justify_center().px_2().gap_1()
      .child(settings)
      .child(row(c, "add-machine", "server", "Add machine", rail, () => run("mod.open", { name: "machine-add" })));
  }
}
