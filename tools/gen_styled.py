#!/usr/bin/env python3
"""Generates the styling vocabulary: every argument-less styling method, its effect on a
StyleRefinement and its documentation, from the families and value scales below.

Writes two files:
  <out>/zoda/style/styled_vocabulary.h  declarations (namespace zoda::styled_ops) and one CRTP mixin per
                                  spacing family, one for the border widths, one for the corner
                                  radii and one for the single methods;
  <out>/styled_ops.cpp            the bodies and the reflection table, in reflection order.

Usage: gen_styled.py <out-dir>
"""
import os
import sys

DOCS = "https://developer.mozilla.org/docs/Web/CSS/"

SPACING_SCALE = ["0p5", "1", "1p5", "2", "2p5", "3", "3p5", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                 "16", "20", "24", "32", "40", "48", "56", "64", "72", "80", "96", "112", "128"]
FRACTIONS = ["1_2", "1_3", "2_3", "1_4", "2_4", "3_4", "1_5", "2_5", "3_5", "4_5", "1_6", "5_6", "1_12"]
BORDER_SCALE = ["0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "16", "20", "24", "32"]
RADIUS_SCALE = [("none", "px(0.0f)", "0px"), ("xs", "rems(0.125f)", "2px (0.125rem)"),
                ("sm", "rems(0.25f)", "4px (0.25rem)"), ("md", "rems(0.375f)", "6px (0.375rem)"),
                ("lg", "rems(0.5f)", "8px (0.5rem)"), ("xl", "rems(0.75f)", "12px (0.75rem)"),
                ("2xl", "rems(1.0f)", "16px (1rem)"), ("3xl", "rems(1.5f)", "24px (1.5rem)"),
                ("full", "px(9999.0f)", "9999px")]

# name: (members set, value type, takes auto, sentence, docs page or None)
SPACING = {
    "w": (["size.width"], "Length", True, "Sets the width of the element.", "width"),
    "h": (["size.height"], "Length", True, "Sets the height of the element.", "height"),
    "size": (["size.width", "size.height"], "Length", True, "Sets the width and height of the element.", None),
    "min_size": (["min_size.width", "min_size.height"], "Length", True,
                 "Sets the minimum width and height of the element.", None),
    "min_w": (["min_size.width"], "Length", True, "Sets the minimum width of the element.", "min-width"),
    "min_h": (["min_size.height"], "Length", True, "Sets the minimum height of the element.", "min-height"),
    "max_size": (["max_size.width", "max_size.height"], "Length", True,
                 "Sets the maximum width and height of the element.", None),
    "max_w": (["max_size.width"], "Length", True, "Sets the maximum width of the element.", "max-width"),
    "max_h": (["max_size.height"], "Length", True, "Sets the maximum height of the element.", "max-height"),
    "gap": (["gap.width", "gap.height"], "DefiniteLength", False,
            "Sets the gap between rows and columns in flex layouts.", "gap"),
    "gap_x": (["gap.width"], "DefiniteLength", False, "Sets the gap between columns in flex layouts.", "column-gap"),
    "gap_y": (["gap.height"], "DefiniteLength", False, "Sets the gap between rows in flex layouts.", "row-gap"),
    "m": (["margin.top", "margin.right", "margin.bottom", "margin.left"], "Length", True,
          "Sets the margin of the element.", "margin"),
    "mt": (["margin.top"], "Length", True, "Sets the top margin of the element.", "margin-top"),
    "mb": (["margin.bottom"], "Length", True, "Sets the bottom margin of the element.", "margin-bottom"),
    "my": (["margin.top", "margin.bottom"], "Length", True, "Sets the vertical margin of the element.", "margin"),
    "mx": (["margin.right", "margin.left"], "Length", True, "Sets the horizontal margin of the element.", "margin"),
    "ml": (["margin.left"], "Length", True, "Sets the left margin of the element.", "margin-left"),
    "mr": (["margin.right"], "Length", True, "Sets the right margin of the element.", "margin-right"),
    "p": (["padding.top", "padding.right", "padding.bottom", "padding.left"], "DefiniteLength", False,
          "Sets the padding of the element.", "padding"),
    "pt": (["padding.top"], "DefiniteLength", False, "Sets the top padding of the element.", "padding-top"),
    "pb": (["padding.bottom"], "DefiniteLength", False, "Sets the bottom padding of the element.", "padding-bottom"),
    "px": (["padding.right", "padding.left"], "DefiniteLength", False,
           "Sets the horizontal padding of the element.", "padding"),
    "py": (["padding.top", "padding.bottom"], "DefiniteLength", False,
           "Sets the vertical padding of the element.", "padding"),
    "pl": (["padding.left"], "DefiniteLength", False, "Sets the left padding of the element.", "padding-left"),
    "pr": (["padding.right"], "DefiniteLength", False, "Sets the right padding of the element.", "padding-right"),
    "inset": (["inset.top", "inset.right", "inset.bottom", "inset.left"], "Length", True,
              "Sets the top, right, bottom, and left values of a positioned element.", "inset"),
    "top": (["inset.top"], "Length", True, "Sets the top value of a positioned element.", "top"),
    "bottom": (["inset.bottom"], "Length", True, "Sets the bottom value of a positioned element.", "bottom"),
    "left": (["inset.left"], "Length", True, "Sets the left value of a positioned element.", "left"),
    "right": (["inset.right"], "Length", True, "Sets the right value of a positioned element.", "right"),
}

BORDER = {
    "border": (["top", "right", "bottom", "left"], "Sets the border width of the element."),
    "border_t": (["top"], "Sets the border width of the top side of the element."),
    "border_b": (["bottom"], "Sets the border width of the bottom side of the element."),
    "border_r": (["right"], "Sets the border width of the right side of the element."),
    "border_l": (["left"], "Sets the border width of the left side of the element."),
    "border_x": (["right", "left"], "Sets the border width of the vertical sides of the element."),
    "border_y": (["top", "bottom"], "Sets the border width of the horizontal sides of the element."),
}

RADIUS = {
    "rounded": (["top_left", "top_right", "bottom_right", "bottom_left"], "Sets the border radius of the element."),
    "rounded_t": (["top_left", "top_right"], "Sets the border radius of the top side of the element."),
    "rounded_b": (["bottom_right", "bottom_left"], "Sets the border radius of the bottom side of the element."),
    "rounded_r": (["top_right", "bottom_right"], "Sets the border radius of the right side of the element."),
    "rounded_l": (["top_left", "bottom_left"], "Sets the border radius of the left side of the element."),
    "rounded_tl": (["top_left"], "Sets the border radius of the top left corner of the element."),
    "rounded_tr": (["top_right"], "Sets the border radius of the top right corner of the element."),
    "rounded_bl": (["bottom_left"], "Sets the border radius of the bottom left corner of the element."),
    "rounded_br": (["bottom_right"], "Sets the border radius of the bottom right corner of the element."),
}

CURSORS = {
    "cursor_default": "Default", "cursor_pointer": "Pointer", "cursor_text": "Text", "cursor_move": "Move",
    "cursor_not_allowed": "NoDrop", "cursor_context_menu": "ContextMenu", "cursor_crosshair": "Crosshair",
    "cursor_vertical_text": "VerticalText", "cursor_alias": "Alias", "cursor_copy": "Copy",
    "cursor_no_drop": "NoDrop", "cursor_grab": "Grab", "cursor_grabbing": "Move", "cursor_ew_resize": "EwResize",
    "cursor_ns_resize": "NsResize", "cursor_nesw_resize": "NeswResize", "cursor_nwse_resize": "NwseResize",
    "cursor_col_resize": "ColResize", "cursor_row_resize": "RowResize", "cursor_n_resize": "NResize",
    "cursor_e_resize": "EResize", "cursor_s_resize": "SResize", "cursor_w_resize": "WResize",
}


def css(name):
    return name.replace("_", "-")


def single(body, sentence, page):
    return (body, sentence, page)


def singles():
    s = {}
    for name, member, value in [("visible", "Visible", "visible"), ("invisible", "Hidden", "hidden")]:
        s[name] = single(f"s.visibility = Visibility::{member};",
                         f"Sets the visibility of the element to `{value}`.", "visibility")
    for name in ["relative", "absolute"]:
        s[name] = single(f"s.position = Position::{name.capitalize()};",
                         f"Sets the position of the element to `{name}`.", "position")
    s["overflow_hidden"] = single("s.overflow.x = Overflow::Hidden;\n  s.overflow.y = Overflow::Hidden;",
                                  "Sets the behavior of content that overflows the element to be hidden.", "overflow")
    s["overflow_x_hidden"] = single("s.overflow.x = Overflow::Hidden;",
                                    "Sets the behavior of content that overflows the element horizontally to be hidden.",
                                    "overflow-x")
    s["overflow_y_hidden"] = single("s.overflow.y = Overflow::Hidden;",
                                    "Sets the behavior of content that overflows the element vertically to be hidden.",
                                    "overflow-y")
    for name, member in CURSORS.items():
        keyword = name[len("cursor_"):].replace("_", "-")
        s[name] = single(f"s.mouse_cursor = CursorStyle::{member};",
                         f"Sets the cursor style when hovering over the element to `{keyword}`.", "cursor")
    s["shadow_none"] = single(None, "Clears the box shadow of the element.", "box-shadow")
    for size in ["2xs", "xs", "sm", "md", "lg", "xl", "2xl"]:
        s[f"shadow_{size}"] = single(None, f"Sets the box shadow of the element to the `{size}` preset.", "box-shadow")
    for name, member, value in [("block", "Block", "block"), ("flex", "Flex", "flex"), ("grid", "Grid", "grid"),
                                ("hidden", "None", "none")]:
        s[name] = single(f"s.display = Display::{member};", f"Sets the display type of the element to `{value}`.",
                         "display")
    for name, member, value in [("whitespace_normal", "Normal", "normal"), ("whitespace_nowrap", "Nowrap", "nowrap")]:
        s[name] = single(f"s.text.white_space = WhiteSpace::{member};",
                         f"Sets the white space handling of the text to `{value}`.", "white-space")
    s["text_ellipsis"] = single(None, "Truncates overflowing text at its end with an ellipsis (…).", "text-overflow")
    s["text_ellipsis_start"] = single(None, "Truncates overflowing text at its start with an ellipsis (…).", None)
    s["text_ellipsis_middle"] = single(None, "Truncates overflowing text in its middle with an ellipsis (…).", None)
    for name in ["left", "center", "right"]:
        s[f"text_{name}"] = single(f"s.text.text_align = TextAlign::{name.capitalize()};",
                                   f"Sets the alignment of the text to `{name}`.", None)
    s["truncate"] = single("s.overflow.x = Overflow::Hidden;\n  s.overflow.y = Overflow::Hidden;\n"
                           "  s.text.white_space = WhiteSpace::Nowrap;\n  text_ellipsis(s);",
                           "Hides overflowing content, keeps the text on one line and truncates it at its end "
                           "with an ellipsis (…).", "text-overflow")
    for name, member, value in [("flex_col", "Column", "column"), ("flex_col_reverse", "ColumnReverse", "column-reverse"),
                                ("flex_row", "Row", "row"), ("flex_row_reverse", "RowReverse", "row-reverse")]:
        s[name] = single(f"s.flex_direction = FlexDirection::{member};",
                         f"Sets the flex direction of the element to `{value}`.", "flex-direction")
    for name, grow, shrink, basis, text in [
            ("flex_1", 1, 1, "relative(0.0f)", "grow and shrink as needed, ignoring its initial size"),
            ("flex_auto", 1, 1, "Length::auto_()", "grow and shrink, taking its initial size into account"),
            ("flex_initial", 0, 1, "Length::auto_()", "shrink but not grow, taking its initial size into account"),
            ("flex_none", 0, 0, "Length::auto_()", "neither grow nor shrink")]:
        s[name] = single(f"s.flex_grow = {grow}.0f;\n  s.flex_shrink = {shrink}.0f;\n  s.flex_basis = Length({basis});",
                         f"Sets the element to {text}.", "flex")
    for v in ["0", "1"]:
        s[f"flex_grow_{v}"] = single(f"s.flex_grow = {v}.0f;", f"Sets the flex grow factor of the element to {v}.",
                                     "flex-grow")
        s[f"flex_shrink_{v}"] = single(f"s.flex_shrink = {v}.0f;",
                                       f"Sets the flex shrink factor of the element to {v}.", "flex-shrink")
    for name, member, value in [("flex_wrap", "Wrap", "wrap"), ("flex_wrap_reverse", "WrapReverse", "wrap-reverse"),
                                ("flex_nowrap", "NoWrap", "nowrap")]:
        s[name] = single(f"s.flex_wrap = FlexWrap::{member};", f"Sets the flex wrapping of the element to `{value}`.",
                         "flex-wrap")
    for name, member, value in [("items_start", "FlexStart", "flex-start"), ("items_end", "FlexEnd", "flex-end"),
                                ("items_center", "Center", "center"), ("items_baseline", "Baseline", "baseline"),
                                ("items_stretch", "Stretch", "stretch")]:
        s[name] = single(f"s.align_items = AlignItems::{member};",
                         f"Sets the alignment of the element's children on the cross axis to `{value}`.", "align-items")
    for name, member, value in [("self_start", "Start", "start"), ("self_end", "End", "end"),
                                ("self_flex_start", "FlexStart", "flex-start"), ("self_flex_end", "FlexEnd", "flex-end"),
                                ("self_center", "Center", "center"), ("self_baseline", "Baseline", "baseline"),
                                ("self_stretch", "Stretch", "stretch")]:
        s[name] = single(f"s.align_self = AlignSelf::{member};",
                         f"Sets the alignment of the element on its parent's cross axis to `{value}`.", "align-self")
    for name, member, value in [("justify_start", "Start", "start"), ("justify_end", "End", "end"),
                                ("justify_center", "Center", "center"),
                                ("justify_between", "SpaceBetween", "space-between"),
                                ("justify_around", "SpaceAround", "space-around"),
                                ("justify_evenly", "SpaceEvenly", "space-evenly")]:
        s[name] = single(f"s.justify_content = JustifyContent::{member};",
                         f"Sets the distribution of the element's children on the main axis to `{value}`.",
                         "justify-content")
    s["content_normal"] = single("s.align_content.reset();",
                                 "Leaves the distribution of lines on the cross axis to the default (`normal`).",
                                 "align-content")
    for name, member, value in [("content_center", "Center", "center"), ("content_start", "FlexStart", "flex-start"),
                                ("content_end", "FlexEnd", "flex-end"),
                                ("content_between", "SpaceBetween", "space-between"),
                                ("content_around", "SpaceAround", "space-around"),
                                ("content_evenly", "SpaceEvenly", "space-evenly"),
                                ("content_stretch", "Stretch", "stretch")]:
        s[name] = single(f"s.align_content = AlignContent::{member};",
                         f"Sets the distribution of lines on the cross axis to `{value}`.", "align-content")
    s["aspect_square"] = single("s.aspect_ratio = 1.0f;", "Sets the aspect ratio of the element to 1 / 1.",
                                "aspect-ratio")
    s["border_dashed"] = single("s.border_style = BorderStyle::Dashed;", "Sets the border style of the element to dashed.",
                                None)
    for name, size in [("text_xs", "0.75"), ("text_sm", "0.875"), ("text_base", "1.0"), ("text_lg", "1.125"),
                       ("text_xl", "1.25"), ("text_2xl", "1.5"), ("text_3xl", "1.875")]:
        s[name] = single(f"s.text.font_size = rems({size}f);", f"Sets the font size of the text to {number_text(float(size))}rem.",
                         "font-size")
    s["italic"] = single("s.text.font_style = FontStyle::Italic;", "Sets the font style of the text to italic.",
                         "font-style")
    s["not_italic"] = single("s.text.font_style = FontStyle::Normal;", "Sets the font style of the text to normal.",
                             "font-style")
    s["underline"] = single("s.text.underline = UnderlineStyle{px(1.0f), std::nullopt, false};",
                            "Underlines the text with a 1px line in the text's colour.", "text-decoration-line")
    s["line_through"] = single("s.text.strikethrough = StrikethroughStyle{px(1.0f), std::nullopt};",
                               "Strikes through the text with a 1px line in the text's colour.", "text-decoration-line")
    s["text_decoration_none"] = single("s.text.underline.reset();", "Removes the underline of the text.", None)
    for name, wavy, value in [("text_decoration_solid", "false", "solid"), ("text_decoration_wavy", "true", "wavy")]:
        s[name] = single(f"underline_of(s).wavy = {wavy};", f"Sets the style of the text's underline to {value}.",
                         "text-decoration-style")
    for v in ["0", "1", "2", "4", "8"]:
        s[f"text_decoration_{v}"] = single(f"underline_of(s).thickness = px({v}.0f);",
                                           f"Sets the thickness of the text's underline to {v}px.",
                                           "text-decoration-thickness")
    for name, axis, end, what in [("col_start_auto", "column", "first", "column start"),
                                  ("col_end_auto", "column", "second", "column end"),
                                  ("row_start_auto", "row", "first", "row start"),
                                  ("row_end_auto", "row", "second", "row end")]:
        s[name] = single(f"s.grid_location_mut().{axis}.{end} = GridPlacement::auto_();",
                         f"Sets the {what} of the element in its grid to auto.", None)
    for name, axis, what in [("col_span_full", "column", "columns"), ("row_span_full", "row", "rows")]:
        s[name] = single(f"s.grid_location_mut().{axis} = {{GridPlacement::line(1), GridPlacement::line(-1)}};",
                         f"Makes the element span all {what} of its grid.", None)
    return s


ORDER = ("w h size min_size min_w min_h max_size max_w max_h gap gap_x gap_y rounded rounded_t rounded_b rounded_r "
         "rounded_l rounded_tl rounded_tr rounded_bl rounded_br visible invisible m mt mb my mx ml mr p pt pb px py pl "
         "pr relative absolute inset top bottom left right overflow_hidden overflow_x_hidden overflow_y_hidden "
         "cursor_default cursor_pointer cursor_text cursor_move cursor_not_allowed cursor_context_menu "
         "cursor_crosshair cursor_vertical_text cursor_alias cursor_copy cursor_no_drop cursor_grab cursor_grabbing "
         "cursor_ew_resize cursor_ns_resize cursor_nesw_resize cursor_nwse_resize cursor_col_resize cursor_row_resize "
         "cursor_n_resize cursor_e_resize cursor_s_resize cursor_w_resize border border_t border_b border_r border_l "
         "border_x border_y shadow_none shadow_2xs shadow_xs shadow_sm shadow_md shadow_lg shadow_xl shadow_2xl block "
         "flex grid hidden whitespace_normal whitespace_nowrap text_ellipsis text_ellipsis_start text_ellipsis_middle "
         "text_left text_center text_right truncate flex_col flex_col_reverse flex_row flex_row_reverse flex_1 "
         "flex_auto flex_initial flex_none flex_grow_0 flex_grow_1 flex_shrink_0 flex_shrink_1 flex_wrap "
         "flex_wrap_reverse flex_nowrap items_start items_end items_center items_baseline items_stretch self_start "
         "self_end self_flex_start self_flex_end self_center self_baseline self_stretch justify_start justify_end "
         "justify_center justify_between justify_around justify_evenly content_normal content_center content_start "
         "content_end content_between content_around content_evenly content_stretch aspect_square border_dashed "
         "text_xs text_sm text_base text_lg text_xl text_2xl text_3xl italic not_italic underline line_through "
         "text_decoration_none text_decoration_solid text_decoration_wavy text_decoration_0 text_decoration_1 "
         "text_decoration_2 text_decoration_4 text_decoration_8 col_start_auto col_end_auto col_span_full "
         "row_start_auto row_end_auto row_span_full").split()


def number_text(x):
    return str(int(x)) if x == int(x) else repr(x)


def spacing_values(takes_auto):
    """(suffix, C++ value, documentation value) in the order of the vocabulary."""
    out = []
    for suffix in ["0"] + SPACING_SCALE:
        if suffix == "0":
            out.append(("0", "px(0.0f)", "0px"))
            out.append(("neg_0", "px(-0.0f)", "0px"))
            continue
        n = float(suffix.replace("p", "."))
        r = n / 4
        doc = f"{number_text(n * 4)}px ({number_text(r)}rem)"
        out.append((suffix, f"rems({r!r}f)", doc))
        out.append((f"neg_{suffix}", f"rems(-{r!r}f)", doc))
    if takes_auto:
        out.append(("auto", "Length::auto_()", "Auto"))
    out += [("px", "px(1.0f)", "1px"), ("neg_px", "px(-1.0f)", "1px"),
            ("full", "relative(1.0f)", "100%"), ("neg_full", "relative(-1.0f)", "100%")]
    for suffix in FRACTIONS:
        a, b = (int(x) for x in suffix.split("_"))
        doc = f"{100 * a // b}% ({a}/{b})"
        out.append((suffix, f"relative({a}.0f / {b}.0f)", doc))
        out.append((f"neg_{suffix}", f"relative(-({a}.0f / {b}.0f))", doc))
    return out


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def main():
    out_dir = sys.argv[1]
    single_methods = singles()
    entries = []   # (name, body or None for hand-written, documentation)
    mixins = []    # (mixin name, [method names])
    family_mixin = {}
    for family in ORDER:
        if family in SPACING:
            members, vtype, takes_auto, sentence, page = SPACING[family]
            names = []
            link = f" [Docs]({DOCS}{page})" if page else ""
            for suffix, value, doc in spacing_values(takes_auto):
                body = "\n  ".join(f"s.{m}.emplace({vtype}({value}));" for m in members)
                entries.append((f"{family}_{suffix}", body, f"{sentence}{link}\n\n{doc}"))
                names.append(f"{family}_{suffix}")
            mixins.append((f"Spacing_{family}", names))
        elif family in BORDER:
            members, sentence = BORDER[family]
            names = []
            for suffix in BORDER_SCALE:
                body = "\n  ".join(f"s.border_widths.{m}.emplace(AbsoluteLength(px({suffix}.0f)));" for m in members)
                entries.append((f"{family}_{suffix}", body,
                                f"{sentence} [Docs]({DOCS}border-width)\n\n{suffix}px"))
                names.append(f"{family}_{suffix}")
            family_mixin.setdefault("BorderWidths", []).extend(names)
        elif family in RADIUS:
            members, sentence = RADIUS[family]
            names = []
            for suffix, value, doc in RADIUS_SCALE:
                body = "\n  ".join(f"s.corner_radii.{m}.emplace(AbsoluteLength({value}));" for m in members)
                entries.append((f"{family}_{suffix}", body, f"{sentence} [Docs]({DOCS}border-radius)\n\n{doc}"))
                names.append(f"{family}_{suffix}")
            family_mixin.setdefault("CornerRadii", []).extend(names)
        else:
            body, sentence, page = single_methods.pop(family)
            doc = f"{sentence}\n[Docs]({DOCS}{page})" if page else sentence
            entries.append((family, body, doc))
            family_mixin.setdefault("SingleMethods", []).append(family)
    assert not single_methods, f"single methods missing from the order: {sorted(single_methods)}"
    mixins += [(name, family_mixin[name]) for name in ["BorderWidths", "CornerRadii", "SingleMethods"]]

    names = [e[0] for e in entries]
    assert len(names) == 3130, f"{len(names)} methods, expected 3130"
    assert len(set(names)) == 3130, "method names are not unique"
    assert names[:4] == ["w_0", "w_neg_0", "w_0p5", "w_neg_0p5"] and names[-1] == "row_span_full"
    assert len(mixins) == 34 and max(len(m[1]) for m in mixins) <= 119

    header = ["// Generated by tools/gen_styled.py: do not edit.",
              "// The styling vocabulary: one function per argument-less styling method, and the mixins that",
              "// give every styled element the same names as chainable methods.",
              "#pragma once", "",
              "namespace zoda::style {", "struct StyleRefinement;", "}", "",
              "namespace zoda::styled_ops {", "using style::StyleRefinement;"]
    header += [f"void {n}(StyleRefinement&);" for n in names]
    header += ["}  // namespace zoda::styled_ops", "", "namespace zoda::styled {", ""]
    for mixin, methods in mixins:
        header.append(f"template <class Self>\nstruct {mixin} {{")
        for m in methods:
            header.append(f"  Self&& {m}() {{ styled_ops::{m}(static_cast<Self&>(*this).style()); "
                          f"return static_cast<Self&&>(*this); }}")
        header.append("};\n")
    header.append("// Every mixin together; empty bases, so they add nothing to an element's size.")
    header.append("template <class Self>")
    header.append("struct Vocabulary : " + ", ".join(f"{m}<Self>" for m, _ in mixins) + " {};")
    header += ["", "}  // namespace zoda::styled", ""]

    source = ["// Generated by tools/gen_styled.py: do not edit.",
              '#include "zoda/style/styled_reflection.h"', '#include "zoda/style/styled_vocabulary.h"',
              '#include "zoda/style/style.h"', "", "namespace zoda::styled_ops {", "",
              "using namespace zoda::style;", "using zoda::geometry::px;", "using zoda::geometry::rems;",
              "using zoda::geometry::relative;", "",
              "namespace {",
              "// The underline the decoration methods edit, inserted as 0px, no colour, not wavy when unset.",
              "UnderlineStyle& underline_of(StyleRefinement& s) {",
              "  if (!s.text.underline) s.text.underline = UnderlineStyle{px(0.0f), std::nullopt, false};",
              "  return *s.text.underline;", "}", "}  // namespace", ""]
    for name, body, _ in entries:
        if body is None:
            continue  # hand-written in zoda/style/styled.cpp
        source.append(f"void {name}(StyleRefinement& s) {{\n  {body}\n}}")
    source += ["", "}  // namespace zoda::styled_ops", "", "namespace zoda::styled_reflection {", "",
               "namespace {", f"const FunctionReflection kMethods[{len(entries)}] = {{"]
    for name, _, doc in entries:
        source.append(f"    {{{c_string(name)}, &styled_ops::{name}, {c_string(doc)}}},")
    source += ["};", "}  // namespace", "",
               "std::vector<FunctionReflection> methods() { return {std::begin(kMethods), std::end(kMethods)}; }",
               "", "}  // namespace zoda::styled_reflection", ""]

    os.makedirs(os.path.join(out_dir, "zoda", "style"), exist_ok=True)
    write(os.path.join(out_dir, "zoda", "style", "styled_vocabulary.h"), "\n".join(header))
    write(os.path.join(out_dir, "styled_ops.cpp"), "\n".join(source))


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
