// Every stateful and semantic control of the kit drawn from a script: a code editor with syntax
// colours, a text area holding a token drawn as a chip, a number input with step buttons, a slider, toggles and
// radios, a one-time code, a progress bar, an avatar, page buttons and a small table. Each change
// is printed, so a person trying it sees what reached the script.
import { View, div } from "zoda";
import {
  v_flex, h_flex, Button, NumberInput, InputState, Slider, SliderTrack, SliderIndicator, SliderThumb, SliderState,
  Toggle, Radio, RadioGroup, ToggleGroup, OtpInput, OtpState, Progress, ProgressTrack, ProgressIndicator, Avatar,
  AvatarFallback, Pagination, Table, TableHeader, TableBody, TableRow, TableHead, TableCell, Editor, EditorState,
  Textarea, TextareaState, pagination_items,
} from "dedo-rive";

const PANEL = "#1f2630";
const ACCENT = "#3a6ea5";

function label(text) {
  return div().w(110).text_color("#9aa6b2").child(text);
}

function row(name, control) {
  return h_flex().gap(12).items_center().child(label(name)).child(control);
}

export default class Controls extends View {
  init() {
    this.code = EditorState.new({ value: "function add(a, b) {\n  return a + b; // sum\n}\n", language: "javascript" });
    this.notes = TextareaState.new({ value: "Ask @ada about it", rows: 2 });
    this.notes.replace_range_with_token({ start: 4, end: 8 }, { id: "ada", text: "@ada", label: "Ada Lovelace" });
    this.code.on("change", () => console.log("code changed"));
    this.amount = InputState.new({ value: "3" });
    this.amount.on("change", () => console.log(`amount ${this.amount.value()}`));
    this.volume = SliderState.new({ min: 0, max: 100, value: 40 });
    this.volume.on("change", (v) => console.log(`volume ${JSON.stringify(v)}`));
    this.pin = OtpState.new(6);
    this.pin.on("change", () => console.log(`pin ${this.pin.value()}`));
    this.bold = false;
    this.size = "m";
    this.page = 2;
  }

  render(cx) {
    const step = (text) => h_flex().w(24).h_full().justify_center().bg(ACCENT).child(text);
    const size = (id, text) => Radio.new(id).px(8).py(2).rounded_md().bg(this.size === id ? ACCENT : PANEL)
      .checked(this.size === id).on_change((v, cx) => { this.size = id; console.log(`size ${id}`); cx.notify(); })
      .child(text);
    const pages = pagination_items(this.page, 5);
    const pageButtons = Pagination.new("pages").accessibility_label("Pages").flex().flex_row().gap(4);
    for (const item of pages) {
      if (item.page === undefined) { pageButtons.child(div().px(4).child("…")); continue; }
      pageButtons.child(Button.new("page-" + item.page).px(8).py(2).rounded_md()
        .bg(item.page === this.page ? ACCENT : PANEL).child(String(item.page))
        .on_click((e, cx) => { this.page = item.page; cx.notify(); }));
    }
    const table = Table.new("people").row_count(3).column_count(2).accessibility_label("People").w(300)
      .child(TableHeader.new("head").child(TableRow.new("h", 1).flex().flex_row().bg(PANEL)
        .child(TableHead.new("h1", 1).w(150).p(4).child("Name"))
        .child(TableHead.new("h2", 2).w(150).p(4).child("Role"))))
      .child(TableBody.new("body")
        .child(TableRow.new("r1", 2).flex().flex_row().hover((s) => s.bg("#2a3340"))
          .on_click(() => console.log("row ada"))
          .child(TableCell.new("c11", 1).w(150).p(4).child("Ada"))
          .child(TableCell.new("c12", 2).w(150).p(4).child("Analyst")))
        .child(TableRow.new("r2", 3).flex().flex_row().hover((s) => s.bg("#2a3340"))
          .on_click(() => console.log("row alan"))
          .child(TableCell.new("c21", 1).w(150).p(4).child("Alan"))
          .child(TableCell.new("c22", 2).w(150).p(4).child("Logician"))));

    return v_flex().size_full().p(16).gap(10).bg("#14181d").text_color("#e8ecf0")
      .child(div().w(520).h(90).bg(PANEL).rounded_md().child(Editor.new(this.code).p(6)))
      .child(row("Notes", div().w(400).bg(PANEL).rounded_md().child(Textarea.new(this.notes).p(6)
        .token((t) => div().px(4).rounded_md().bg("#2f5d8a").child(t.token.label))
        .on_token_click((e) => console.log(`token ${e.token.id}`)))))
      .child(row("Amount", NumberInput.new(this.amount).w(140).h(28).bg(PANEL).rounded_md()
        .decrement_button(step("-")).increment_button(step("+"))))
      .child(row("Volume", Slider.new(this.volume).w(200).h(16).child(SliderTrack.new(this.volume).size_full()
        .child(SliderIndicator.new(this.volume).relative().w(200).h(6).mt(5).rounded_md().bg(PANEL)
          .range_style((r) => r.bg(ACCENT).rounded_md())
          .child(SliderThumb.new(this.volume).w(16).h(16).mt(-5).ml(-8).rounded_full().bg("#e8ecf0"))))))
      .child(row("Format", ToggleGroup.new("format").flex().flex_row().gap(4)
        .child(Toggle.new("bold").px(10).py(2).rounded_md().bg(this.bold ? ACCENT : PANEL).pressed(this.bold)
          .on_change((v, cx) => { this.bold = v; console.log(`bold ${v}`); cx.notify(); }).child("B"))))
      .child(row("Size", RadioGroup.new("size").flex().flex_row().gap(4)
        .child(size("s", "Small")).child(size("m", "Medium")).child(size("l", "Large"))))
      .child(row("Code", OtpInput.new(this.pin).flex().flex_row().gap(6)
        .cell_style((c) => c.w(28).h(32).rounded_md().bg(PANEL).flex().items_center().justify_center())
        .cell_active_style((c) => c.border_2().border_color(ACCENT))
        .caret_style((c) => c.w(2).h(16).bg("#e8ecf0"))))
      .child(row("Progress", v_flex().child(Progress.new("load").value(60).accessibility_label("Loading"))
        .child(ProgressTrack.new().w(200).h(6).rounded_md().bg(PANEL)
          .child(ProgressIndicator.new().w(120).h_full().rounded_md().bg(ACCENT)))))
      .child(row("Avatar", Avatar.new().w(32).h(32).rounded_full().bg(ACCENT)
        .fallback(AvatarFallback.new().size_full().flex().items_center().justify_center().child("AL"))))
      .child(row("Pages", pageButtons))
      .child(table);
  }
}
