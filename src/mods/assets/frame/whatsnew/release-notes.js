// Release notes as the settings' Updates page and the what's-new window draw them: a version with
// its date, its items (a bold lead and the rest), the fixes under their own heading, and the
// pictures kept for them in the home folder (paths relative to it, where pictures are found).
// Shared by both screens: the same file in each.
import { div, image } from "zoda";

// Items shown before "Show all" when a note is not shown in full.
export const SHORT_ITEMS = 3;
const MAX_PICTURE_HEIGHT = 320;

const text = (v) => (typeof v === "string" ? v : "");

// The notes a reader handed over, each with only what a note can hold: anything else in the list
// is dropped, so a malformed value draws nothing rather than failing the screen.
export function cleanNotes(notes) {
  if (!Array.isArray(notes)) return [];
  const out = [];
  for (const note of notes) {
    if (!note || typeof note !== "object" || typeof note.version !== "string" || note.version === "") continue;
    const items = [];
    for (const item of Array.isArray(note.items) ? note.items : []) {
      if (!item || typeof item !== "object") continue;
      const media = [];
      for (const m of Array.isArray(item.media) ? item.media : []) {
        if (!m || typeof m.path !== "string" || m.path === "") continue;
        media.push({ path: m.path, width: Number(m.width) > 0 ? Number(m.width) : 0,
                     height: Number(m.height) > 0 ? Number(m.height) : 0 });
      }
      items.push({ headline: text(item.headline), detail: text(item.detail), fixed: item.fixed === true, media });
    }
    out.push({ version: note.version, date: text(note.date), items, spotlight: note.spotlight === true });
  }
  return out;
}

// A note's items in the order drawn: what is new first, then what was fixed.
export function sections(note) {
  return { added: note.items.filter((i) => !i.fixed), fixed: note.items.filter((i) => i.fixed) };
}

// Whether a note has more to show than its short form.
export function hasMore(note) {
  return note.items.length > SHORT_ITEMS || note.items.some((i) => i.media.length > 0);
}

// A picture's size within `width`, keeping its shape; unknown sizes take the width at 16:9.
export function pictureSize(media, width) {
  if (!(media.width > 0 && media.height > 0)) return { width, height: Math.round(width * 9 / 16) };
  let w = Math.min(width, media.width);
  let h = Math.round(media.height * w / media.width);
  if (h > MAX_PICTURE_HEIGHT) {
    w = Math.round(w * MAX_PICTURE_HEIGHT / h);
    h = MAX_PICTURE_HEIGHT;
  }
  return { width: w, height: h };
}


function itemView(item, c, full, width) {
  const row = div().flex().flex_col().gap_1().min_w(0);
  const line = div().flex().flex_row().gap_2()
    .child(div().text_color(c.dim).child("•"));
  const body = div().flex_1().min_w(0).flex().flex_col();
  if (item.headline) body.child(div().font_weight(600).text_color(c.foreground).child(item.headline));
  if (item.detail) body.child(div().text_color(item.headline ? c.muted : c.foreground).child(item.detail));
  row.child(line.child(body));
  if (full)
    for (const m of item.media) {
      const size = pictureSize(m, width);
      row.child(image(m.path).w(size.width).h(size.height).rounded(6).ml(16));
    }
  return row;
}

// One note. `full`: every item and picture; otherwise the first SHORT_ITEMS items and, when there is
// more, a "Show all" row that calls `onMore`. `width`: room for pictures.
export function noteView(note, c, options) {
  const o = options || {};
  const full = o.full === true;
  const width = o.width || 520;
  const column = div().id("note-" + note.version).flex().flex_col().gap_2().min_w(0).text_sm();
  const head = div().flex().flex_row().items_baseline().gap_2()
    .child(div().text_base().font_weight(600).text_color(c.foreground).child("Mirvo " + note.version));
  if (note.date) head.child(div().text_xs().text_color(c.dim).child(note.date));
  column.child(head);
  const { added, fixed } = sections(note);
  let room = full ? Infinity : SHORT_ITEMS;
  for (const item of added) {
    if (room-- <= 0) break;
    column.child(itemView(item, c, full, width));
  }
  if (fixed.length > 0 && room > 0) {
    column.child(div().text_xs().font_weight(600).text_color(c.muted).mt_1().child("Fixed"));
    for (const item of fixed) {
      if (room-- <= 0) break;
      column.child(itemView(item, c, full, width));
    }
  }
  if (note.items.length === 0) column.child(div().text_color(c.muted).child("No changes listed"));
  if (!full && hasMore(note) && o.onMore)
    column.child(div().id("more-" + note.version).text_xs().text_color(c.accent).cursor_pointer()
      .hover((s) => s.underline()).on_click((_e, ecx) => { o.onMore(note.version); if (ecx) ecx.notify(); })
      .child("Show all"));
  return column;
}

// Several notes, newest first as given. `isFull(version)` says which are shown in full.
export function releaseNotes(notes, c, options) {
  const o = options || {};
  const isFull = o.isFull || (() => true);
  const column = div().flex().flex_col().gap_4().min_w(0);
  for (const note of notes)
    column.child(noteView(note, c, { full: isFull(note.version), width: o.width, onMore: o.onMore }));
  return column;
}
