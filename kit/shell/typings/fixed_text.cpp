/*
 * Holds the fixed TypeScript passages that declarations.cpp places between the parts it generates,
 * and the list of element member names. The header, the standard modules and the globals stand at
 * the top level; the other passages are fragments, for which the generator writes the opening
 * `declare module` or interface line and the closing brace. Passages refer to each other through
 * `import(...)` types and to names the generator writes, such as `Role` and `ColorToken`, so a
 * renamed type must be changed in both places. The member list repeats the names in
 * element_members and has to be kept in step with it.
 */
#include "kit/shell/typings/fixed_text.h"

#include <iterator>

namespace rizi_vivuz::typings::fixed {

const std::string_view header =
    R"(// Auto-generated — add `zoda-deck.d.ts` to your .gitignore.
// The built-in modules, as TypeScript declarations, for rizi-vivuz {version}.
//
// This file is rewritten on every run, in every directory whose scripts import a
// built-in module, from the runtime that is about to execute them: a committed
// copy is always stale, so generate it instead (`rizi-vivuz types <dir>`).
//
// Modules:
//   zoda-deck       the framework's own elements plus what the runtime adds:
//                   views, the style surface, the window, storage, scheduling.
//   zoda            compatibility alias of zoda-deck.
//   dedo-rive       the kit's layout functions, components and theme.
//   vave-vav        the performance overlay.
// Every name belongs to exactly one module, except through the alias.
//
// The style methods come from the runtime's own dispatch tables, so a name that
// type-checks here is a name the runtime applies, with the same argument type.
// Put "// @ts-check" at the top of a script to make the editor check it (the
// generated jsconfig.json checks every script of the folder anyway). Under
// the strict settings of jsconfig.json a callback parameter needs a type, e.g.
//   /** @param {import("zoda-deck").ClickEvent} event */
// or leave out the parameters a callback does not use; a view's methods too:
//   /** @param {import("zoda-deck").Context} cx */ render(cx) { ... }
//
// Not expressed here: capability grants (a granted call can still be refused),
// the lifetimes of elements and of `cx` (both belong to one call), and which
// component a given element method suits.
)";

// Comes first inside "zoda-deck". probed_type returns the three length names as text and the style
// methods print them, so renaming one here means changing the probes too. Each type contains the
// next: a number or "12px" fits all three, "50%" fits Length and DefiniteLength, and "auto" fits
// Length alone. The template forms check the spelling of literals, while a variable typed as plain
// `string` is refused. HostValue refers to itself, so arrays and objects may nest to any depth;
// functions and `undefined` are not part of it. Each generated host module block imports it by
// this name.
const std::string_view length_types = R"(  /** A number is logical pixels; a string is a length such as "12px", "1.5rem" or "50%"; or "auto". */
  export type Length = number | `${number}px` | `${number}rem` | `${number}%` | "auto";
  /** A number (pixels) or a length string; never "auto". */
  export type DefiniteLength = number | `${number}px` | `${number}rem` | `${number}%`;
  /** A number (pixels), or a px or rem text; never a percentage. */
  export type AbsoluteLength = number | `${number}px` | `${number}rem`;
  /** The direction of a layout, a scrollbar or a slider. */
  export type Axis = "horizontal" | "vertical";
  /** What crosses between scripts and host modules: plain data. */
  export type HostValue = null | boolean | number | string | HostValue[] | { [key: string]: HostValue };

)";

