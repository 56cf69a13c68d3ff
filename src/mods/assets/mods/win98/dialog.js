// Dialogs (props {dialog, ...}): message boxes, prompts, Run, Shut Down, About, Close Program,
// and the desktop's folder windows. Each takes the keyboard when it opens and again after 600 ms
// (the window may still be taking focus); Esc closes it.
import { div, image } from "zoda";
import { closeOverlay, machines, panes, run, spaces, updates } from "mirvo";
import { setFonts, tabLabel } from "./taskbar.js";
import { C, bold, button, clock, fontsChoice, icon, keyboard, picture, px, raised, raisedWindow, sound, sunken, takeKeyboard, text, titleBar, two } from "./kit.js";

// A window of the look: raised frame, title bar with its buttons, grey body.
export function windowFrame(title, iconName, body, buttons) {
  return raisedWindow(div().flex().flex_col().bg(C.face).p(px(1))
    .child(titleBar(title, { icon: iconName ? iconName + "-sm" : null, buttons }))
    .child(body.flex_1()));
}

const TITLES = Object.freeze({
  about: "About Mirvo 98", run: "Run", shutdown: "Shut Down Mirvo", taskman: "Close Program",
  display: "Display Properties", welcome: "Welcome to Mirvo 98", boot: "Mirvo 98", mycomputer: "My Computer",
  network: "Network Neighborhood", bin: "Recycle Bin", datetime: "Date/Time Properties", logoff: "Log Off Mirvo",
});

const ICONS = Object.freeze({
  about: "computer", run: "run", shutdown: "shutdown", taskman: "taskman", display: "display", welcome: "info",
  boot: "computer", mycomputer: "computer", network: "network", bin: "bin", datetime: "clock", logoff: "logoff",
});

export const SHUT_DOWN_CHOICES = Object.freeze([
  ["shutdown", "Shut down"],
  ["restart", "Restart in the main layout"],
  ["logoff", "Log off"],
]);

const TIPS = Object.freeze([
  "Every window on the desktop is a terminal. Ctrl+Esc opens the Start menu.",
  "Folders on the desktop are your spaces: double-click one to go there.",
  "Ctrl+Shift+Esc lists the windows of this space, to switch to one or end it.",
  "The layout cycles with Ctrl+Shift+L when the nineties are over.",
]);

export function dialogTitle(name) {
  return TITLES[name] || "Mirvo 98";
}

export default class Dialog {
  constructor(own) {
    this.own = own;
    this.name = typeof own.dialog === "string" ? own.dialog : "message";
    this.typed = typeof own.value === "string" ? own.value : "";
    this.choice = 0;
    this.selected = 0;
    this.now = new Date();
  }

  init(cx) {
    this.focus = takeKeyboard(cx);
    if (this.name === "datetime" || this.name === "boot") cx.timer.every(1000, (tcx) => { this.now = new Date(); tcx.notify(); });
    if (this.name === "boot") {
      sound("startup");
      cx.timer.after(4000, () => this.close());
    } else if (this.name === "shutdown" || this.name === "logoff") sound("chord");
    else if (this.name === "bin") sound("recycle");
    else if (this.name === "message") sound(this.own.level === "error" ? "chord" : "ding");
  }

  close() {
    if (this.own.overlay) closeOverlay(this.own.overlay);
  }

  // The dialog's main action, as Enter does it.
  confirm() {
    switch (this.name) {
      case "run": {
        const line = this.typed.trim();
        if (!line) return;
        this.close();
        runLine(line);
        return;
      }
      case "shutdown": {
        const [what] = SHUT_DOWN_CHOICES[this.choice];
        this.close();
        sound("shutdown");
        if (what === "shutdown") run("window.close");
        else if (what === "restart") run("layout.switch", { name: "main" });
        else run("win98.logoff");
        return;
      }
      case "logoff":
        this.close();
        run("layout.switch", { name: "main" });
        return;
      case "taskman": {
        const tab = this.tabs()[this.selected];
        this.close();
        if (tab) run("tab.select", { id: tab.id });
        return;
      }
      case "prompt":
        this.close();
        if (this.own.command && this.own.command.name)
          run(this.own.command.name, Object.assign({}, this.own.command.args || {}, { name: this.typed }));
        return;
      default:
        this.close();
    }
  }

  tabs() {
    const space = spaces().find((s) => s.active);
    return space ? space.tabs : [];
  }

  key(e, cx) {
    const key = e ? e.key : "";
    const typing = this.name === "run" || this.name === "prompt";
    if (key === "escape") this.close();
    else if (key === "enter") this.confirm();
    else if (key === "up" || key === "down") {
      const by = key === "down" ? 1 : -1;
      if (this.name === "shutdown") this.choice = (this.choice + by + SHUT_DOWN_CHOICES.length) % SHUT_DOWN_CHOICES.length;
      else if (this.name === "taskman" && this.tabs().length)
        this.selected = (this.selected + by + this.tabs().length) % this.tabs().length;
    } else if (typing && key === "backspace") this.typed = this.typed.slice(0, -1);
    else if (typing && e.key_char && !/(^|-)(ctrl|alt|cmd|super)-/.test(String(e.keystroke || "")))
      this.typed += e.key_char;
    else return;
    if (cx) { cx.stop_propagation(); cx.notify(); }
  }

