// The kit's anchored surfaces, pickers and lists drawn from a script: a select opened from the
// keyboard, a combobox and a date picker, a popover, a hover card, a popup, a tooltip, an
// accordion, a list of names, a virtual list of 100,000 rows with its scrollbar, and a Markdown
// view whose image is loaded under the manifest's grant (127.0.0.1 only). Each change is printed,
// so a person trying it sees what reached the script. The image is asked of a server on port 8713
// (`python3 -m http.server 8713` in a folder holding a mark.png serves it by hand).
import { View, div } from "zoda";
import {
  v_flex, h_flex, Button, Select, Combobox, DatePicker, Popover, HoverCard, Popup, Accordion, AccordionItem,
  AccordionHeader, AccordionPanel, AccordionTrigger, Scrollbar, TextView, v_virtual_list,
} from "dedo-rive";
import { list } from "zoda";

const PANEL = "#1f2630";
const ACCENT = "#3a6ea5";
const FRUITS = ["apple", "banana", "cherry"];
const NAMES = ["Ada", "Alan", "Barbara", "Claude", "Edsger", "Frances", "Grace", "John", "Ken", "Margaret"];
const IMAGE = "http://127.0.0.1:8713/mark.png";

let shownFrom = -1;

function label(text) {
  return div().w(90).text_color("#9aa6b2").child(text);
}

function row(name, control) {
  return h_flex().gap(10).items_center().child(label(name)).child(control);
}

function box(id, w, h, color, text) {
  return div().id(id).w(w).h(h).bg(color).rounded_md().px(8).flex().items_center().child(text);
}

export default class Surfaces extends View {
  init(props, cx) {
    this.selectFocus = cx.focus_handle();
    this.comboFocus = cx.focus_handle();
    this.dateFocus = cx.focus_handle();
    this.selectOpen = false;
    this.fruit = 0;
    this.highlight = 0;
    this.comboOpen = false;
    this.dateOpen = false;
    this.filled = false;
    this.sectionOpen = false;
  }

  select() {
    const options = v_flex().w(160).bg(PANEL).rounded_md();
    FRUITS.forEach((fruit, i) => options.child(div().h(24).px(8).flex().items_center()
      .bg(i === this.highlight ? ACCENT : PANEL).child(fruit)));
    return v_flex().gap(2)
      .child(Select.new("fruit").track_focus(this.selectFocus).open(this.selectOpen)
        .on_open_change((open, cx) => { this.selectOpen = open; console.log(`select open ${open}`); cx.notify(); })
        .on_confirm((e, cx) => {
          this.fruit = this.highlight;
          this.selectOpen = false;
          console.log(`select confirm ${FRUITS[this.fruit]}`);
          cx.notify();
        })
        .on_dismiss((e, cx) => console.log("select dismiss"))
        .child(box("fruit-trigger", 160, 28, ACCENT, `Fruit: ${FRUITS[this.fruit]}`).track_focus(this.selectFocus)))
      .child(this.selectOpen ? options : div().h(0));
  }

  pickers() {
    return h_flex().gap(8)
      .child(Combobox.new("city").track_focus(this.comboFocus).open(this.comboOpen)
        .on_open_change((open, cx) => { this.comboOpen = open; console.log(`combobox open ${open}`); cx.notify(); })
        .child(box("city-trigger", 120, 28, PANEL, this.comboOpen ? "City ▴" : "City ▾").track_focus(this.comboFocus)))
      .child(DatePicker.new("due", this.dateFocus)
        .on_open_change((open, cx) => { this.dateOpen = open; console.log(`date picker open ${open}`); cx.notify(); })
        .child(box("due-trigger", 120, 28, PANEL, "Due date").track_focus(this.dateFocus)));
  }

  surfaces() {
    const popover = Popover.new("more")
      .trigger(Button.new("more-button").child(box("more-trigger", 120, 28, ACCENT, "Popover")))
      .content(box("more-content", 200, 60, "#2e8b57", "Popover content"))
      .on_open_change((open, cx) => console.log(`popover open ${open}`));
    const card = HoverCard.new("card")
      .trigger(box("card-trigger", 120, 28, PANEL, "Hover card"))
      .content(box("card-content", 200, 40, "#8b5cf6", "Rested on"))
      .on_open_change((open, cx) => console.log(`hover card open ${open}`));
    const popup = Popup.new("menu", Button.new("menu-button")
      .on_click((e, cx) => { this.filled = !this.filled; console.log(`popup ${this.filled}`); cx.notify(); })
      .child(box("menu-trigger", 120, 28, PANEL, "Popup")));
    if (this.filled) popup.content(box("menu-content", 160, 40, "#d97706", "Popup content"));
    return v_flex().gap(10)
      .child(row("Popover", popover))
      .child(row("Hover card", card))
      .child(row("Popup", popup))
      .child(row("Tooltip", box("tip", 120, 28, PANEL, "Rest here").tooltip("A tooltip from the script")));
  }

  accordion() {
    const item = AccordionItem.new().open(this.sectionOpen)
      .header(AccordionHeader.new(AccordionTrigger.new("details").w(200).h(24).px(8).bg(PANEL).rounded_md()
        .child(this.sectionOpen ? "Details ▴" : "Details ▾")
        .on_change((open, cx) => { this.sectionOpen = open; console.log(`accordion ${open}`); cx.notify(); })))
      .panel(AccordionPanel.new().child(box("details-panel", 200, 40, "#0ea5e9", "The details")));
    return Accordion.new("sections").child(item);
  }

  lists() {
    const names = list("names", NAMES.length, (i) => NAMES[i], (i, cx) =>
      div().h(24).px(8).flex().items_center().bg(i % 2 ? PANEL : "#263040").child(NAMES[i]))
      .on_item_click((key, cx) => console.log(`name ${key}`))
      .w(200).h(120);
    const rows = v_virtual_list("rows", 100000, 24, (i) => "row" + i, (range, cx) => {
      // The one-row range is the list measuring its first item; the wider one is what shows.
      if (range.end - range.start > 1 && range.start !== shownFrom) {
        shownFrom = range.start;
        console.log(`rows from ${range.start}`);
      }
      const out = [];
      for (let i = range.start; i < range.end; i++)
        out.push(div().h(24).w_full().px(8).flex().items_center().bg(i % 2 ? "#243447" : "#1b2838").child(`row ${i}`));
      return out;
    }).size_full();
    return v_flex().gap(10)
      .child(names)
      .child(div().relative().w(400).h(300).child(rows).child(Scrollbar.vertical("rows").mode("always")));
  }

  render(cx) {
    const left = v_flex().w(400).gap(12)
      .child(row("Select", this.select()))
      .child(row("Pickers", this.pickers()))
      .child(this.surfaces())
      .child(row("Accordion", this.accordion()))
      .child(TextView.markdown("notes", `**Notes** with an image: ![mark](${IMAGE})`).text_color("#e8ecf0").w(400).h(80));
    return h_flex().size_full().p(16).gap(24).bg("#14181d").text_color("#e8ecf0").items_start()
      .child(left)
      .child(this.lists());
  }
}
