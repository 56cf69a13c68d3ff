// The Terminals layout's top bar, on the window's drag area: the space chip that opens the
// picker, the active space's tabs as pills, the palette and new-tab buttons and, where the window
// draws its own title bar, the window buttons. Every control stops its presses so that the
// draggable bar under it does not take them for a window move.
import { View, div, svg } from "zoda";
import { home, keys, openOverlay, panes, run, spaces, theme, window } from "mirvo";

// "ctrl-shift-p" as "Ctrl+Shift+P": the first keystroke of a binding in the names of Linux.
export function linuxKeys(binding) {
  const words = { ctrl: "Ctrl", shift: "Shift", alt: "Alt", super: "Super", secondary: "Ctrl", cmd: "Super" };
  const first = String(binding).split(" ")[0];
  const parts = first.endsWith("--") ? [...first.slice(0, -2).split("-"), "-"] : first.split("-");
  return parts.filter((p) => p).map((p) => words[p] || (p.length === 1 ? p.toUpperCase() : p[0].toUpperCase() + p.slice(1)))
    .join("+");
}

// The bar keeps its own dark look whatever the theme.
export const COLORS = Object.freeze({
  tray: "#1d1f22",
  active: "#34373c",
  edge: "#4a4d53",
  hover: "#ffffff07",
  chip: "#252628",
  text: "#e8e9eb",
  dim: "#8b8f95",
});

// The window resolves pictures against Mirvo's home folder, so the bar's own go by their path there.
const HERE = "mods/terminals-bar/";

const PILL_MAX = 260;
const TILE = 26;
const DOT = 11;
// Room the macOS window buttons need at the bar's start.
const MAC_BUTTONS = 72;

export function shortFolder(folder, homeFolder) {
  if (!folder) return "";
  if (homeFolder && homeFolder !== "/" && (folder === homeFolder || folder.startsWith(homeFolder + "/")))
    return "~" + folder.slice(homeFolder.length);
  return folder;
}

// What a tab is called: a tab nobody named shows its program's name.
export function tabTitle(tab, program) {
  if (tab.named) return tab.name;
  if (/^tb\d+$/.test(tab.name) || /^\d+$/.test(tab.name)) return program ? program.name : "Terminal";
  return tab.name;
}

// Stops the left and right press at the control: the bar under it would start a window move.
function control(element) {
  return element
    .on_mouse_down("left", (_e, cx) => { if (cx) cx.stop_propagation(); })
    .on_mouse_down("right", (_e, cx) => { if (cx) cx.stop_propagation(); });
}

function statusColor(status, c) {
  if (status === "working") return c.working;
  if (status === "blocked") return c.blocked;
  if (status === "done") return c.done;
  return null;
}

export default class TerminalsBar extends View {
  render(cx) {
    const c = theme();
    const win = window();
    const homeFolder = home();
    const space = spaces().find((s) => s.active);
    const allPanes = panes();

    const bar = div().id("terminals-bar").size_full().flex().flex_row().items_center().gap_1().px_2()
      .bg(COLORS.tray).text_color(COLORS.text).text_sm();
    if (win && win.platform === "macos" && win.titlebar === "none" && !win.fullscreen) bar.child(div().w(MAC_BUTTONS));

    bar.child(control(div().id("space-chip").flex().flex_row().items_center().gap_1().h(28).px_2().rounded(8)
      .bg(COLORS.chip).cursor_pointer().hover((s) => s.bg(COLORS.active))
      .on_click(() => run("mod.open", { name: "picker" }))
      .child(svg(HERE + "stack.svg").size(14).text_color(COLORS.dim))
      .child(div().max_w(160).truncate().child(space ? space.name : "No space"))));

    for (const tab of space ? space.tabs : []) {
      const own = allPanes.filter((p) => p.tab === tab.id);
      const lead = own.find((p) => p.program && p.program.agent) || own.find((p) => p.focused) || own[0];
      const program = lead ? lead.program : null;
      const tile = div().relative().flex().items_center().justify_center().size(TILE).rounded(6)
        .bg(/** @type {any} */ (program && program.color ? program.color : COLORS.chip));
      if (program && program.icon)
        tile.child(svg(program.icon).size(16).text_color(program.tint ? "#ffffff" : COLORS.text));
      const dot = statusColor(tab.status, c);
      if (dot)
        tile.child(div().id("dot-" + tab.id).absolute().right(-3).bottom(-3).size(DOT).rounded(DOT / 2).bg(dot)
          .border(2).border_color(COLORS.tray));
      const folder = lead && lead.cwd ? shortFolder(lead.cwd, homeFolder) : "";
      const words = div().flex().flex_col().min_w(0)
        .child(div().truncate().text_color(tab.active ? COLORS.text : COLORS.dim).child(tabTitle(tab, program)));
      if (folder) words.child(div().truncate().text_xs().text_color(COLORS.dim).child(folder));
      const pill = div().id("tab-" + tab.id).flex().flex_row().items_center().gap_2().h(32).max_w(PILL_MAX)
        .pl_1().pr_2().rounded(8).cursor_pointer().border(1)
        .border_color(tab.active ? COLORS.edge : "#00000000")
        .bg(tab.active ? COLORS.active : "#00000000")
        .hover((s) => s.bg(tab.active ? COLORS.active : COLORS.hover))
        .on_mouse_down("left", (_e, ecx) => { if (ecx) ecx.stop_propagation(); })
        .on_click(() => run("tab.select", { id: tab.id }))
        .on_mouse_down("right", (_e, ecx) => {
          if (ecx) ecx.stop_propagation();
          openOverlay({ mod: "menu", kind: "popup", width: 200,
            props: { tab: "tab", target: { tab: tab.id, space: space.id } } });
        })
        .child(tile).child(words);
      bar.child(pill);
    }

    bar.child(div().flex_1());
    const button = (id, file, action) => control(div().id(id).flex().items_center().justify_center().size(28)
      .rounded(6).cursor_pointer().hover((s) => s.bg(COLORS.hover)).on_click(action)
      .child(svg(file).size(14).text_color(COLORS.dim)));
    // The ⌘ glyph names the palette's key on macOS; elsewhere the key is written out.
    const mac = win && win.platform === "macos";
    const bound = mac ? null : keys().find((b) => b.action === "app.palette" && (b.section === "" || b.section === "global"));
    if (bound) bar.child(control(div().id("palette").flex().items_center().px_2().h(28).rounded(6).cursor_pointer()
      .text_xs().text_color(COLORS.dim).hover((s) => s.bg(COLORS.hover)).on_click(() => run("app.palette"))
      .child(linuxKeys(bound.keys))));
    else bar.child(button("palette", HERE + "command.svg", () => run("app.palette")));
    bar.child(button("new", HERE + "plus.svg", () => run("tab.new", space ? { space: space.id } : {})));
    if (win && win.buttons) {
      bar.child(button("min", HERE + "win-min.svg", () => run("window.minimize")));
      bar.child(button("max", HERE + (win.maximized ? "win-restore.svg" : "win-max.svg"), () => run("window.maximize")));
      bar.child(button("close", HERE + "win-close.svg", () => run("window.close")));
    }
    return bar;
  }
}