// Stands in "zoda-deck" before the types it mentions: MouseButton, Element and FocusHandle are
// declared elsewhere in the block, which works because TypeScript resolves names over the whole
// block. An event with a `[field: string]: unknown` line lets a script read further fields, but
// their values must be narrowed before use. In Context the quoted `"new"` is a method called as
// `cx.new(...)`, while the unquoted `new` in ViewClass describes a constructor. AsyncContext adds
// no members, so the two contexts have the same shape and the checker does not notice a Context
// kept past its call.
const std::string_view context_and_events = R"(  /** The held modifier keys; `platform` is the command key. */
  export interface Modifiers {
    shift: boolean;
    control: boolean;
    alt: boolean;
    platform: boolean;
    function: boolean;
  }
  export interface Capslock {
    on: boolean;
  }
  export interface ModifiersChangedEvent {
    modifiers: Modifiers;
    capslock: Capslock;
  }
  export interface ClickEvent {
    click_count: number;
    modifiers: Modifiers;
  }
  export interface KeyEvent {
    /** The key as the framework names it: "s", "escape", "down". */
    key: string;
    /** The chord as a key binding spells it, e.g. "cmd-shift-s". */
    keystroke: string;
    [field: string]: unknown;
  }
  export interface Point {
    x: number;
    y: number;
  }
  export interface Size {
    width: number;
    height: number;
  }
  export interface MouseMoveEvent {
    position: Point;
    local_position: Point | undefined;
    bounds: import("rizi-vivuz").ElementBounds | undefined;
    modifiers: Modifiers;
  }
  export interface MouseButtonEvent {
    button: MouseButton;
    /** 2 for the second press of a double click. */
    click_count: number;
    position: Point;
    local_position: Point | undefined;
    bounds: import("rizi-vivuz").ElementBounds | undefined;
    modifiers: Modifiers;
    [field: string]: unknown;
  }
  export interface ActionEvent {
    action: string;
  }
  export interface KeyBinding {
    keystroke: string;
    action: string;
    context?: string;
  }
  export interface ScrollWheelEvent {
    position: Point;
    /** Pixels scrolled (lines already multiplied by the line height). */
    delta: Point;
    /** Lines scrolled, when the device counts lines. */
    delta_lines: Point | undefined;
    modifiers: Modifiers;
    [field: string]: unknown;
  }

  /** The script's context in one host call; it must not be kept past the call. */
  export interface Context {
    /** Redraws the view; with an entity, redraws that nested view. */
    notify(entity?: Entity): void;
    /** The call scope the runtime is in. */
    phase(): import("rizi-vivuz").ScopePhase;
    stop_propagation(): void;
    propagate(): void;
    theme(): import("dedo-rive").Theme;
    open_url(url: string): void;
    read_from_clipboard(): string | null;
    write_to_clipboard(text: string): void;
    focus_handle(): FocusHandle;
    bind_keys(bindings: KeyBinding[]): void;
    "new"<P = import("rizi-vivuz").Props>(view: ViewClass<P>, props?: P): Entity;
    spawn(body: (cx: AsyncContext) => unknown, options?: import("rizi-vivuz").TaskOptions): Task;
    sleep(milliseconds: number): Promise<void>;
    timer: {
      after(milliseconds: number, handler: (cx: AsyncContext) => void, options?: import("rizi-vivuz").TaskOptions): Timer;
      every(milliseconds: number, handler: (cx: AsyncContext) => void, options?: import("rizi-vivuz").TaskOptions): Timer;
    };
  }
  /** A context that outlives one call: given to `init`, tasks and timers. */
  export interface AsyncContext extends Context {}

  /** What an application's views extend: `render(cx)` returns the view's element. */
  export abstract class View<P = any> {
    constructor(props?: P);
    init?(props: P, cx: AsyncContext): void | Promise<void>;
    abstract render(cx: Context): Element;
  }
  export type ViewClass<P = any> = new (props?: P) => View<P>;
  /** A nested view made by `cx.new(Class, props)`. */
  export interface Entity {
    readonly __entity: true;
    set_props(props: unknown): void;
    release(): void;
  }

)";

