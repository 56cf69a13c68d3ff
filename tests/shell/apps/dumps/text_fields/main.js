// The text kinds: an input, a text area holding a token, a code editor, a one-time code, and
// HTML and Markdown text views, for the checker's description dump.
import { View, div } from "zoda";
import {
  v_flex, Input, InputState, Textarea, TextareaState, Editor, EditorState, OtpInput, OtpState, TextView,
} from "dedo-rive";

export default class TextFields extends View {
  init() {
    this.name = InputState.new({ placeholder: "Name" });
    this.notes = TextareaState.new({ value: "Ask @ada", rows: 2 });
    this.notes.replace_range_with_token({ start: 4, end: 8 }, { id: "ada", text: "@ada", label: "Ada" });
    this.code = EditorState.new({ value: "let a = 1;\n", language: "javascript" });
    this.pin = OtpState.new(4, { masked: true });
  }
  render(cx) {
    return v_flex().size_full().p(8).gap(4)
      .child(Input.new(this.name).w(200).on_action("submit", () => {}))
      .child(Textarea.new(this.notes).w(300).on_token_click(() => {}).on_token_hover(() => {}))
      .child(div().w(300).h(60).child(Editor.new(this.code).p(4)))
      .child(OtpInput.new(this.pin).flex().flex_row().gap(4).cell_style((c) => c.w(20).h(24))
        .cell_active_style((c) => c.border_1()).caret_style((c) => c.w(1).h(12)))
      .child(TextView.html("intro", "<p>Hello <b>there</b></p>").w(300))
      .child(TextView.markdown("notes", "# Notes\n\nSee [the guide](https://example.com/).").w(300)
        .on_link_click(() => {}))
      .child("plain text");
  }
}
