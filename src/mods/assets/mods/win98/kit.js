// The period look, drawn in whole device pixels. Every length goes through `px`: a count of
// screen pixels, 1 or 2 per pixel of the look (small or large fonts), divided by the zoom so that
// the window's zoom lands it on whole device pixels again. Bevels are nested one-pixel frames,
// the way the originals were painted.
import { div, image } from "zoda";
import { appHome, openOverlay, playSound, settings, shared } from "mirvo";

export const C = Object.freeze({
  desktop: "#008080",
  face: "#c0c0c0",
  light: "#ffffff",
  bright: "#dfdfdf",
  shadow: "#808080",
  dark: "#000000",
  navy: "#000080",
  title: "#1084d0",
  inactive: "#808080",
  inactiveTo: "#b5b5b5",
  text: "#000000",
  white: "#ffffff",
  tooltip: "#ffffe1",
  gray: "#808080",
});

export const FONT = "Terminus";

// The window resolves pictures against Mirvo's home folder, so the mod's own go by their path there.
export const HERE = "mods/win98/";

export function picture(file) {
  return HERE + file;
}

// "small" or "large": the look's pixel size, shared by every copy.
export function fontsChoice() {
  return shared("win98.fonts") === "large" ? "large" : "small";
}

// The length of one pixel of the look, in layout units.
export function unit() {
  const s = settings();
  const zoom = s && typeof s.zoom === "number" && s.zoom > 0 ? s.zoom : 1;
  return (fontsChoice() === "large" ? 2 : 1) / zoom;
}

export function px(n) {
  return Math.round(n) * unit();
}

// Text in the look's font, at one of its bitmap sizes (12, 14 or 16 screen pixels at 1x).
export function text(value, size = 12) {
  // A bare number would be a multiple of the font size: the line's height goes in pixels.
  return div().font_family(FONT).text_size(px(size)).line_height(/** @type {any} */ (px(size + 2) + "px")).child(String(value));
}

export function bold(value, size = 12) {
  return text(value, size).font_bold();
}

// The raised frame of buttons and windows: white and light grey above and left, grey and black
// below and right.
export function raised(inner, outer = [C.light, C.dark], inside = [C.bright, C.shadow]) {
  return frame(frame(inner, inside[0], inside[1]), outer[0], outer[1]);
}

// The sunken frame of fields, wells and pressed buttons.
export function sunken(inner) {
  return frame(frame(inner, C.dark, C.bright), C.shadow, C.light);
}

// A one-pixel frame: `topLeft` above and left, `bottomRight` below and right.
export function frame(inner, topLeft, bottomRight) {
  const one = px(1);
  return div().flex().flex_col().bg(bottomRight).pr(one).pb(one)
    .child(div().flex().flex_col().flex_1().bg(topLeft).pl(one).pt(one).child(inner));
}

// The raised frame of a window, filling its place: every layer stretches to the edges.
export function raisedWindow(inner) {
  return frame(frame(inner.flex_1(), C.light, C.shadow).flex_1(), C.bright, C.dark).size_full();
}

// Icons are pictures in their own colours (an svg element would draw them in one).
export function icon(name, size = 32) {
  return image(picture("icons/" + name + ".svg")).size(px(size));
}

// A push button: raised, or sunken while `pressed`.
export function button(label, options = {}) {
  const face = div().flex().flex_row().items_center().justify_center().gap(px(4)).bg(C.face)
    .px(px(options.padX === undefined ? 8 : options.padX)).py(px(2)).min_w(px(options.minWidth || 0))
    .text_color(options.disabled ? C.shadow : C.text);
  if (options.icon) face.child(icon(options.icon, options.iconSize || 16));
  if (label) face.child(options.bold ? bold(label) : text(label));
  const outer = options.pressed ? sunken(face) : options.default
    ? frame(raised(face), C.dark, C.dark) : raised(face);
  if (options.id) outer.id(options.id);
  if (!options.disabled && options.onClick) outer.cursor_pointer().on_click(options.onClick);
  return outer;
}

// The blue title bar of a window or dialog, with its buttons at the right.
export function titleBar(title, options = {}) {
  const bar = div().flex().flex_row().items_center().gap(px(3)).h(px(18)).px(px(2))
    .bg(options.active === false ? C.inactive : C.navy).text_color(options.active === false ? C.face : C.white);
  if (options.icon) bar.child(icon(options.icon, 16));
  bar.child(bold(title).flex_1().truncate());
  for (const [name, action] of options.buttons || []) {
    const glyph = raised(div().size(px(12)).bg(C.face).flex().items_center().justify_center()
      .child(image(picture("icons/ctl-" + name + ".svg")).size(px(8))));
    bar.child(glyph.id("ctl-" + name).cursor_pointer()
      .on_mouse_down("left", (_e, cx) => { if (cx) cx.stop_propagation(); })
      .on_click((_e, cx) => { if (cx) cx.stop_propagation(); action(); }));
  }
  return bar;
}

export function separator() {
  return div().flex().flex_col().py(px(3)).px(px(2))
    .child(div().h(px(1)).bg(C.shadow)).child(div().h(px(1)).bg(C.light));
}

// The look's own sounds; quiet when the person turned sounds off.
export function sound(name) {
  const s = /** @type {any} */ (settings());
  if (s && s.sounds && s.sounds.enabled === false) return;
  playSound(appHome() + "/" + HERE + "sounds/" + name + ".mp3");
}

export function two(n) {
  return (n < 10 ? "0" : "") + n;
}

// "3:07 PM".
export function clock(date) {
  const h = date.getHours();
  return (h % 12 === 0 ? 12 : h % 12) + ":" + two(date.getMinutes()) + (h < 12 ? " AM" : " PM");
}

// The dialogs by name, with their sizes in pixels of the look.
export const DIALOGS = Object.freeze({
  about: [360, 250], run: [348, 160], shutdown: [320, 190], taskman: [320, 260], display: [340, 250],
  welcome: [440, 270], boot: [480, 300], mycomputer: [360, 250], network: [360, 250], bin: [360, 250],
  datetime: [330, 250], logoff: [300, 120], message: [320, 120],
});

export function openDialog(name, extra = {}) {
  const [w, h] = DIALOGS[name] || DIALOGS.message;
  return openOverlay({ mod: "win98", kind: "dialog", frame: "none", width: px(w), height: px(h),
    props: Object.assign({ role: "dialog", dialog: name }, extra) });
}

export const GAMES = Object.freeze({ mines: [164, 228], sol: [520, 470] });

// A game opens as a floating window where it was last dropped.
export function openGame(name) {
  const [w, h] = GAMES[name];
  return openOverlay({ mod: "win98", kind: "window", frame: "none", key: "win98-" + name, width: px(w), height: px(h),
    props: { role: name } });
}

export const MENU_WIDTH = 180;
export const MENU_ROW = 22;


// A focus handle that takes the keyboard now and once more after 600 ms (the window may still be
// taking the focus when an overlay first draws); null where this shell offers none.
export function takeKeyboard(cx) {
  let handle = null;
  try {
    handle = cx.focus_handle();
  } catch {
    return null;
  }
  const take = () => { try { handle.focus(); } catch { /* no window yet: the next try takes it */ } };
  cx.timer.after(0, take);
  cx.timer.after(600, take);
  return handle;
}

export function keyboard(element, handle, context, onKey) {
  if (handle) element.track_focus(handle);
  return element.key_context(context).on_key_down(onKey);
}
