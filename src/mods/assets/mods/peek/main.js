// The bar over a peeked terminal (props {terminal, overlay}): its status, program and name, what
// it is doing, its parent for a sub-agent, and the buttons to go to it (or keep it) and to close.
import { View, div, svg } from "zoda";
import { closeOverlay, panes, props, run, terminals, theme } from "mirvo";

export const SPINNER = ["⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"];
const FRAME_MS = 90;
const WORDS = { working: "working", blocked: "needs you", done: "finished", idle: "idle" };

// The mark of a status: the spinner's frame while working, a ring when idle, a dot otherwise,
// and a middle dot without a status.
export function statusMark(status, frame) {
  if (status === "working") return SPINNER[frame % SPINNER.length];
  if (status === "idle") return "○";
  if (status) return "●";
  return "·";
}

export function terminalName(record, address) {
  if (!record) return address;
  if (typeof record.name === "string" && record.name) return record.name;
  if (typeof record.template === "string" && record.template) return record.template;
  const program = record.program;
  if (program && typeof program.name === "string" && program.name) return program.name;
  return address;
}

function statusOf(record) {
  const s = record && record.status;
  if (typeof s === "string") return s || null;
  if (s && typeof s === "object" && typeof s.state === "string") return s.state;
  return null;
}

export default class Peek extends View {
  init(_props, cx) {
    this.frame = 0;
    this.working = false;
    cx.timer.every(FRAME_MS, (tcx) => {
      if (!this.working) return;
      this.frame = (this.frame + 1) % SPINNER.length;
      tcx.notify();
    });
  }

  close() {
    const own = props() || {};
    if (own.overlay) closeOverlay(String(own.overlay));
  }

  render(cx) {
    const c = theme();
    const own = props() || {};
    const address = typeof own.terminal === "string" ? own.terminal : "";
    const list = terminals();
    const record = /** @type {any} */ (list.find((r) => r && r.address === address) || null);
    const status = statusOf(record);
    this.working = status === "working";
    const color = status === "working" ? c.working : status === "blocked" ? c.blocked : status === "done" ? c.done
      : status === "idle" ? c.idle : c.dim;
    const shown = panes().some((p) => p.terminal === address);
    const bar = div().id("peek").size_full().flex().flex_row().items_center().gap_2().px_3().text_sm()
      .text_color(c.foreground)
      .child(div().id("mark").w(14).flex_shrink_0().text_color(color).child(statusMark(status, this.frame)));
    const program = record && record.program;
    if (program && program.icon) bar.child(svg(program.icon).size(14).text_color(c.muted).flex_shrink_0());
    bar.child(div().font_medium().truncate().child(terminalName(record, address)));
    if (status && WORDS[status]) bar.child(div().text_color(color).child(WORDS[status]));
    const parent = record && typeof record.parent === "string" && record.parent ? record.parent : null;
    if (parent) {
      const up = list.find((r) => r && r.address === parent);
      bar.child(div().text_color(c.muted).truncate().child("from " + terminalName(up, parent)));
    }
    bar.child(div().flex_1());
    const button = (id, label, action) => div().id(id).px_2().py_1().rounded(4).cursor_pointer().text_color(c.muted)
      .hover((s) => s.bg(c.hover).text_color(c.foreground))
      .on_click((_e, ecx) => { action(); if (ecx) ecx.stop_propagation(); }).child(label);
    if (shown) bar.child(button("go", "↗ go to", () => { run("pane.focus", { terminal: address }); this.close(); }));
    else bar.child(button("keep", "↗ keep", () => { run("terminal.keep", { terminal: address }); this.close(); }));
    bar.child(button("close", "✕", () => this.close()));
    return bar;
  }
}
