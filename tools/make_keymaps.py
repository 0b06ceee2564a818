#!/usr/bin/env python3
"""Writes the delivered keymap files (keymaps/*.mkm) from the built-in keymaps.

Each national keymap is a built-in table (standard or unified) with the letters
moved where the national keyboard has them and the national letters added. A
record is six internal characters: plain, Shift, Caps Lock, Option,
Option+Shift and a sixth byte. Letters in the standard keymap are capitals
plain and with Caps Lock, small with Option (Shift keeps its APL symbol); in
the unified keymap small plain, capitals with Shift and Caps Lock (Option keeps
its APL symbol).

usage: make_keymaps.py KEYMAPS_DEF OUT_FOLDER
"""
import os
import re
import sys

# Internal character codes of the national letters.
A_UML, O_UML, U_UML = 176, 181, 182
a_uml, o_uml, u_uml = 186, 202, 207
e_acute, e_grave, a_grave, c_cedil = 190, 191, 184, 189
o_grave, u_grave, i_grave = 200, 205, 195
sharp_s = 220

# Key codes by their place on the keyboard.
A, Q, W, Z, Y, M = 0, 12, 13, 6, 16, 46
SEMICOLON, QUOTE, BRACKET_L, BACKSLASH, MINUS = 41, 39, 33, 42, 27
TWO, SEVEN, NINE, ZERO = 19, 26, 25, 29


def read_def(path):
    std, uni = [[0] * 6 for _ in range(79)], [[0] * 6 for _ in range(79)]
    row = re.compile(r"^KOVA_KEYMAP_KEY\((.*)\)\s*$")
    for line in open(path, encoding="utf-8"):
        m = row.match(line.strip())
        if not m:
            continue
        fields = [int(f.strip(), 0) for f in m.group(1).split(",")]
        code = fields[0]
        std[code] = fields[1:7]
        uni[code] = fields[7:13]
    return std, uni


def letter_columns(standard):
    return (0, 2, 3) if standard else (0, 1, 2)


def swap_letters(table, standard, a, b):
    for c in letter_columns(standard):
        table[a][c], table[b][c] = table[b][c], table[a][c]


def national_letter(table, standard, key, upper, lower):
    upper = upper if upper is not None else lower
    if standard:
        table[key][0], table[key][2], table[key][3] = upper, upper, lower
    else:
        table[key][0], table[key][1], table[key][2] = lower, upper, upper


def spare_place(table, key, char):
    # Into the first empty place of Option+Shift, then Option.
    for c in (4, 3):
        if table[key][c] == 0:
            table[key][c] = char
            return


def german(table, standard):
    swap_letters(table, standard, Y, Z)
    national_letter(table, standard, SEMICOLON, O_UML, o_uml)
    national_letter(table, standard, QUOTE, A_UML, a_uml)
    national_letter(table, standard, BRACKET_L, U_UML, u_uml)
    spare_place(table, MINUS, sharp_s)


def azerty(table, standard):
    swap_letters(table, standard, A, Q)
    swap_letters(table, standard, Z, W)
    swap_letters(table, standard, M, SEMICOLON)
    national_letter(table, standard, QUOTE, None, u_grave)


def french(table, standard):
    azerty(table, standard)
    for key, char in ((TWO, e_acute), (SEVEN, e_grave), (NINE, c_cedil), (ZERO, a_grave)):
        spare_place(table, key, char)


def belgian(table, standard):
    azerty(table, standard)
    national_letter(table, standard, BACKSLASH, None, e_acute)
    for key, char in ((SEVEN, e_grave), (NINE, c_cedil), (ZERO, a_grave)):
        spare_place(table, key, char)


def italian(table, standard):
    national_letter(table, standard, SEMICOLON, None, o_grave)
    national_letter(table, standard, QUOTE, None, a_grave)
    national_letter(table, standard, BRACKET_L, None, e_grave)
    national_letter(table, standard, BACKSLASH, None, u_grave)
    spare_place(table, MINUS, i_grave)


COUNTRIES = {"de_DE": german, "fr_FR": french, "it_IT": italian, "nl_BE": belgian}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    std, uni = read_def(sys.argv[1])
    os.makedirs(sys.argv[2], exist_ok=True)
    for country, change in COUNTRIES.items():
        for kind, base, standard in (("std", std, True), ("uni", uni, False)):
            table = [list(r) for r in base]
            change(table, standard)
            data = bytes(b for r in table for b in r)
            assert len(data) == 474
            with open(os.path.join(sys.argv[2], f"{country}_{kind}.mkm"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
