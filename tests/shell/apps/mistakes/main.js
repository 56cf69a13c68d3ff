// @ts-check
// Each line marked "mistake" is one the declarations catch before the script runs.
import { View, div } from "zoda-deck";
import { Button } from "dedo-rive";

export default class Mistakes extends View {
  /** @param {import("zoda-deck").Context} cx */
  render(cx) {
    const root = div().w("auto").bg("#00ff00").opacity(0.5).font_family("Sans").font_weight(700);
    root.p("auto"); // mistake: padding takes no "auto"
    root.rounded("50%"); // mistake: a radius is no percentage
    root.rouned(); // mistake: misspelt
    root.role("banner_bar"); // mistake: no such role
    root.anchor("middle"); // mistake: no such anchor
    return root.child(Button.new("ok").on_click((event) => event.click_count > 1 && cx.notify()));
  }
}
