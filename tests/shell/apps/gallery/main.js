// The kit controls a script names, each printing what it reports: "Count" raises the printed
// counter (by pointer, or Tab to it and Space), the checkbox prints its new state, the link opens
// its address; a star icon in the text colour and the same file as a picture; a spinning star;
// a box that grows over its transition while hovered; a name field that prints what is
// submitted; a Markdown link that prints its address; "Dark" switches the theme.
import { View, div, svg, image } from "zoda";
import { v_flex, h_flex, Button, Checkbox, Link, Input, InputState, TextView, set_theme } from "dedo-rive";

const DARK = {
  background: "#0a0a0a", foreground: "#fafafa", surface: "#0a0a0a", surface_foreground: "#fafafa",
  primary: "#fafafa", primary_foreground: "#171717", secondary: "#262626", secondary_foreground: "#fafafa",
  muted: "#262626", muted_foreground: "#a3a3a3", accent: "#262626", accent_foreground: "#fafafa",
  destructive: "#f87171", destructive_foreground: "#dc2626", border: "#262626", input: "#2f2f2f", ring: "#737373",
};

export default class Gallery extends View {
  init(props, cx) {
    this.count = 0;
    this.checked = false;
    this.hovered = false;
    this.name = InputState.new({ placeholder: "Name" });
    this.name.on("submit", () => console.log(`submit ${JSON.stringify(this.name.value())}`));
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
    const theme = cx.theme();
    const dark = Button.new("dark")
      .px(16)
      .py(8)
      .bg("#444444")
      .on_click((event, cx) => {
        const t = cx.theme();
        set_theme({ appearance: "dark",
                    tokens: { colors: { ...t.colors, ...DARK }, spacing: t.spacing, radius: t.radius } });
        console.log("theme dark");
      })
      .child("Dark");
    const grow = div()
      .w(this.hovered ? 160 : 40)
      .h(20)
      .bg("#2255cc")
      .transition("width", { duration: 200 })
      .on_hover((hovered, cx) => {
        this.hovered = hovered;
        cx.notify();
      });
    const notes = TextView.markdown("notes", "See [the guide](https://example.com/guide) for more.")
      .w(320)
      .on_link_click((url) => console.log(`link ${url}`));
    return v_flex()
      .size_full()
      .p(24)
      .gap(16)
      .bg(theme.is_dark ? theme.background : "#101418")
      .text_color("#e8e8e8")
      .child(h_flex().gap(16).items_center().child(count).child(h_flex().gap(8).items_center().child(check).child("Checked")))
      .child(link)
      .child(h_flex().gap(16).items_center().text_color("#ffcc00").child(svg("icons/star.svg").size(32))
        .child(image("./icons/star.svg").size(32)).child(svg("icons/star.svg").size(32).spin(1000)))
      .child(grow)
      .child(h_flex().gap(16).items_center().child(Input.new(this.name).w(200).h(28).border_1().border_color("#e8e8e8"))
        .child(dark))
      .child(notes);
  }
}