// The first part of the body of NativeElement: push_zoda_deck writes the interface line before it,
// the style methods after it and then the brace. Methods returning `this` keep the receiver's
// narrower type, so `resizable_panel().id("a").size(200)` still finds `size`, which only
// ResizablePanel has. A flag such as `checked(checked?: boolean)` may be called without an
// argument. The style callbacks return `unknown`, so an arrow function may give back whatever its
// chain yields. A member added here needs its name in member_names too, or the interfaces of
// registered components inherit it although they do not declare it.
const std::string_view element_members = R"(    child(value: Element | Entity | string | number | boolean): this;
    children(items: Iterable<Element | Entity | string | number | boolean>): this;
    map<R>(transform: (element: this) => R): R;
    when(condition: unknown, branch: (element: this) => Element): this;
    id(id: string | number): this;
    role(role: Role): this;
    href(url: string): this;
    tooltip(text: string): this;
    accessibility_label(text: string): this;
    aria_selected(selected: boolean): this;
    aria_active_descendant(id: string): this;
    aria_level(level: number): this;
    checked(checked?: boolean): this;
    disabled(disabled?: boolean): this;
    selected(selected?: boolean): this;
    pressed(pressed?: boolean): this;
    indeterminate(indeterminate?: boolean): this;
    selectable(selectable?: boolean): this;
    scrollable(scrollable?: boolean): this;
    tab_stop(stop?: boolean): this;
    tab_index(index: number): this;
    key_context(context: string): this;
    keep_mounted(keep?: boolean): this;
    value(value: unknown): this;
    start(start: number): this;
    row_count(count: number): this;
    column_count(count: number): this;
    open(open?: boolean): this;
    default_open(open?: boolean): this;
    open_delay(milliseconds: number): this;
    close_delay(milliseconds: number): this;
    axis(axis: Axis): this;
    mode(mode: "scrolling" | "hover" | "always"): this;
    anchor(anchor: Anchor): this;
    mouse_button(button: MouseButton): this;
    frame_budget(milliseconds: number): this;
    size_range(min: number, max?: number): this;
    scroll_size(width: number, height: number): this;
    track_focus(handle: FocusHandle): this;
    track_scroll(handle: import("dedo-rive").VirtualListScrollHandle): this;
    content_focus_handle(handle: FocusHandle): this;
    overflow_scroll(): this;
    overflow_x_scroll(): this;
    overflow_y_scroll(): this;
    overflow_scrollbar(): this;
    overflow_x_scrollbar(): this;
    overflow_y_scrollbar(): this;
    controls_right(on?: boolean): this;
    overlay_closable(on?: boolean): this;

    on_click(handler: (event: ClickEvent, cx: Context) => void): this;
    on_hover(handler: (hovered: boolean, cx: Context) => void): this;
    on_change(handler: (value: any, cx: Context) => void): this;
    on_open_change(handler: (open: boolean, cx: Context) => void): this;
    on_key_down(handler: (event: KeyEvent, cx: Context) => void): this;
    on_key_up(handler: (event: KeyEvent, cx: Context) => void): this;
    on_modifiers_changed(handler: (event: ModifiersChangedEvent, cx: Context) => void): this;
    on_mouse_down(button: MouseButton, handler: (event: MouseButtonEvent, cx: Context) => void): this;
    on_mouse_up(button: MouseButton, handler: (event: MouseButtonEvent, cx: Context) => void): this;
    on_mouse_down_out(handler: (event: MouseButtonEvent, cx: Context) => void): this;
    on_mouse_move(handler: (event: MouseMoveEvent, cx: Context) => void): this;
    on_scroll_wheel(handler: (event: ScrollWheelEvent, cx: Context) => void): this;
    on_action(action: string, handler: (event: ActionEvent, cx: Context) => void): this;
    on_drop(handler: (drop: { paths: string[] }, cx: Context) => void): this;
    on_size_change(handler: (size: Size, cx: Context) => void): this;
    on_resize(handler: (sizes: number[], cx: Context) => void): this;
    on_step(handler: (direction: "increment" | "decrement", cx: Context) => void): this;
    on_confirm(handler: (event: {}, cx: Context) => void): this;
    on_dismiss(handler: (event: {}, cx: Context) => void): this;
    on_item_click(handler: (key: string, cx: Context) => void): this;
    on_item_secondary_click(handler: (key: string, event: MouseButtonEvent, cx: Context) => void): this;
    on_link_click(handler: (url: string, cx: Context) => void): this;

    hover(declare: (style: NativeElement) => unknown): this;
    active(declare: (style: NativeElement) => unknown): this;
    focus(declare: (style: NativeElement) => unknown): this;
    range_style(declare: (style: NativeElement) => unknown): this;
    cell_style(declare: (style: NativeElement) => unknown): this;
    cell_active_style(declare: (style: NativeElement) => unknown): this;
    caret_style(declare: (style: NativeElement) => unknown): this;

    transition(property: import("rizi-vivuz").MotionProperty, policy?: import("rizi-vivuz").TransitionPolicy): this;
    spring(property: import("rizi-vivuz").MotionProperty, policy?: import("rizi-vivuz").SpringPolicy): this;
    loop(property: import("rizi-vivuz").MotionProperty, policy: import("rizi-vivuz").LoopPolicy): this;
    spin(period: number): this;
    frames(interval: number, ...frames: Element[]): this;

    content(part: Element | null | undefined): this;
    trigger(part: Element | null | undefined): this;
    input(part: Element | null | undefined): this;
    header(part: Element | null | undefined): this;
    footer(part: Element | null | undefined): this;
    panel(part: Element | null | undefined): this;
    image(part: Element | null | undefined): this;
    fallback(part: Element | null | undefined): this;
    decrement_button(part: Element | null | undefined): this;
    increment_button(part: Element | null | undefined): this;

    /** An inline token renderer of an input: the token's element from its data. */
    token(render: (token: import("dedo-rive").InlineTokenContext, cx: Context) => Element): this;
    on_token_click(handler: (event: import("dedo-rive").InlineTokenClickEvent, cx: Context) => void): this;
    on_token_hover(handler: (event: import("dedo-rive").InlineTokenHoverEvent, cx: Context) => void): this;
)";

