// @ts-check
// A small application for the demo: a title, a row of coloured boxes and a counter a timer moves.
import { View, div } from "zoda";
import { v_flex, h_flex } from "dedo-rive";
import { label } from "./label.js";

export default class Ticker extends View {
  /** @param {unknown} props @param {import("zoda-deck").AsyncContext} cx */
  async init(props, cx) {
    this.count = 0;
    await cx.sleep(0);
    this.ready = true;
  }
  /** @param {import("zoda-deck").Context} cx */
  render(cx) {
    if (!this.timer) {
      this.timer = true;
      cx.spawn((tcx) => {
        tcx.timer.every(250, (c) => {
          this.count++;
          c.notify();
        });
      });
    }
    const boxes = h_flex().gap(8);
    for (let i = 0; i < 5; i++) boxes.child(div().w(40).h(40).bg(i <= this.count % 5 ? "#4a9eff" : "#333844"));
    return v_flex()
      .p(16)
      .gap(12)
      .child(label(this.ready ? "ticker ready" : "ticker starting"))
      .child(boxes)
      .child(label(`ticks: ${this.count}`));
  }
  /** @param {import("zoda-deck").AsyncContext} cx */
  async close(cx) {
    await cx.sleep(20);
  }
}
