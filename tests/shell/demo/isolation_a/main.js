// The first of two applications sharing a runtime: it keeps an input, a slider and a focus
// handle, and checks a little later that nobody changed or released them.
import { View, div } from "zoda";
import { InputState, SliderState } from "dedo-rive";

export default class Keeper extends View {
  init(props, cx) {
    this.input = InputState.new({ value: "kept text" });
    this.slider = SliderState.new({ min: 0, max: 10, value: 5 });
    this.focus = cx.focus_handle();
    cx.timer.after(100, () => {
      const intact = this.input.value() === "kept text" && this.slider.value() === 5 && this.focus.is_focused() === false;
      console.log(intact ? "isolation: the first application's states are intact" : "isolation: the first application's states changed");
    });
  }
  render(cx) {
    return div().child("keeper");
  }
}
