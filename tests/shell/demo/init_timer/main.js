// A timer started in init that asks for a render on every tick: init runs with the view current,
// so the timer belongs to the view and each tick renders it again.
import { View, div } from "zoda";

export default class InitTimer extends View {
  init(props, cx) {
    this.ticks = 0;
    cx.timer.every(100, (tcx) => {
      this.ticks++;
      tcx.notify();
    });
  }
  render(cx) {
    return div().child(`ticks: ${this.ticks}`);
  }
}