  field() {
    return sunken(div().flex().flex_row().items_center().h(px(18)).px(px(2)).bg(C.white).text_color(C.text)
      .child(text(this.typed)).child(div().w(px(1)).h(px(13)).bg(C.text))).flex_1();
  }

  buttons(list) {
    const row = div().flex().flex_row().justify_end().gap(px(6)).pt(px(8));
    list.forEach(([label, action], i) => row.child(button(label, { id: "button-" + label, minWidth: 66, default: i === 0, onClick: action })));
    return row;
  }

  body() {
    const ok = ["OK", () => this.confirm()];
    const cancel = ["Cancel", () => this.close()];
    const content = div().flex().flex_col().p(px(10)).gap(px(6)).text_color(C.text);
    switch (this.name) {
      case "about": {
        const version = updates().app.version;
        return content.child(div().flex().flex_row().gap(px(12))
          .child(icon("computer", 32))
          .child(div().flex().flex_col().gap(px(4))
            .child(bold("Mirvo 98"))
            .child(text("Version " + version))
            .child(text("A terminal for agents, dressed for 1998."))
            .child(text("Fonts: Terminus Font (OFL)."))))
          .child(div().flex_1()).child(this.buttons([ok]));
      }
      case "run":
        return content.child(div().flex().flex_row().gap(px(10)).child(icon("run", 32))
          .child(text("Type the name of a program, and Mirvo will open it in a new window for you.").flex_1()))
          .child(div().flex().flex_row().items_center().gap(px(6)).child(text("Open:")).child(this.field()))
          .child(div().flex_1()).child(this.buttons([ok, cancel]));
      case "prompt":
        return content.child(text(this.own.label || "Name:")).child(this.field()).child(div().flex_1())
          .child(this.buttons([ok, cancel]));
      case "shutdown": {
        const options = div().flex().flex_col().gap(px(4));
        SHUT_DOWN_CHOICES.forEach(([what, label], i) => options.child(div().id("choice-" + what).flex().flex_row()
          .items_center().gap(px(6)).cursor_pointer().on_click((_e, ecx) => { this.choice = i; if (ecx) ecx.notify(); })
          .child(icon(i === this.choice ? "radio-on" : "radio-off", 12)).child(text(label))));
        return content.child(div().flex().flex_row().gap(px(12)).child(icon("shutdown", 32))
          .child(div().flex().flex_col().gap(px(6)).child(text("What do you want Mirvo to do?")).child(options)))
          .child(div().flex_1()).child(this.buttons([ok, cancel]));
      }
      case "logoff":
        return content.child(div().flex().flex_row().gap(px(12)).items_center().child(icon("logoff", 32))
          .child(text("Are you sure you want to log off? The terminals keep running.")))
          .child(div().flex_1()).child(this.buttons([["Yes", () => this.confirm()], ["No", () => this.close()]]));
      case "taskman": {
        const list = div().flex().flex_col().bg(C.white).flex_1();
        const all = panes();
        this.tabs().forEach((tab, i) => list.child(div().id("task-" + tab.id).px(px(2)).cursor_pointer()
          .bg(i === this.selected ? C.navy : C.white).text_color(i === this.selected ? C.white : C.text)
          .on_click((_e, ecx) => { this.selected = i; if (ecx) ecx.notify(); }).child(text(tabLabel(tab, all)))));
        const chosen = () => this.tabs()[this.selected];
        return content.child(sunken(list).flex_1())
          .child(text("Pressing Ctrl+Shift+Esc again does nothing more. End Task closes the window's terminals."))
          .child(this.buttons([["End Task", () => { const t = chosen(); this.close(); if (t) run("tab.close", { id: t.id }); }],
            ["Switch To", () => this.confirm()], cancel]));
      }
      case "display": {
        const large = fontsChoice() === "large";
        const option = (id, label, on, value) => div().id(id).flex().flex_row().items_center().gap(px(6)).cursor_pointer()
          .on_click(() => setFonts(value)).child(icon(on ? "radio-on" : "radio-off", 12)).child(text(label));
        return content.child(sunken(div().h(px(90)).bg(C.desktop).flex().items_center().justify_center()
          .child(icon("display", 32))))
          .child(bold("Font size"))
          .child(option("small-fonts", "Small Fonts (1x)", !large, "small"))
          .child(option("large-fonts", "Large Fonts (2x)", large, "large"))
          .child(div().flex_1()).child(this.buttons([ok]));
      }
      case "welcome": {
        const tip = TIPS[Math.floor(this.now.getTime() / 60000) % TIPS.length];
        return content.child(bold("Welcome to Mirvo 98", 16))
          .child(div().flex().flex_row().gap(px(10)).child(icon("info", 32)).child(text("Did you know...").font_bold()))
          .child(sunken(div().p(px(6)).bg(C.tooltip).child(text(tip))))
          .child(div().flex_1())
          .child(this.buttons([["Close", () => this.close()], ["Tour", () => { this.close(); run("app.welcome"); }]]));
      }
      case "boot":
        return div().flex().flex_col().items_center().justify_center().gap(px(10)).bg(C.dark).text_color(C.white)
          .child(image(picture("img/splash.png")).w(px(320)).h(px(200)))
          .child(text("Starting Mirvo 98..."));
      case "mycomputer": {
        const grid = div().flex().flex_row().flex_wrap().gap(px(12)).p(px(8)).bg(C.white).flex_1();
        grid.child(this.entry("this", "computer", "This computer", () => run("space.new", { machine: "" })));
        for (const m of machines()) if (m.name) grid.child(this.entry("m-" + m.name, "netdrive", m.name, () => run("space.new", { machine: m.name })));
        return content.child(sunken(grid).flex_1()).child(text("Double-click a drive to open a folder there."));
      }
      case "network": {
        const grid = div().flex().flex_row().flex_wrap().gap(px(12)).p(px(8)).bg(C.white).flex_1();
        for (const m of machines()) if (m.name) grid.child(this.entry("m-" + m.name, "computer", m.name, () => run("space.new", { machine: m.name })));
        grid.child(this.entry("add", "network", "Add a machine", () => { this.close(); run("mod.open", { name: "machine-add" }); }));
        return content.child(sunken(grid).flex_1());
      }
      case "bin":
        return content.child(sunken(div().flex_1().bg(C.white).flex().items_center().justify_center()
          .child(text("The Recycle Bin is empty. Closed windows end their terminals.").text_color(C.shadow)))).flex_1()
          .child(this.buttons([ok]));
      case "datetime": {
        const d = this.now;
        const first = new Date(d.getFullYear(), d.getMonth(), 1).getDay();
        const days = new Date(d.getFullYear(), d.getMonth() + 1, 0).getDate();
        const month = div().flex().flex_row().flex_wrap().w(px(7 * 22)).bg(C.white);
        for (const name of ["S", "M", "T", "W", "T", "F", "S"]) month.child(div().w(px(22)).bg(C.shadow).text_color(C.white).child(text(name)));
        for (let i = 0; i < first; ++i) month.child(div().w(px(22)).h(px(16)));
        for (let day = 1; day <= days; ++day)
          month.child(div().w(px(22)).h(px(16)).bg(day === d.getDate() ? C.navy : C.white)
            .text_color(day === d.getDate() ? C.white : C.text).child(text(day)));
        return content.child(div().flex().flex_row().gap(px(12))
          .child(div().flex().flex_col().gap(px(4)).child(text(d.getFullYear() + "-" + two(d.getMonth() + 1))).child(sunken(month)))
          .child(div().flex().flex_col().items_center().gap(px(6)).child(icon("clock", 32))
            .child(sunken(div().px(px(6)).bg(C.white).child(text(clock(d) + ":" + two(d.getSeconds())))))))
          .child(div().flex_1()).child(this.buttons([ok]));
      }
      default:
        return content.child(div().flex().flex_row().gap(px(12)).items_center()
          .child(icon(this.own.level === "error" ? "error" : this.own.level === "warning" ? "warning" : "info", 32))
          .child(text(this.own.text || "")))
          .child(div().flex_1()).child(this.buttons([ok]));
    }
  }

