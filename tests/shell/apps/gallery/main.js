// The kit controls a script names, each printing what it reports: "Count" raises the printed
// counter (by pointer, or Tab to it and Space), the checkbox prints its new state, the link opens
// its address.
import { View } from "zoda";
import { v_flex, h_flex, Button, Checkbox, Link } from "dedo-rive";

export default class Gallery extends View {
  init(props, cx) {
    this.count = 0;
    this.checked = false;
  }
  render(cx) {
    const count = Button.new("count")
      .px(16)
      .py(8)
      .bg("#2255cc")
      .hover((s) => s.bg("#3366ee"))
      .focus((s) => s.border_2().border_color("#ffcc00"))
      .tab_index(0)
      .on_click((event, cx) => {
        this.count += 1;
        console.log(`count ${this.count} ${JSON.stringify(event)}`);
        cx.notify();
      })
      .child(`Count: ${this.count}`);
    const check = Checkbox.new("check")
      .w(20)
      .h(20)
      .border_2()
      .border_color("#e8e8e8")
      .bg(this.checked ? "#22aa44" : "#101418")
      .checked(this.checked)
      .on_change((value, cx) => {
        console.log(`checked ${JSON.stringify(value)}`);
        this.checked = value;
        cx.notify();
      });
    const link = Link.new("docs")
      .text_color("#66aaff")
      .href("https://example.com/docs")
      .on_click(() => console.log("link https://example.com/docs"))
      .child("Read the docs");
    return v_flex()
      .size_full()
      .p(24)
      .gap(16)
      .bg("#101418")
      .text_color("#e8e8e8")
      .child(h_flex().gap(16).items_center().child(count).child(h_flex().gap(8).items_center().child(check).child("Checked")))
      .child(link);
  }
}
