// @ts-check
// One text field at the top left, for the key-to-present benchmark: a click on it focuses it, and
// what is typed shows in it.
import { View } from "zoda";
import { v_flex, Input, InputState } from "dedo-rive";

export default class Typing extends View {
  init() {
    this.field = InputState.new({});
  }
  render() {
    return v_flex().size_full().p(24).bg("#101418").text_color("#e8e8e8").child(Input.new(this.field).w(320));
  }
}
