// The feedback form: a movable window (its title bar drags it) with a message and an optional
// e-mail address, up to three screenshots (pasted from the clipboard when the paste holds no
// text, also into a field, dropped, or picked; each can be removed again), and the exact body
// that would be sent, shown before sending.
import { View, div, image } from "zoda";
import { Input, InputState, Textarea, TextareaState } from "dedo-rive";
import {
  closeOverlay, feedbackAttachImages, feedbackClearImages, feedbackPasteImage, feedbackPickImages,
  feedbackPreview, props, sendFeedback, theme,
} from "mirvo";

const MAX_IMAGES = 3;
const TOO_MANY = "Up to 3 screenshots.";

// Stops a press from reaching the window behind, which would start dragging it.
function pressed(element) {
  return element.on_mouse_down("left", (_e, cx) => { if (cx) cx.stop_propagation(); });
}

// The kept images after adding `answers` ({path} or {error}), at most three; the last error
// (an image past the third is refused).
export function withAttached(images, answers) {
  const kept = images.slice();
  let error = null;
  for (const answer of answers || []) {
    if (answer && typeof answer.path === "string") {
      if (kept.includes(answer.path)) continue;
      if (kept.length < MAX_IMAGES) kept.push(answer.path);
      else error = TOO_MANY;
    } else if (answer && typeof answer.error === "string") {
      error = answer.error;
    }
  }
  return { images: kept, error };
}

export default class Feedback extends View {
  init(_props, cx) {
    this.cx = cx;
    const given = props() || {};
    this.images = [];
    this.note = null;       // the last answer: an error, or "Sent. Thank you."
    this.sending = false;
    this.showBody = false;
    this.message = typeof given.message === "string" ? given.message : "";
    this.email = "";
    this.messageField = null;
    this.emailField = null;
    try {
      this.messageField = TextareaState.new({ placeholder: "What happened, or what would you like?", rows: 6 });
      if (this.message) this.messageField.set_value(this.message);
      // The field puts Enter's line break in without a change event, and tells of it after.
      this.beforeEdit = this.message;
      const follow = () => {
        const now = this.messageField.value();
        if (now === this.message) return;
        this.beforeEdit = this.message;
        this.message = now;
      };
      this.messageField.on("change", (_e, ecx) => { follow(); if (ecx) ecx.notify(); });
      // Ctrl-Enter sends, without the line break the field took it for.
      this.messageField.on("submit", (e, ecx) => {
        if (!e || !e.secondary || e.shift) {
          follow();
          if (ecx) ecx.notify();
          return;
        }
        const now = this.messageField.value();
        this.message = now === this.message ? this.beforeEdit : this.message;
        this.messageField.set_value(this.message);
        this.send();
      });
      this.emailField = InputState.new({ placeholder: "Your e-mail, if you'd like an answer" });
      this.emailField.on("change", (_e, ecx) => { this.email = this.emailField.value(); if (ecx) ecx.notify(); });
      this.emailField.on("submit", (e) => { if (e && e.secondary) this.send(); });
      // A paste into a field that holds no text (a screenshot on the clipboard) attaches it.
      this.messageField.on("paste_other", () => { this.pasteImage(); });
      this.emailField.on("paste_other", () => { this.pasteImage(); });
    } catch {
      // a shell without text fields: the form shows what the props gave
    }
    try { if (this.messageField) this.messageField.focus(); } catch { /* no window (a check) */ }
  }

  attach(answers) {
    const next = withAttached(this.images, answers);
    this.images = next.images;
    this.note = next.error;
    this.cx.notify();
  }

  // The clipboard's screenshot (or the first image file copied) attached; false when it holds
  // neither. With three kept, nothing more is read.
  pasteImage() {
    if (this.images.length >= MAX_IMAGES) {
      this.note = TOO_MANY;
      this.cx.notify();
      return true;
    }
    const answer = feedbackPasteImage();
    if (!answer) return false;
    this.attach([answer]);
    return true;
  }

  // A paste with no field holding the keyboard (a field takes its own, above).
  paste() {
    if (this.images.length >= MAX_IMAGES) {
      const text = this.cx.read_from_clipboard ? this.cx.read_from_clipboard() : null;
      if (typeof text === "string" && text.length > 0) return false;
    }
    return this.pasteImage();
  }

  // Dropped or picked files, as many as there is room for.
  attachFiles(paths) {
    const room = MAX_IMAGES - this.images.length;
    const given = Array.isArray(paths) ? paths : [];
    const answers = room > 0 ? feedbackAttachImages(given.slice(0, room)) : [];
    this.attach(answers);
    if (given.length > room) {
      this.note = TOO_MANY;
      this.cx.notify();
    }
  }

  remove(path) {
    this.images = this.images.filter((p) => p !== path);
    this.note = null;
    this.cx.notify();
  }

  async pick() {
    this.attach(await feedbackPickImages());
  }