// Follows the closed NativeElement interface, so these are declarations of "zoda-deck" itself.
// PathBuilder and Background each appear as an interface and as a constant; TypeScript keeps types
// and values apart, so one name serves both the object and its factory.
// `PathBuilder.stroke(2).move_to(0, 0).line_to(10, 0).build()` is thus typed as a Path. Required
// fields such as `__path` and `__stop` keep an ordinary object literal from passing as one of
// these values. `list` draws one element for one index, while `uniform_list` gets a range and
// returns an array. Task extends PromiseLike, so it can be awaited; Timer cannot usefully be, as
// it has only `cancel`.
const std::string_view element_factories = R"(  export function div(): NativeElement;
  export function svg(path: string): NativeElement;
  export function image(source: string): NativeElement;
  export interface ItemRange {
    start: number;
    end: number;
  }
  /** `count` items, each drawn by `render` with its index while on screen; `getKey` names each one stably. */
  export function list(id: string, count: number, getKey: (index: number) => string,
                       render: (index: number, cx: Context) => Element): NativeElement;
  /** `count` items of one height, drawn a visible range at a time. */
  export function uniform_list(id: string, count: number, getKey: (index: number) => string,
                               render: (range: ItemRange, cx: Context) => Element[]): NativeElement;
  /** A finished path, for `window.paint_path`. */
  export interface Path {
    readonly __path: unknown;
  }
  export interface PathBuilder {
    move_to(x: number, y: number): PathBuilder;
    line_to(x: number, y: number): PathBuilder;
    curve_to(x: number, y: number, cx: number, cy: number): PathBuilder;
    cubic_bezier_to(x: number, y: number, c1x: number, c1y: number, c2x: number, c2y: number): PathBuilder;
    arc_to(rx: number, ry: number, rotation: number, large: boolean, sweep: boolean, x: number, y: number): PathBuilder;
    close(): PathBuilder;
    dash_array(...lengths: number[]): PathBuilder;
    build(): Path;
  }
  export const PathBuilder: {
    fill(): PathBuilder;
    stroke(width: number): PathBuilder;
  };
  export interface BackgroundStop {
    readonly __stop: unknown;
  }
  export interface Background {
    readonly __background: unknown;
    opacity(factor: number): Background;
    color_space(space: "srgb" | "oklab"): Background;
  }
  export const Background: {
    solid(color: Color): Background;
    stop(color: Color, percentage: number): BackgroundStop;
    linear_gradient(angle: number, from: BackgroundStop, to: BackgroundStop): Background;
    pattern_slash(color: Color, width: number, interval: number): Background;
    checkerboard(color: Color, size: number): Background;
  };
  export interface FocusHandle {
    readonly __handle: number;
    [member: string]: unknown;
  }

  /** The window the running host call belongs to. */
  export interface Window {
    open_dialog(build: (cx: Context) => Element, options?: import("rizi-vivuz").DialogOptions | null): void;
    close_dialog(): void;
    close_all_dialogs(): void;
    has_active_dialog(): boolean;
    open_sheet(build: (cx: Context) => Element): void;
    open_sheet_at(placement: import("dedo-rive").Placement, build: (cx: Context) => Element): void;
    close_sheet(): void;
    has_active_sheet(): boolean;
    push_toast(options: import("rizi-vivuz").ToastOptions): string;
    remove_toast(id: string): void;
    clear_toasts(): void;
    readonly localStorage: Storage;
    readonly sessionStorage: Storage;
    paint_path(path: Path, background: Background | Color): void;
    rem_size(): number;
    line_height(): number;
    viewport_size(): Size;
    bounds(): import("rizi-vivuz").ElementBounds;
    mouse_position(): Point;
    appearance(): string;
    is_window_active(): boolean;
    is_fullscreen(): boolean;
    is_maximized(): boolean;
    dispatch_action(action: string): void;
    set_rem_size(size: number): void;
    refresh(): void;
    focus_next(): void;
    focus_prev(): void;
    activate_window(): void;
    minimize_window(): void;
    zoom_window(): void;
    toggle_fullscreen(): void;
  }
  /** The application's stored texts (a granted storage capability). */
  export interface Storage {
    readonly length: number;
    key(index: number): string | null;
    getItem(key: string): string | null;
    setItem(key: string, value: string): void;
    removeItem(key: string): void;
    clear(): void;
    flush(): void;
  }
  /** A task from `cx.spawn`; awaiting it gives the body's result. */
  export interface Task extends PromiseLike<unknown> {
    cancel(): void;
    [member: string]: unknown;
  }
  export interface Timer {
    cancel(): void;
    [member: string]: unknown;
  }
)";

