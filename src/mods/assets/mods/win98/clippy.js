// The assistant, floating at the desktop's edge: a paper clip with a yellow balloon that says
// what is going on (an agent that needs you first), or a tip. A click on the clip shows the next
// tip; "Go there" runs what the balloon offers; "Hide" folds the balloon away.
import { div, image } from "zoda";
import { agents, placement, run } from "mirvo";
import { C, bold, button, picture, px, sound, text } from "./kit.js";

export const TIPS = Object.freeze([
  "It looks like you're running agents. Ctrl+Esc opens the Start menu.",
  "Double-click a folder on the desktop to go to that space.",
  "Ctrl+Shift+Esc shows the windows of this space.",
  "Start > Settings > Large Fonts makes everything twice as big.",
  "Bored while an agent thinks? Minesweeper is on the desktop.",
]);

// What the balloon says: {text, action} for the most urgent agent, else a tip.
export function advice(list, tip) {
  const blocked = list.find((a) => a.status === "blocked");
  if (blocked)
    return { text: "It looks like " + (blocked.program ? blocked.program.name : "an agent") + " in " +
      blocked.space_name + " needs you.", action: { name: "pane.focus", args: { pane: blocked.pane } } };
  const done = list.find((a) => a.status === "done");
  if (done)
    return { text: (done.program ? done.program.name : "An agent") + " finished in " + done.space_name + ".",
      action: { name: "pane.focus", args: { pane: done.pane } } };
  return { text: TIPS[tip % TIPS.length], action: null };
}

export default class Clippy {
  constructor(own) {
    this.own = own;
    this.tip = 0;
    this.hidden = false;
    this.said = "";
  }

  render(cx) {
    const says = advice(agents(), this.tip);
    if (says.text !== this.said) {
      if (says.action) { this.hidden = false; sound("clippy"); }
      this.said = says.text;
    }
    const where = placement();
    const column = div().id("clippy").flex().flex_col().items_start().gap(px(4)).p(px(4)).w(px(196));
    if (!this.hidden) {
      const balloon = div().flex().flex_col().gap(px(6)).w(px(180)).p(px(8)).bg(C.tooltip).text_color(C.text)
        .border(px(1)).border_color(C.dark).rounded(px(6))
        .child(bold("Mirvo Assistant")).child(text(says.text));
      const row = div().flex().flex_row().gap(px(4));
      if (says.action) row.child(button("Go there", { id: "go", onClick: () => run(says.action.name, says.action.args) }));
      row.child(button("Hide", { id: "hide", onClick: (_e, ecx) => { this.hidden = true; if (ecx) ecx.notify(); } }));
      column.child(balloon.child(row));
    }
    column.child(image(picture("img/clippy.svg")).w(px(48)).h(px(64)).id("clip").cursor_pointer()
      .on_click((_e, ecx) => { this.tip += 1; this.hidden = false; if (ecx) ecx.notify(); }));
    if (where && where.dragging) column.opacity(0.8);
    return column;
  }
}
