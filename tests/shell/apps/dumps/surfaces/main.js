// Surfaces and pickers: a popover, a hover card, a popup menu, a tooltip, a select, a combobox and
// a date picker, with one misuse (a popover without its trigger), for the checker's description
// dump.
import { View, div } from "zoda";
import { v_flex, Button, Popover, HoverCard, Popup, Select, Combobox, DatePicker } from "dedo-rive";

export default class Surfaces extends View {
  init(props, cx) {
    this.focus = cx.focus_handle();
  }
  render(cx) {
    return v_flex().size_full().p(8).gap(4)
      .child(Popover.new("pop").trigger(Button.new("p").child("?")).content(div().child("Hint"))
        .on_open_change(() => {}))
      .child(Popover.new("bare").content(div().child("Nothing opens this")))
      .child(HoverCard.new("card").trigger(div().child("Ada")).content(div().child("Analyst")).open_delay(100))
      .child(Popup.new("menu", Button.new("open").child("Open")).child(div().child("Item")))
      .child(Button.new("tip").tooltip("Save it").child("Save"))
      .child(Select.new("fruit").track_focus(this.focus).on_confirm(() => {}).child(div().child("Apple")))
      .child(Combobox.new("city").track_focus(this.focus).child(div().child("Paris")))
      .child(DatePicker.new("due", this.focus).child(div().w(100).h(20)));
  }
}