// Written twice, into "dedo-rive" and into "rari-dodorivod". It must therefore name no type from
// outside itself, or both modules would need a matching import. The two copies are separate
// declarations with equal members, so TypeScript accepts a value of one where the other is
// expected. The element members take the token types from the "dedo-rive" copy. As a range
// excludes its end, start 1 and end 3 in "hello" cover "el"; a character outside the basic plane
// takes two positions. A token's `data` is `unknown` when read from InputContent, but `any` in a
// renderer's context, where it can be used without narrowing.
const std::string_view input_types = R"(  /** A half-open UTF-16 range of an input's text. */
  export interface InputRange {
    start: number;
    end: number;
  }
  export interface InlineToken {
    range: InputRange;
    data: unknown;
  }
  export interface InlineTokenSpan {
    range: InputRange;
    [field: string]: unknown;
  }
  /** A text field's value with its inline tokens. */
  export interface InputContent {
    text: string;
    tokens: InlineToken[];
  }
  export interface InlineTokenContext {
    data: any;
    [field: string]: unknown;
  }
  export interface InlineTokenClickEvent {
    [field: string]: unknown;
  }
  export interface InlineTokenHoverEvent {
    [field: string]: unknown;
  }
)";

// Relies on what builtin_declarations writes before it in "dedo-rive": the import of Color,
// Context, Element, NativeElement, FocusHandle and HostValue, the ColorToken union and the input
// types. Using a further "zoda-deck" type means extending that import. ComponentType spreads its
// tuple into the arguments of `new`: the default gives `Button.new("save")`, and TableRow's gives
// `TableRow.new("r1", 1)`. ColorTokens has one required entry per ColorToken, so a name added to
// color_tokens becomes required in each theme passed to `set_theme`. Typography is the exception:
// `{ sm: { size: 13 } }` is a complete override, because its steps and their fields are optional.
const std::string_view base_module = R"(  /** Where a sheet, popover or menu opens, relative to its anchor. */
  export type Placement = "top" | "bottom" | "left" | "right";
  /** A kit component's factory: `Name.new(...)`. */
  export interface ComponentType<A extends unknown[] = [string]> {
    "new"(...args: A): NativeElement;
  }
  /** A component part without arguments of its own. */
  export interface PartType {
    "new"(): NativeElement;
  }

  export function h_flex(): NativeElement;
  export function v_flex(): NativeElement;
  export const Button: ComponentType;
  export const Link: ComponentType;
  export const Checkbox: ComponentType;
  export const Switch: ComponentType;
  export const Tabs: ComponentType;
  export const Tab: ComponentType;
  export const Progress: ComponentType;
  export const ProgressTrack: PartType;
  export const ProgressIndicator: PartType;
  export const Avatar: PartType;
  export const AvatarImage: ComponentType;
  export const AvatarFallback: PartType;
  export const Pagination: ComponentType;
  /** The page numbers and gaps a pagination shows. */
  export function pagination_items(current: number, total: number, visible_pages?: number): Array<number | null>;
  export interface CalendarStateHandle {
    readonly __handle: number;
    on(event: "change", handler: (date: any, cx: Context) => void): void;
    [member: string]: unknown;
  }
  export const CalendarState: { "new"(): CalendarStateHandle };
  export const Accordion: ComponentType;
  export const AccordionItem: PartType;
  export const AccordionHeader: ComponentType<[trigger: NativeElement]>;
  export const AccordionPanel: PartType;
  export const AccordionTrigger: ComponentType;
  export const Radio: ComponentType;
  export const Toggle: ComponentType;
  export const RadioGroup: ComponentType;
  export const ToggleGroup: ComponentType;
  export const Table: ComponentType;
  export const TableHeader: ComponentType;
  export const TableBody: ComponentType;
  /** `index` is one-based. */
  export const TableRow: ComponentType<[id: string, index: number]>;
  export const TableHead: ComponentType<[id: string, index: number]>;
  export const TableCell: ComponentType<[id: string, index: number]>;
  export const TableCaption: ComponentType;
  export function h_resizable(id: string): NativeElement;
  export function v_resizable(id: string): NativeElement;
  export interface ResizablePanel extends NativeElement {
    size(pixels: number): this;
    visible(visible: boolean): this;
  }
  export function resizable_panel(): ResizablePanel;
  export const Collapsible: PartType;
  export const Popover: ComponentType;
  export const HoverCard: ComponentType;
  export const Popup: ComponentType<[id: string, trigger: NativeElement]>;
  export const Select: ComponentType;
  export const Combobox: ComponentType;
  export const DatePicker: ComponentType<[id: string, focus_handle: FocusHandle]>;
  export const Scrollbar: {
    "new"(id: string): NativeElement;
    horizontal(id: string): NativeElement;
    vertical(id: string): NativeElement;
  };
  export interface VirtualListScrollHandle {
    readonly __handle: number;
    [member: string]: unknown;
  }
  export const VirtualListScrollHandle: { "new"(): VirtualListScrollHandle };
  export function v_virtual_list(id: string, ...args: any[]): NativeElement;
  export function h_virtual_list(id: string, ...args: any[]): NativeElement;

  export interface TextStateOptions {
    placeholder?: string;
    value?: string | InputContent;
  }
  export interface InputEvent {
    secondary?: boolean;
    shift?: boolean;
  }
  export interface InputStateHandle {
    readonly __handle: number;
    on(event: "change" | "submit" | "focus" | "blur" | "paste_other", handler: (event: InputEvent, cx: Context) => void): void;
    [member: string]: any;
  }
  export const InputState: { "new"(options?: TextStateOptions): InputStateHandle };
  export const Input: { "new"(state: InputStateHandle): NativeElement };
  export const NumberInput: { "new"(state: InputStateHandle): NativeElement };
  export const TextareaState: { "new"(options?: TextStateOptions & { rows?: number }): InputStateHandle };
  export const Textarea: { "new"(state: InputStateHandle): NativeElement };
  export const EditorState: { "new"(options?: { [option: string]: HostValue }): InputStateHandle };
  export const Editor: { "new"(state: InputStateHandle): NativeElement };
  export const TextView: {
    html(id: string, text: string): NativeElement;
    markdown(id: string, text: string): NativeElement;
  };
  export type SliderValue = number | [number, number];
  export interface SliderOptions {
    min?: number;
    max?: number;
    step?: number;
    scale?: "linear" | "logarithmic";
    value?: SliderValue;
  }
  export interface SliderStateHandle {
    readonly __handle: number;
    on(event: "change" | "release", handler: (value: SliderValue, cx: Context) => void): void;
    [member: string]: any;
  }
  export const SliderState: { "new"(options?: SliderOptions): SliderStateHandle };
  export const Slider: { "new"(state: SliderStateHandle): NativeElement };
  export const SliderTrack: { "new"(state: SliderStateHandle): NativeElement };
  export const SliderIndicator: { "new"(state: SliderStateHandle): NativeElement };
  export const SliderThumb: { "new"(state: SliderStateHandle): NativeElement };
  export interface OtpStateHandle {
    readonly __handle: number;
    on(event: "change" | "complete" | "focus" | "blur", handler: (event: {}, cx: Context) => void): void;
    [member: string]: any;
  }
  export const OtpState: { "new"(length: number, options?: { value?: string; masked?: boolean }): OtpStateHandle };
  export const OtpInput: { "new"(state: OtpStateHandle): NativeElement };

  export interface DockArea {
    readonly __handle: number;
    on(event: "layout_changed", handler: (cx: Context) => void): void;
    [member: string]: any;
  }
  export const DockArea: { "new"(id: string, options?: { version?: number }): DockArea };
  export function dock_area(area: DockArea): NativeElement;
  export function dock_content(): NativeElement;

  export type ColorTokens = { [token in ColorToken]: Color };
  export interface SpacingTokens { xxs: number; xs: number; sm: number; md: number; lg: number; xl: number; xxl: number }
  export interface RadiusTokens { none: number; sm: number; md: number; lg: number; xl: number; full: number }
  /** Sizes and line heights in pixels; weights from 1 to 1000. */
  export interface TextStyleToken { size: number; line_height: number; weight: number }
  export interface TypographyTokens {
    sans: string;
    mono: string;
    xs: TextStyleToken;
    sm: TextStyleToken;
    md: TextStyleToken;
    lg: TextStyleToken;
    xl: TextStyleToken;
    mono_md: TextStyleToken;
  }
  /** What a theme changes of the type scale; everything left out keeps its value. */
  export type TypographyOverride = {
    sans?: string;
    mono?: string;
  } & { [step in "xs" | "sm" | "md" | "lg" | "xl" | "mono_md"]?: Partial<TextStyleToken> };
  export type ThemeAppearance = "light" | "dark";
  /** Every colour, spacing and radius token of a theme; the type scale only where it changes. */
  export interface SemanticThemeTokens {
    colors: ColorTokens;
    spacing: SpacingTokens;
    radius: RadiusTokens;
    typography?: TypographyOverride;
  }
  export interface ScriptTheme {
    appearance: ThemeAppearance;
    tokens: SemanticThemeTokens;
  }
  /** The theme as `cx.theme()` reads it: its colours also at the top, by name. */
  export type Theme = Readonly<ColorTokens> & {
    readonly colors: Readonly<ColorTokens>;
    readonly spacing: Readonly<SpacingTokens>;
    readonly radius: Readonly<RadiusTokens>;
    readonly typography: TypographyTokens;
    readonly appearance: ThemeAppearance;
    readonly is_dark: boolean;
  };
  /** Replaces the application's theme whole, from an event handler or a task: an appearance with
   * every token, or a theme as `cx.theme()` reads it (its copy or a changed copy; the colours are
   * read from `colors`). A refused theme throws a TypeError and changes nothing. */
  export function set_theme(theme: ScriptTheme | Theme): void;
)";