  entry(id, iconName, label, open) {
    return div().id(id).flex().flex_col().items_center().w(px(72)).gap(px(2)).cursor_pointer()
      .on_click((e) => { if (e && e.click_count >= 2) open(); })
      .child(icon(iconName, 32)).child(text(label).truncate());
  }

  render(cx) {
    const title = this.own.title || dialogTitle(this.name);
    const frame = this.name === "boot"
      ? this.body().size_full()
      : windowFrame(title, ICONS[this.name] || null, this.body(), [["help", () => run("app.help")], ["close", () => this.close()]]);
    return keyboard(div().size_full(), this.focus, "Win98Dialog", (e, kcx) => this.key(e, kcx)).child(frame);
  }
}

// What Run does with a line: the desktop's own programs by name, else a new window running it
// (the words as the program's arguments, never through a shell).
export function runTarget(line) {
  const words = line.trim().split(/\s+/).filter((w) => w.length);
  const first = (words[0] || "").toLowerCase().replace(/\.exe$/, "");
  const own = { winmine: "win98.mines", mines: "win98.mines", sol: "win98.sol", control: "app.settings",
    explorer: "win98.mycomputer", winver: "win98.about", taskman: "win98.taskman" };
  if (words.length === 1 && own[first]) return { name: own[first], args: {} };
  if (words.length === 1 && (first === "command" || first === "cmd")) return { name: "tab.new", args: {} };
  return { name: "tab.new", args: { argv: words } };
}

function runLine(line) {
  const target = runTarget(line);
  run(target.name, target.args);
}
