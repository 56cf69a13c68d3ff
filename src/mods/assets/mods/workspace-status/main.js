// The status line: where the active space lives, its branch, how many agents there are and how
// many need the person, and the palette key as it is actually bound.
import { View, div } from "zoda";
import { agents, keys, run, spaces, theme, window } from "mirvo";

// "ctrl-shift-p" written with this platform's modifier names; a binding ending in "--" is "-".
function keyText(binding, platform) {
  const mac = platform === "macos";
  const names = mac
    ? { cmd: "⌘", ctrl: "⌃", shift: "⇧", alt: "⌥", super: "⌘" }
    : { cmd: "Super+", ctrl: "Ctrl+", shift: "Shift+", alt: "Alt+", super: "Super+" };
  const first = binding.split(" ")[0];
  let key = first;
  let mods = [];
  if (first.endsWith("--")) {
    key = "-";
    mods = first.slice(0, -2).split("-").filter((p) => p);
  } else {
    const parts = first.split("-");
    key = parts.pop();
    mods = parts;
  }
  const shown = mods.map((m) => names[m] || m + "+").join("");
  return shown + (key.length === 1 ? key.toUpperCase() : key[0].toUpperCase() + key.slice(1));
}

export function paletteHint(bindings, platform) {
  const bound = bindings.find((b) => b.action === "app.palette" && (b.section === "" || b.section === "global"));
  return bound ? keyText(bound.keys, platform) + "  commands" : "commands";
}

export default class WorkspaceStatus extends View {
  render(cx) {
    const c = theme();
    const space = spaces().find((s) => s.active);
    const list = agents();
    const blocked = list.filter((a) => a.status === "blocked").length;
    const win = window();
    const line = div().size_full().flex().flex_row().items_center().gap_2().px_3().text_xs().text_color(c.muted)
      .child(div().child(space && space.machine ? space.machine : "This computer"));
    if (space && space.branch) line.child(div().child("· " + space.branch));
    line.child(div().child("· " + list.length + (list.length === 1 ? " agent" : " agents")));
    if (blocked > 0) line.child(div().text_color(c.blocked).child("· " + blocked + " needs you"));
    line.child(div().flex_1());
    line.child(div().id("palette").cursor_pointer().hover((s) => s.text_color(c.foreground))
      .on_click(() => run("app.palette")).child(paletteHint(keys(), win ? win.platform : "linux")));
    return line;
  }
}