// Goes into "rizi-vivuz" after LengthString and ScopePhase, and uses no type of another module, so
// that block needs no import. Context, Window and the element members reach these names through
// `import("rizi-vivuz")`, so a renamed type has to be changed there too. The option types with an
// index signature accept any key, which means a misspelled option is not reported; in
// TransitionPolicy, LoopPolicy and SpringPolicy a literal with an unlisted key is an error.
// LoopPolicy requires `from` and `to`, as in `{ from: 0, to: 1 }`, and `loop` requires the policy,
// while `transition` and `spring` can be called without one.
const std::string_view shell_module = R"(  export type PathCoordinate = number;
  /** What a view receives in `init(props, cx)`. */
  export type Props = { [key: string]: unknown } | undefined;
  export interface ElementBounds {
    x: number;
    y: number;
    width: number;
    height: number;
  }
  export interface DialogOptions {
    [option: string]: unknown;
  }
  export interface ToastOptions {
    [option: string]: unknown;
  }
  export interface TaskOptions {
    [option: string]: unknown;
  }
  export type MotionProperty = string;
  export type MotionEasing = string;
  export interface TransitionPolicy {
    duration?: number;
    delay?: number;
    curve?: MotionEasing;
  }
  export interface LoopPolicy {
    from: number;
    to: number;
    period?: number;
    curve?: MotionEasing;
  }
  export interface SpringPolicy {
    response?: number;
    damping?: number;
    epsilon?: number;
  }
)";

