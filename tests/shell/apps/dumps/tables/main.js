// A table with every part: caption, header, body, rows with their one-based indices, a disabled
// row, for the checker's description dump.
import { View } from "zoda";
import { Table, TableCaption, TableHeader, TableBody, TableRow, TableHead, TableCell } from "dedo-rive";

export default class Tables extends View {
  render(cx) {
    return Table.new("people").row_count(3).column_count(2).accessibility_label("People").w(300)
      .child(TableCaption.new("caption").child("People"))
      .child(TableHeader.new("head").child(TableRow.new("h", 1).flex().flex_row()
        .child(TableHead.new("h1", 1).w(150).child("Name"))
        .child(TableHead.new("h2", 2).w(150).child("Role"))))
      .child(TableBody.new("body")
        .child(TableRow.new("r1", 2).flex().flex_row().hover((s) => s.bg("#2a3340")).on_click(() => {})
          .child(TableCell.new("c11", 1).w(150).child("Ada"))
          .child(TableCell.new("c12", 2).w(150).child("Analyst")))
        .child(TableRow.new("r2", 3).flex().flex_row().disabled(true).on_click(() => {})
          .child(TableCell.new("c21", 1).w(150).child("Alan"))
          .child(TableCell.new("c22", 2).w(150).child("Logician"))));
  }
}
