#!/usr/bin/env python3
"""Writes the character property table of the terminal library from the Unicode character
database (Debian's unicode-data package).

Usage: unicode_tables.py <unicode data folder> <output .inc file>

One 16-bit record per code point: bits 0-1 width in columns, bit 2 "joins a preceding cluster
without changing its width", bits 3-7 grapheme break class, bit 8 "may take an emoji variation
selector". The table has three stages: stage 1 is indexed by code point / 256 and names a
block of 256 entries in stage 2; stage 2 names a record in stage 3. Equal blocks are shared.
"""

import os
import sys

MAX_CP = 0x110000

# Grapheme break classes; keep in step with terminal/unicode.h.
OTHER, PREPEND, REGIONAL_INDICATOR, SPACING_MARK = 0, 1, 2, 3
L, V, T, LV, LVT = 4, 5, 6, 7, 8
ZWJ, ZWNJ, EXTENDED_PICTOGRAPHIC, EXTENDED_PICTOGRAPHIC_BASE, EMOJI_MODIFIER = 9, 10, 11, 12, 13
EXTEND, INDIC_LINKER, FURTHER_MARK, INDIC_CONSONANT = 14, 15, 16, 17
CR, LF, CONTROL = 18, 19, 20

# Scripts whose viramas and consonants form conjuncts across a grapheme boundary.
CONJUNCT_SCRIPTS = {"Devanagari", "Bengali", "Gujarati", "Oriya", "Telugu", "Malayalam"}


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_range(text):
    if ".." in text:
        a, b = text.split("..")
        return range(int(a, 16), int(b, 16) + 1)
    return range(int(text, 16), int(text, 16) + 1)


def property_map(path, wanted=None):
    out = {}
    for fields in data_lines(path):
        if wanted is not None and fields[1] not in wanted:
            continue
        for cp in code_range(fields[0]):
            out.setdefault(fields[1], set()).add(cp)
    return out