// Brings its own import of NativeElement, because the generator writes nothing but the `declare
// module` line before it and the brace after it. The import belongs inside the block: at the top
// level it would turn the whole generated file into a module. The display can be had in two ways:
// `fps_monitor()` returns an element for a script to place in its own tree, while the show and
// hide functions return nothing and `fps_monitor_visible()` reports the state. FpsMonitorOptions
// accepts any key with a value of any type, so the checker does not catch a misspelled option.
const std::string_view fps_module = R"(  import type { NativeElement } from "zoda-deck";
  /** The frame-rate display as an element. */
  export function fps_monitor(): NativeElement;
  export interface FpsMonitorOptions {
    [option: string]: unknown;
  }
  export function show_fps_monitor(options?: FpsMonitorOptions): void;
  export function hide_fps_monitor(): void;
  export function fps_monitor_visible(): boolean;
)";

// Complete top-level text that ends the built-in part, just before the host modules. The modules
// are typed as `any`, so an import resolves but the members used from it are not checked. The form
// of the import is checked: "buffer" and "url" have named exports, as in `import { Buffer } from
// "buffer"`, and the others a default one, as in `import path from "path"`; `import { join } from
// "path"` is a type error. The `declare var` and `declare function` lines at the end are global
// only while the generated file has no import or export at its top level.
const std::string_view standard_modules = R"(declare module "buffer" {
  export const Buffer: any;
}
declare module "path" {
  const path: any;
  export default path;
}
declare module "url" {
  export const URL: any;
  export const URLSearchParams: any;
}
declare module "crypto" {
  const crypto: any;
  export default crypto;
}
declare module "zlib" {
  const zlib: any;
  export default zlib;
}
declare module "console" {
  const console: any;
  export default console;
}
declare module "process" {
  const process: any;
  export default process;
}
declare module "os" {
  const os: any;
  export default os;
}
declare module "fs/promises" {
  const fs: any;
  export default fs;
}
declare module "net" {
  const net: any;
  export default net;
}
declare module "websocket" {
  const websocket: any;
  export default websocket;
}

