// @ts-check
// Boxes that answer the pointer, the keys and the wheel, printing each payload to the console:
// the red box turns green when clicked and shows a border while hovered; a right press on it
// prints the button with its local position and bounds; both boxes are tab stops (the click
// focuses the red one), so Tab moves to the dark box, which prints the keys typed on it; the list
// scrolls with the wheel and prints the deltas; the progress bar below misuses a key handler,
// which the log names once for each description, however often it is drawn.
import { View, div } from "zoda";
import { v_flex, h_flex, Progress } from "dedo-rive";

export default class Boxes extends View {
  init() {
    this.green = false;
  }
  render() {
    const box = div()
      .id("box")
      .w(160)
      .h(100)
      .bg(this.green ? "#22aa44" : "#cc2222")
      .tab_index(1)
      .hover((s) => s.border_4().border_color("#ffffff"))
      .on_click((event, cx) => {
        console.log(`click ${JSON.stringify(event)}`);
        this.green = !this.green;
        cx.notify();
      })
      .on_mouse_down("right", (event) => console.log(`right ${JSON.stringify(event)}`))
      .child("click me");
    const keys = div()
      .id("keys")
      .w(160)
      .h(100)
      .bg("#333366")
      .tab_index(0)
      .focus((s) => s.border_4().border_color("#ffcc00"))
      .on_key_down((event) => console.log(`key down ${JSON.stringify(event)}`))
      .on_key_up((event) => console.log(`key up ${JSON.stringify(event)}`))
      .child("Tab, then type");
    const rows = v_flex()
      .id("rows")
      .w(220)
      .h(160)
      .bg("#202428")
      .overflow_y_scrollbar()
      .on_scroll_wheel((event) => console.log(`wheel ${JSON.stringify(event.delta_lines)} ${JSON.stringify(event.delta)}`));
    for (let i = 0; i < 40; i++) rows.child(div().h(20).px(8).child(`row ${i}`));
    return v_flex()
      .size_full()
      .p(24)
      .gap(16)
      .bg("#101418")
      .text_color("#e8e8e8")
      .child(h_flex().gap(16).child(box).child(keys).child(rows))
      .child(Progress.new("load").on_key_down(() => {}));
  }
}