  close() {
    feedbackClearImages();
    const overlay = props() && props().overlay;
    if (overlay) closeOverlay(overlay);
  }

  async send() {
    if (this.sending) return;
    const preview = feedbackPreview(this.message, this.email, this.images.length);
    this.sending = true;
    this.note = null;
    this.cx.notify();
    const failed = await sendFeedback(preview.body, this.images);
    this.sending = false;
    if (failed) {
      this.note = failed;
    } else {
      this.note = "Sent. Thank you.";
      this.images = [];
      feedbackClearImages();
    }
    this.cx.notify();
  }

  key(event) {
    const stroke = event && event.keystroke;
    if (event && event.key === "escape") { this.close(); return true; }
    if (stroke === "ctrl-v" || stroke === "ctrl-shift-v" || stroke === "shift-insert") return this.paste();
    if (stroke === "ctrl-enter") { this.send(); return true; }
    return false;
  }

  render(cx) {
    const c = theme();
    const preview = feedbackPreview(this.message, this.email, this.images.length);
    const root = div().id("feedback").size_full().flex().flex_col().bg(c.background).text_sm().text_color(c.foreground)
      .on_key_down((event, kcx) => { if (this.key(event) && kcx) kcx.stop_propagation(); })
      .on_drop((drop) => { if (drop && Array.isArray(drop.paths)) this.attachFiles(drop.paths); });

    // The title bar: presses on it are left to the window, which drags the form.
    root.child(div().id("title").h(36).flex().flex_row().items_center().px_3().border_b(1).border_color(c.border)
      .child(div().flex_1().font_weight(600).child("Send feedback"))
      .child(pressed(div().id("close").px_2().rounded(4).cursor_pointer().text_color(c.muted)
        .hover((s) => s.bg(c.hover)).on_click(() => this.close()).child("✕"))));

    const body = div().flex_1().flex().flex_col().gap_2().p_3().overflow_y_scroll();
    body.child(pressed(div().id("message").min_h(96).p_2().rounded(6).border(1).border_color(c.border)
      .child(this.messageField ? Textarea.new(this.messageField) : div().child(this.message || " "))));
    body.child(pressed(div().id("email").h(32).flex().items_center().px_2().rounded(6).border(1).border_color(c.border)
      .child(this.emailField ? Input.new(this.emailField) : div().text_color(c.muted).child("Your e-mail, if you'd like an answer"))));

    // Screenshots: the kept ones, and the ways to add more.
    const shots = div().flex().flex_row().items_center().gap_2();
    this.images.forEach((path, i) => shots.child(div().id("shot-" + i).relative().w(64).h(40).rounded(4)
      .overflow_hidden().border(1).border_color(c.border).child(image(path).size_full())
      .child(pressed(div().id("remove-" + i).absolute().top(0).right(0).px_1().rounded(4).cursor_pointer()
        .bg(c.background).text_xs().text_color(c.muted).hover((s) => s.text_color(c.foreground))
        .on_click(() => this.remove(path)).child("✕")))));
    if (this.images.length < MAX_IMAGES)
      shots.child(pressed(div().id("add").px_2().py_1().rounded(4).cursor_pointer().border(1).border_color(c.border)
        .hover((s) => s.bg(c.hover)).on_click(() => { this.pick(); }).child("Add screenshots…")));
    shots.child(div().text_xs().text_color(c.muted)
      .child(this.images.length + " of " + MAX_IMAGES + " · paste or drop an image"));
    body.child(shots);

    // What is sent, exactly as it would go.
    body.child(pressed(div().id("show-body").text_xs().text_color(c.accent).cursor_pointer()
      .on_click(() => { this.showBody = !this.showBody; this.cx.notify(); })
      .child(this.showBody ? "Hide what is sent" : "Show what is sent")));
    if (this.showBody)
      body.child(div().id("body").p_2().rounded(6).bg(c.raised || c.hover).text_xs().font_family("monospace")
        .child(JSON.stringify(preview.body, null, 2)));
    if (this.note) body.child(div().id("note").text_xs()
      .text_color(this.note === "Sent. Thank you." ? c.done : c.blocked).child(this.note));
    root.child(body);

    const footer = div().h(48).flex().flex_row().items_center().justify_end().gap_2().px_3().border_t(1).border_color(c.border);
    footer.child(pressed(div().id("cancel").px_3().py_1().rounded(6).cursor_pointer().hover((s) => s.bg(c.hover))
      .on_click(() => this.close()).child("Cancel")));
    footer.child(pressed(div().id("send").px_3().py_1().rounded(6).cursor_pointer().bg(c.accent).text_color(c.background)
      .when(this.sending, (e) => e.opacity(0.6))
      .on_click(() => { this.send(); }).child(this.sending ? "Sending…" : "Send")));
    root.child(footer);
    return root;
  }
}
