// A one-line text prompt (props {title, value, hint, command: {name, args}}): the field named
// "Name" holds the value, selected; Enter or "Save" closes the dialog and runs the command with
// `name` set to the text, empty or not; Esc or "Cancel" only closes it.
import { View, div } from "zoda";
import { Input, InputState } from "dedo-rive";
import { closeOverlay, props, run, theme } from "mirvo";

// The field takes the keyboard when the dialog opens and once more a little later: the window
// may still be taking the focus for itself when the dialog first draws.
const REFOCUS_MS = 600;

export function titleText(title) {
  const text = title === undefined || title === null ? "" : String(title);
  return text ? text[0].toUpperCase() + text.slice(1) : text;
}

export default class Prompt extends View {
  init(_props, cx) {
    const own = props() || {};
    const value = own.value === undefined || own.value === null ? "" : String(own.value);
    this.done = false;
    this.cancelFocus = cx.focus_handle();
    this.field = InputState.new({ value });
    try { this.field.set_selected_range({ start: 0, end: value.length }); } catch (_) { /* the caret stays at the end */ }
    this.field.on("submit", () => this.finish(true));
    this.takeKeyboard();
    cx.timer.after(REFOCUS_MS, () => this.takeKeyboard());
  }

  takeKeyboard() {
    try { this.field.focus(); } catch (_) { /* no window yet: the next try takes it */ }
  }

  finish(save) {
    if (this.done) return;
    this.done = true;
    const own = props() || {};
    const text = this.field.value();
    if (own.overlay) closeOverlay(String(own.overlay));
    const command = own.command;
    if (!save || !command || typeof command.name !== "string" || !command.name) return;
    const args = command.args && typeof command.args === "object" && !Array.isArray(command.args) ? command.args : {};
    run(command.name, Object.assign({}, args, { name: text === undefined || text === null ? "" : String(text) }));
  }

  render(cx) {
    const c = theme();
    const own = props() || {};
    // Tab goes from the field to the buttons and round; the focused button shows a ring.
    const button = (id, label, primary, save) => {
      const b = div().id(id).tab_index(0).px_3().py_1().rounded(6).text_sm().cursor_pointer().border_2()
        .border_color(primary ? c.accent : c.raised).bg(primary ? c.accent : c.raised)
        .text_color(primary ? c.accent_foreground : c.foreground).hover((s) => s.bg(primary ? c.accent : c.hover))
        .focus((s) => s.border_color(c.ring || c.foreground)).on_click(() => this.finish(save)).child(label);
      return save ? b : b.track_focus(this.cancelFocus);
    };
    const body = div().id("prompt").w_full().flex().flex_col().gap_2().p_4().text_color(c.foreground)
      .on_key_down((event) => {
        if (event.keystroke === "enter") this.finish(!this.cancelFocus.is_focused());
        else if (event.keystroke === "escape") this.finish(false);
      })
      .child(div().flex().flex_row().items_center()
        .child(div().flex_1().font_medium().child(titleText(own.title)))
        .child(div().text_xs().text_color(c.muted).child("Esc")))
      .child(div().text_xs().text_color(c.muted).child("Name"))
      .child(Input.new(this.field).id("name").w_full().px_2().py_1().rounded(6).border_1().border_color(c.input || c.border)
        .bg(c.background).text_sm().focus((s) => s.border_color(c.ring || c.accent)));
    if (own.hint) body.child(div().text_xs().text_color(c.muted).child(String(own.hint)));
    body.child(div().flex().flex_row().justify_end().gap_2().pt_1()
      .child(button("cancel", "Cancel", false, false))
      .child(button("save", "Save", true, true)));
    return body;
  }
}
