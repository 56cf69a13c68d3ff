// @ts-check
// A timer that re-arms at 0 ms for ever, owned by nobody: the headless clock still reaches its end.
import { View, div } from "zoda";

export default class Rearm extends View {
  /** @param {unknown} props @param {import("zoda-deck").AsyncContext} cx */
  init(props, cx) {
    this.ticks = 0;
    cx.timer.every(0, () => { this.ticks++; }, { owner: null });
  }
  render() {
    return div().child("re-arming");
  }
}