def general_categories(root):
    cat = ["Cn"] * MAX_CP
    first = None
    with open(os.path.join(root, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            cp, name, gc = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                first = cp
                continue
            if name.endswith(", Last>"):
                for c in range(first, cp + 1):
                    cat[c] = gc
                continue
            cat[cp] = gc
    return cat


def build(root):
    cat = general_categories(root)

    wide = set()
    for fields in data_lines(os.path.join(root, "EastAsianWidth.txt")):
        if fields[1] in ("W", "F"):
            wide.update(code_range(fields[0]))
    # Unassigned code points of the ideograph planes are wide by default.
    for lo, hi in ((0x20000, 0x2FFFD), (0x30000, 0x3FFFD)):
        for cp in range(lo, hi + 1):
            if cat[cp] == "Cn":
                wide.add(cp)

    emoji = property_map(os.path.join(root, "emoji", "emoji-data.txt"))
    presentation = emoji.get("Emoji_Presentation", set())
    pictographic = emoji.get("Extended_Pictographic", set())
    modifier = emoji.get("Emoji_Modifier", set())
    modifier_base = emoji.get("Emoji_Modifier_Base", set())

    # Any emoji may be followed by a presentation selector; the listed variation sequences
    # are all emoji too.
    takes_vs = set(emoji.get("Emoji", set()))
    for fields in data_lines(os.path.join(root, "emoji", "emoji-variation-sequences.txt")):
        takes_vs.add(int(fields[0].split()[0], 16))

    gcb = {}
    for fields in data_lines(os.path.join(root, "auxiliary", "GraphemeBreakProperty.txt")):
        for cp in code_range(fields[0]):
            gcb[cp] = fields[1]

    # This Unicode version has no Indic_Conjunct_Break property. It is derived as later
    # versions define it: linkers are the viramas, consonants the consonants, of the scripts
    # that form conjuncts, by Indic_Syllabic_Category and Script.
    scripts = {}
    for fields in data_lines(os.path.join(root, "Scripts.txt")):
        if fields[1] in CONJUNCT_SCRIPTS:
            for cp in code_range(fields[0]):
                scripts[cp] = fields[1]
    syllabic = property_map(os.path.join(root, "IndicSyllabicCategory.txt"), {"Virama", "Consonant"})
    linkers = {cp for cp in syllabic.get("Virama", ()) if cp in scripts}
    consonants = {cp for cp in syllabic.get("Consonant", ()) if cp in scripts}

    simple_classes = {
        "CR": CR, "LF": LF, "Control": CONTROL, "Prepend": PREPEND, "Regional_Indicator": REGIONAL_INDICATOR,
        "SpacingMark": SPACING_MARK, "L": L, "V": V, "T": T, "LV": LV, "LVT": LVT,
    }

    def break_class(cp):
        if cp == 0x200D:
            return ZWJ
        if cp == 0x200C:
            return ZWNJ
        if cp in (0x1CF5, 0x1CF6, 0x11A3A):
            return FURTHER_MARK
        g = gcb.get(cp)
        if g in simple_classes:
            return simple_classes[g]
        if g == "Extend":
            if cp in modifier:
                return EMOJI_MODIFIER
            if cp in linkers:
                return INDIC_LINKER
            return EXTEND
        if cp in pictographic:
            return EXTENDED_PICTOGRAPHIC_BASE if cp in modifier_base else EXTENDED_PICTOGRAPHIC
        if cp in consonants:
            return INDIC_CONSONANT
        return OTHER

    def width(cp, cls):
        if cp in (0x2E3A, 0x2E3B):
            return 2
        gc = cat[cp]
        if gc in ("Mn", "Me", "Zl", "Zp", "Cc"):
            return 0
        # Format characters take no room, except the prepended ones (they show a sign) and
        # the soft hyphen.
        if gc == "Cf" and cls != PREPEND and cp != 0xAD:
            return 0
        if 0x1160 <= cp <= 0x11FF or 0xD7B0 <= cp <= 0xD7FF or cp == 0x115F:
            return 0
        if cp in wide or cp in presentation:
            return 2
        return 1

    joins_classes = {PREPEND, ZWJ, ZWNJ, EMOJI_MODIFIER, EXTEND, INDIC_LINKER}
    records = []
    for cp in range(MAX_CP):
        cls = break_class(cp)
        rec = width(cp, cls) | (cls << 3)
        if cls in joins_classes:
            rec |= 1 << 2
        if cp in takes_vs:
            rec |= 1 << 8
        records.append(rec)
    return records


def emit(records, out_path):
    stage3 = []
    stage3_index = {}
    stage2 = []
    block_index = {}
    stage1 = []
    for hi in range(MAX_CP // 256):
        block = []
        for rec in records[hi * 256:(hi + 1) * 256]:
            if rec not in stage3_index:
                stage3_index[rec] = len(stage3)
                stage3.append(rec)
            block.append(stage3_index[rec])
        key = tuple(block)
        if key not in block_index:
            block_index[key] = len(block_index)
            stage2.extend(block)
        stage1.append(block_index[key])
    if len(stage3) > 256:
        sys.exit("unicode_tables.py: more than 256 distinct records")

    def rows(values, per_line=24):
        return "\n".join(
            "  " + ", ".join(str(v) for v in values[i:i + per_line]) + "," for i in range(0, len(values), per_line))

    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("// Written by terminal/screen/unicode_tables.py from the Unicode character database. Do not edit.\n")
        f.write(f"const uint16_t property_stage1[{len(stage1)}] = {{\n{rows(stage1)}\n}};\n")
        f.write(f"const uint8_t property_stage2[{len(stage2)}] = {{\n{rows(stage2, 32)}\n}};\n")
        f.write(f"const uint16_t property_stage3[{len(stage3)}] = {{\n{rows(stage3, 16)}\n}};\n")
    os.replace(tmp, out_path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: unicode_tables.py <unicode data folder> <output>")
    emit(build(sys.argv[1]), sys.argv[2])


if __name__ == "__main__":
    main()
