// Lists and disclosures: a virtual list, a uniform list, a list, a scrollbar, tabs, an accordion and a
// collapsible, with one misuse (an accordion trigger that cannot open its item), for the
// checker's description dump.
import { View, div, list, uniform_list } from "zoda";
import {
  v_flex, v_virtual_list, Scrollbar, Tabs, Tab, Accordion, AccordionItem, AccordionHeader, AccordionPanel,
  AccordionTrigger, Collapsible,
} from "dedo-rive";

export default class Lists extends View {
  render(cx) {
    const rows = (range) => {
      const out = [];
      for (let i = range.start; i < range.end; i++) out.push(div().h(20).child("row " + i));
      return out;
    };
    return v_flex().size_full().p(8).gap(4)
      .child(v_virtual_list("rows", 100, 20, (i) => "k" + i, rows).w(200).h(60).on_item_click(() => {}))
      .child(uniform_list("items", 50, (i) => "u" + i, rows).w(200).h(60))
      .child(list("notes", 3, (i) => "n" + i, (i) => div().h(20).child("note " + i)).w(200).h(60))
      .child(Scrollbar.vertical("rows").mode("hover"))
      .child(Tabs.new("tabs").flex().flex_row()
        .child(Tab.new("one").selected(true).on_click(() => {}).child("One"))
        .child(Tab.new("two").child("Two")))
      .child(Accordion.new("faq")
        .child(AccordionItem.new().open(true)
          .header(AccordionHeader.new(AccordionTrigger.new("q1").on_change(() => {}).child("Why?")))
          .panel(AccordionPanel.new().child("Because.")))
        .child(AccordionItem.new().header(AccordionHeader.new(AccordionTrigger.new("q2").child("How?")))))
      .child(Collapsible.new().open(true).child(div().child("Header")).content(div().child("Body")));
  }
}
