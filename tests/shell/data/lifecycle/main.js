// An application that uses every kind of lifecycle work: an async init, a repeating timer, a
// spawned task awaiting a host module's async function, a sync host call, a handler and a close.
import { View, div } from "zoda";
import { greet, later } from "tools";
import { twice } from "./twice.js";

export default class Lifecycle extends View {
  async init(props, cx) {
    await cx.sleep(10);
    this.greeting = greet("app");
    globalThis.inits = (globalThis.inits || 0) + 1;
  }
  render(cx) {
    if (!this.started) {
      this.started = true;
      cx.timer.every(50, () => {
        globalThis.ticks = (globalThis.ticks || 0) + 1;
      });
      cx.spawn(async () => {
        globalThis.later = await later(twice(2));
      });
    }
    return div()
      .on_click(() => {})
      .child(this.greeting ?? "starting");
  }
  async close(cx) {
    await cx.sleep(5);
    globalThis.closed = true;
  }
}
