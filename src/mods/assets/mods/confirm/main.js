// A yes/no dialog (props {title, detail, command: {name, args}}): Enter or "Confirm" closes it
// and runs the command, Esc or "Cancel" only closes it; Tab moves between the two buttons.
import { View, div } from "zoda";
import { closeOverlay, props, run, theme } from "mirvo";

// Dialogs take the keyboard when they open and once more a little later: the window may still
// be taking the focus for itself when the dialog first draws.
const REFOCUS_MS = 600;

export default class Confirm extends View {
  init(_props, cx) {
    this.focus = cx.focus_handle();
    this.cancelFocus = cx.focus_handle();
    this.okFocus = cx.focus_handle();
    this.done = false;
    this.takeKeyboard();
    cx.timer.after(REFOCUS_MS, () => this.takeKeyboard());
  }

  // The keyboard starts on "Confirm"; Tab and Shift-Tab go round the two buttons.
  takeKeyboard() {
    try {
      if (!this.cancelFocus.is_focused()) this.okFocus.focus();
    } catch (_) { /* no window yet: the next try takes it */ }
  }

  finish(confirmed) {
    if (this.done) return;
    this.done = true;
    const own = props() || {};
    if (own.overlay) closeOverlay(String(own.overlay));
    const command = own.command;
    if (confirmed && command && typeof command.name === "string" && command.name)
      run(command.name, command.args && typeof command.args === "object" ? command.args : {});
  }

  render(cx) {
    const c = theme();
    const own = props() || {};
    // Enter and Space press the focused button, which shows a ring.
    const button = (id, label, primary, confirmed, focus) => div().id(id).track_focus(focus).tab_index(0)
      .px_3().py_1().rounded(6).text_sm().cursor_pointer().border_2().border_color(primary ? c.accent : c.raised)
      .bg(primary ? c.accent : c.raised).text_color(primary ? c.accent_foreground : c.foreground)
      .hover((s) => s.bg(primary ? c.accent : c.hover)).focus((s) => s.border_color(c.ring || c.foreground))
      .on_click(() => this.finish(confirmed)).child(label);
    const body = div().id("confirm").track_focus(this.focus).size_full().flex().flex_col().gap_2().p_4()
      .text_color(c.foreground)
      .on_key_down((event) => {
        if (event.keystroke === "enter") this.finish(!this.cancelFocus.is_focused());
        else if (event.keystroke === "escape") this.finish(false);
      })
      .child(div().flex().flex_row().items_center()
        .child(div().flex_1().font_medium().child(own.title ? String(own.title) : "Are you sure?"))
        .child(div().text_xs().text_color(c.muted).child("Esc")));
    if (own.detail) body.child(div().text_sm().text_color(c.muted).child(String(own.detail)));
    body.child(div().flex_1());
    body.child(div().flex().flex_row().justify_end().gap_2()
      .child(button("cancel", "Cancel", false, false, this.cancelFocus))
      .child(button("ok", "Confirm", true, true, this.okFocus)));
    return body;
  }
}