declare var console: {
  log(...values: unknown[]): void;
  info(...values: unknown[]): void;
  warn(...values: unknown[]): void;
  error(...values: unknown[]): void;
  debug(...values: unknown[]): void;
};
declare function fetch(url: string, options?: { [option: string]: unknown }): Promise<any>;
declare var process: any;
)";

// Appended after the host modules by both functions that assemble the whole text. The literal
// starts with a line break, which leaves a blank line after the block before it. The types are
// reached with `import(...)` inside the declarations, because an import statement here would make
// the file a module and these names would no longer be visible to every script. `localStorage` and
// `sessionStorage` have the same Storage type as the properties of Window, so
// `window.localStorage` and the bare name offer the same members, among them `flush`, which the
// browser's type of that name lacks.
const std::string_view globals = R"(
/** The window of the running host call; reading it outside one throws. */
declare var window: import("zoda-deck").Window;
declare var localStorage: import("zoda-deck").Storage;
declare var sessionStorage: import("zoda-deck").Storage;
)";

namespace {

// The method names of element_members, in the same order so that the two can be compared side by
// side. push_registered joins them with the style names and writes a `never` version of each one a
// component does not declare. Were "href" missing here, a registered component's element would
// inherit `href(url: string): this` from NativeElement, and a call the component does not declare
// would pass the type check. A name that stands only here would add a `never` method that
// NativeElement does not have.
constexpr std::string_view member_names[] = {
    "child", "children", "map", "when", "id", "role", "href", "tooltip", "accessibility_label", "aria_selected",
    "aria_active_descendant", "aria_level", "checked", "disabled", "selected", "pressed", "indeterminate",
    "selectable", "scrollable", "tab_stop", "tab_index", "key_context", "keep_mounted", "value", "start",
    "row_count", "column_count", "open", "default_open", "open_delay", "close_delay", "axis", "mode", "anchor",
    "mouse_button", "frame_budget", "size_range", "scroll_size", "track_focus", "track_scroll",
    "content_focus_handle", "overflow_scroll", "overflow_x_scroll", "overflow_y_scroll", "overflow_scrollbar",
    "overflow_x_scrollbar", "overflow_y_scrollbar", "controls_right", "overlay_closable", "on_click", "on_hover",
    "on_change", "on_open_change", "on_key_down", "on_key_up", "on_modifiers_changed", "on_mouse_down",
    "on_mouse_up", "on_mouse_down_out", "on_mouse_move", "on_scroll_wheel", "on_action", "on_drop",
    "on_size_change", "on_resize", "on_step", "on_confirm", "on_dismiss", "on_item_click",
    "on_item_secondary_click", "on_link_click", "hover", "active", "focus", "range_style", "cell_style",
    "cell_active_style", "caret_style", "transition", "spring", "loop", "spin", "frames", "content", "trigger",
    "input", "header", "footer", "panel", "image", "fallback", "decrement_button", "increment_button", "token",
    "on_token_click", "on_token_hover"};

}  // namespace

// Gives a view of the constant array without copying it, so the result stays valid for the whole
// run. The length comes from the array's type, and a new name needs no count to be updated.
// push_registered takes the begin from one call and the end from another; that works only because
// each call refers to the same array, and would break if this function built a new container each
// time.
std::span<const std::string_view> element_member_names() { return member_names; }

}  // namespace rizi_vivuz::typings::fixed
