// How a notification looks: a dot in its level's colour (or its own 18 px icon), the title and
// the body on one line each. A click runs its action, when it has one, and closes it.
import { View, div, svg } from "zoda";
import { closeOverlay, props, run, theme } from "mirvo";

// The theme colour of a level; anything unknown is the accent.
export function levelColor(level) {
  if (level === "error") return "blocked";
  if (level === "warning") return "working";
  if (level === "success") return "done";
  return "accent";
}

export default class Toast extends View {
  render(cx) {
    const c = theme();
    const own = props() || {};
    const colorName = levelColor(own.level);
    const mark = typeof own.icon === "string" && own.icon
      ? svg(own.icon).size(18).flex_shrink_0()
      : div().id("dot-" + colorName).w(8).h(8).rounded(4).flex_shrink_0().bg(c[colorName] || c.accent);
    const text = div().flex().flex_col().flex_1().min_w(0).gap_1();
    if (own.title) text.child(div().text_sm().font_medium().text_color(c.foreground).truncate().child(String(own.title)));
    if (own.body) text.child(div().text_xs().text_color(c.muted).truncate().child(String(own.body)));
    return div().id("toast").size_full().flex().flex_row().items_center().gap_3().px_4().cursor_pointer()
      .on_click(() => this.clicked(own))
      .child(mark).child(text);
  }

  clicked(own) {
    const action = own.action;
    try {
      if (action && typeof action === "object" && typeof action.name === "string" && action.name)
        run(action.name, action.args && typeof action.args === "object" ? action.args : {});
    } finally {
      if (own.overlay) closeOverlay(String(own.overlay));
    }
  }
}
