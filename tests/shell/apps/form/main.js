// A form to try the retained states by hand: a name field printing its changes, value and
// submits; an email field the "Email" button focuses through its state; Ctrl+S bound in init
// printing "save"; rows made, renamed and released as nested views; the window's size at start.
import { View, div } from "zoda";
import { v_flex, h_flex, Button, Input, InputState } from "dedo-rive";

class Row extends View {
  init(props) {
    this.label = props.label;
  }
  update(props) {
    this.label = props.label;
  }
  render(cx) {
    return div().px(8).py(4).rounded_md().bg("#2a3340").child(this.label);
  }
}

function button(id, label, handler) {
  return Button.new(id).px(12).py(6).rounded_md().bg("#3a6ea5").child(label).on_click(handler);
}

export default class Form extends View {
  init(props, cx) {
    this.name = InputState.new({ placeholder: "Name" });
    this.email = InputState.new({ placeholder: "Email" });
    this.name.on("change", () => console.log(`change ${JSON.stringify(this.name.value())}`));
    this.name.on("submit", (flags) => console.log(`submit ${JSON.stringify(flags)}`));
    cx.bind_keys([{ keystroke: "ctrl-s", action: "save" }]);
    this.rows = [];
    this.made = 0;
    const size = window.viewport_size();
    console.log(`viewport ${size.width}x${size.height}`);
  }
  render(cx) {
    const list = v_flex().gap(4);
    for (const row of this.rows) list.child(row);
    return v_flex()
      .id("form")
      .size_full()
      .p(24)
      .gap(12)
      .bg("#14181d")
      .text_color("#e8ecf0")
      .on_action("save", () => console.log("save"))
      .child(div().child("Name"))
      .child(Input.new(this.name).w(320))
      .child(div().child("Email"))
      .child(Input.new(this.email).w(320))
      .child(
        h_flex()
          .gap(8)
          .child(button("focus-email", "Email", () => this.email.focus()))
          .child(button("add", "Add", (event, cx) => {
            this.rows.push(cx.new(Row, { label: `row ${++this.made}` }));
            cx.notify();
          }))
          .child(button("rename", "Rename", () => {
            if (this.rows.length) this.rows[this.rows.length - 1].set_props({ label: `renamed row ${this.made}` });
          }))
          .child(button("remove", "Remove", (event, cx) => {
            const row = this.rows.pop();
            if (row) console.log(`released ${row.release()}`);
            cx.notify();
          })),
      )
      .child(list);
  }
}
