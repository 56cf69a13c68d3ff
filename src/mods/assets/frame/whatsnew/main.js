// The what's-new window: the release-note highlights of this launch that were not presented yet,
// as the window hands them over in props().notes. A note counts as presented once it was shown in
// full: the newest at once, the others when the person opens them. Esc closes it.
import { View, div } from "zoda";
import { closeOverlay, presentUpdateNotes, props, run, theme } from "mirvo";
import { cleanNotes, hasMore, releaseNotes } from "./release-notes.js";

export default class WhatsNew extends View {
  init(_props, cx) {
    this.cx = cx;
    const p = props() || {};
    this.overlay = typeof p.overlay === "string" ? p.overlay : null;
    this.notes = cleanNotes(p.notes);
    this.full = new Set();
    this.presented = new Set();
    // A note with nothing more to show is shown in full as it stands.
    this.notes.forEach((note, i) => { if (i === 0 || !hasMore(note)) this.full.add(note.version); });
    this.present();
    // The window takes the keyboard, so that Esc closes it; once more later, as the window may still be
    // taking focus when this opens.
    this.focus = null;
    try { this.focus = cx.focus_handle(); } catch { /* a shell without focus handles */ }
    this.takeKeyboard();
    cx.timer.after(600, () => this.takeKeyboard());
  }

  takeKeyboard() {
    try { if (this.focus) this.focus.focus(); } catch { /* no window to focus in (a check) */ }
  }

  // Records every note shown in full and not recorded yet.
  present() {
    const versions = [...this.full].filter((v) => !this.presented.has(v));
    if (versions.length === 0) return;
    for (const v of versions) this.presented.add(v);
    presentUpdateNotes(versions);
  }

  close() {
    if (this.overlay) closeOverlay(this.overlay);
  }

  render(_cx) {
    const c = theme();
    const title = div().flex().flex_row().items_center().gap_2().px_4().h(44).border_b(1).border_color(c.border)
      .child(div().flex_1().text_base().font_weight(600).text_color(c.foreground).child("What's new"))
      .child(div().id("close").px_2().h(24).flex().items_center().rounded(6).text_color(c.muted).cursor_pointer()
        .hover((s) => s.bg(c.hover)).on_click((_e, ecx) => { this.close(); if (ecx) ecx.stop_propagation(); })
        .child("✕"));
    const body = div().id("notes").flex_1().overflow_y_scroll().p_4();
    if (this.notes.length === 0) body.child(div().text_sm().text_color(c.muted).child("Nothing new to show"));
    else body.child(releaseNotes(this.notes, c, {
      isFull: (v) => this.full.has(v),
      onMore: (v) => { this.full.add(v); this.present(); this.cx.notify(); },
    }));
    const foot = div().flex().flex_row().items_center().justify_end().gap_2().px_4().h(48).border_t(1)
      .border_color(c.border)
      .child(div().id("all").px_3().h(28).flex().items_center().rounded(6).text_sm().text_color(c.muted)
        .cursor_pointer().hover((s) => s.bg(c.hover)).on_click((_e, ecx) => {
          this.close();
          run("app.settings", { section: "updates" });
          if (ecx) ecx.stop_propagation();
        }).child("All release notes"))
      .child(div().id("done").px_3().h(28).flex().items_center().rounded(6).text_sm()
        .bg(c.solid || c.accent).text_color(c.solid_foreground || c.background).cursor_pointer()
        .on_click((_e, ecx) => { this.close(); if (ecx) ecx.stop_propagation(); }).child("Got it"));
    return div().id("whatsnew").size_full().flex().flex_col().bg(c.popover || c.background).text_color(c.foreground)
      .when(this.focus, (e) => e.track_focus(this.focus))
      .on_key_down((event, kcx) => {
        if (!event || event.key !== "escape") return;
        this.close();
        if (kcx) kcx.stop_propagation();
      })
      .child(title).child(body).child(foot);
  }
}
