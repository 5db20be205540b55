#!/usr/bin/env python3
"""Writes the identifier-character and normalisation tables of charset-ident.cc.

Usage: src/libprep/gen-ucnid-table.py [OUTPUT]
(OUTPUT defaults to ucnid-table.inc beside this script.)

For every code point from 0 to U+10FFFF the table gives flags and the
canonical combining class, as ranges of equal values; each row holds the
flags, the class and the last code point of its range.  Flag bits:

  0x1   in the C99 identifier set (ISO C99 Annex D)
  0x2   a C99 digit: not at the start of an identifier
  0x4   in the fourth set, used outside pedantic mode only (the extended
        characters of ISO C++98 Annex E)
  0x8   in the C11 identifier set (ISO C11 Annex D.1)
  0x10  C11: not at the start (Annex D.2)
  0x20  in the C++23 set (XID_Continue)
  0x40  C++23: not at the start (XID_Continue but not XID_Start)
  0x80  normalisation level at least 2: the character is its own NFC form
  0x100 normalisation level at least 1: as 0x80 (NFC quick check yes)
  0x200 fully normalised: the character is its own NFKC form
  0x400 context dependent: it may compose with the character before it
        (Hangul vowels and trailing consonants, and the second characters
        of canonical compositions)

Code points below U+00A8 (the lexer handles the basic characters itself)
and surrogates get only the normalisation flags 0x380.

A second table lists the canonical compositions {second, first} sorted by
the second character, for composes_with_previous.  Everything comes from
Python's unicodedata and the standards' annex ranges below.  The build does
not run this script: its output is committed.
"""

import os
import sys
import unicodedata

LAST = 0x10FFFF

C99 = """
00AA 00BA 00C0-00D6 00D8-00F6 00F8-01F5 01FA-0217 0250-02A8 1E00-1E9B 1EA0-1EF9 207F
0386 0388-038A 038C 038E-03A1 03A3-03CE 03D0-03D6 03DA 03DC 03DE 03E0 03E2-03F3
1F00-1F15 1F18-1F1D 1F20-1F45 1F48-1F4D 1F50-1F57 1F59 1F5B 1F5D 1F5F-1F7D 1F80-1FB4
1FB6-1FBC 1FC2-1FC4 1FC6-1FCC 1FD0-1FD3 1FD6-1FDB 1FE0-1FEC 1FF2-1FF4 1FF6-1FFC
0401-040C 040E-044F 0451-045C 045E-0481 0490-04C4 04C7-04C8 04CB-04CC 04D0-04EB
04EE-04F5 04F8-04F9 0531-0556 0561-0587
05B0-05B9 05BB-05BD 05BF 05C1-05C2 05D0-05EA 05F0-05F2
0621-063A 0640-0652 0670-06B7 06BA-06BE 06C0-06CE 06D0-06DC 06E5-06E8 06EA-06ED
0901-0903 0905-0939 093E-094D 0950-0952 0958-0963
0981-0983 0985-098C 098F-0990 0993-09A8 09AA-09B0 09B2 09B6-09B9 09BE-09C4 09C7-09C8
09CB-09CD 09DC-09DD 09DF-09E3 09F0-09F1
0A02 0A05-0A0A 0A0F-0A10 0A13-0A28 0A2A-0A30 0A32-0A33 0A35-0A36 0A38-0A39 0A3E-0A42
0A47-0A48 0A4B-0A4D 0A59-0A5C 0A5E 0A74
0A81-0A83 0A85-0A8B 0A8D 0A8F-0A91 0A93-0AA8 0AAA-0AB0 0AB2-0AB3 0AB5-0AB9 0ABD-0AC5
0AC7-0AC9 0ACB-0ACD 0AD0 0AE0
0B01-0B03 0B05-0B0C 0B0F-0B10 0B13-0B28 0B2A-0B30 0B32-0B33 0B36-0B39 0B3E-0B43
0B47-0B48 0B4B-0B4D 0B5C-0B5D 0B5F-0B61
0B82-0B83 0B85-0B8A 0B8E-0B90 0B92-0B95 0B99-0B9A 0B9C 0B9E-0B9F 0BA3-0BA4 0BA8-0BAA
0BAE-0BB5 0BB7-0BB9 0BBE-0BC2 0BC6-0BC8 0BCA-0BCD
0C01-0C03 0C05-0C0C 0C0E-0C10 0C12-0C28 0C2A-0C33 0C35-0C39 0C3E-0C44 0C46-0C48
0C4A-0C4D 0C60-0C61
0C82-0C83 0C85-0C8C 0C8E-0C90 0C92-0CA8 0CAA-0CB3 0CB5-0CB9 0CBE-0CC4 0CC6-0CC8
0CCA-0CCD 0CDE 0CE0-0CE1
0D02-0D03 0D05-0D0C 0D0E-0D10 0D12-0D28 0D2A-0D39 0D3E-0D43 0D46-0D48 0D4A-0D4D
0D60-0D61
0E01-0E3A 0E40-0E5B
0E81-0E82 0E84 0E87-0E88 0E8A 0E8D 0E94-0E97 0E99-0E9F 0EA1-0EA3 0EA5 0EA7 0EAA-0EAB
0EAD-0EAE 0EB0-0EB9 0EBB-0EBD 0EC0-0EC4 0EC6 0EC8-0ECD 0EDC-0EDD
0F00 0F18-0F19 0F35 0F37 0F39 0F3E-0F47 0F49-0F69 0F71-0F84 0F86-0F8B 0F90-0F95 0F97
0F99-0FAD 0FB1-0FB7 0FB9
10A0-10C5 10D0-10F6
3041-3093 309B-309C 30A1-30F6 30FB-30FC 3105-312C 4E00-9FA5 AC00-D7A3
00B5 00B7 02B0-02B8 02BB 02BD-02C1 02D0-02D1 02E0-02E4 037A 0559 093D 0B3D 1FBE
203F-2040 2102 2107 210A-2113 2115 2118-211D 2124 2126 2128 212A-2131 2133-2138
2160-2182 3005-3007 3021-3029
"""

C99_DIGITS = """
0660-0669 06F0-06F9 0966-096F 09E6-09EF 0A66-0A6F 0AE6-0AEF 0B66-0B6F 0BE7-0BEF
0C66-0C6F 0CE6-0CEF 0D66-0D6F 0E50-0E59 0ED0-0ED9 0F20-0F33
"""

CXX98 = """
00C0-00D6 00D8-00F6 00F8-01F5 01FA-0217 0250-02A8 1E00-1E9A 1EA0-1EF9
0384 0388-038A 038C 038E-03A1 03A3-03CE 03D0-03D6 03DA 03DC 03DE 03E0 03E2-03F3
1F00-1F15 1F18-1F1D 1F20-1F45 1F48-1F4D 1F50-1F57 1F59 1F5B 1F5D 1F5F-1F7D 1F80-1FB4
1FB6-1FBC 1FC2-1FC4 1FC6-1FCC 1FD0-1FD3 1FD6-1FDB 1FE0-1FEC 1FF2-1FF4 1FF6-1FFC
0401-040D 040F-044F 0451-045C 045E-0481 0490-04C4 04C7-04C8 04CB-04CC 04D0-04EB
04EE-04F5 04F8-04F9 0531-0556 0561-0587 05D0-05EA 05F0-05F4
0621-063A 0640-0652 0670-06B7 06BA-06BE 06C0-06CE 06E5-06E7
0905-0939 0958-0962
0985-098C 098F-0990 0993-09A8 09AA-09B0 09B2 09B6-09B9 09DC-09DD 09DF-09E1 09F0-09F1
0A05-0A0A 0A0F-0A10 0A13-0A28 0A2A-0A30 0A32-0A33 0A35-0A36 0A38-0A39 0A59-0A5C 0A5E
0A85-0A8B 0A8D 0A8F-0A91 0A93-0AA8 0AAA-0AB0 0AB2-0AB3 0AB5-0AB9 0AE0
0B05-0B0C 0B0F-0B10 0B13-0B28 0B2A-0B30 0B32-0B33 0B36-0B39 0B5C-0B5D 0B5F-0B61
0B85-0B8A 0B8E-0B90 0B92-0B95 0B99-0B9A 0B9C 0B9E-0B9F 0BA3-0BA4 0BA8-0BAA 0BAE-0BB5
0BB7-0BB9
0C05-0C0C 0C0E-0C10 0C12-0C28 0C2A-0C33 0C35-0C39 0C60-0C61
0C85-0C8C 0C8E-0C90 0C92-0CA8 0CAA-0CB3 0CB5-0CB9 0CE0-0CE1
0D05-0D0C 0D0E-0D10 0D12-0D28 0D2A-0D39 0D60-0D61
0E01-0E30 0E32-0E33 0E40-0E46 0E4F-0E5B
0E81-0E82 0E84 0E87-0E88 0E8A 0E8D 0E94-0E97 0E99-0E9F 0EA1-0EA3 0EA5 0EA7 0EAA-0EAB
0EAD-0EB0 0EB2-0EB3 0EBD 0EC0-0EC4 0EC6
10A0-10C5 10D0-10F6 3041-3094 309B-309E 30A1-30FE 3105-312C
1100-1159 1161-11A2 11A8-11F9
F900-FA2D FB1F-FB36 FB38-FB3C FB3E FB40-FB41 FB42-FB44 FB46-FBB1 FBD3-FD3F FD50-FD8F
FD92-FDC7 FDF0-FDFB FE70-FE72 FE74 FE76-FEFC FF21-FF3A FF41-FF5A FF66-FFBE FFC2-FFC7
FFCA-FFCF FFD2-FFD7 FFDA-FFDC 4E00-9FA5
"""

C11 = """
00A8 00AA 00AD 00AF 00B2-00B5 00B7-00BA 00BC-00BE 00C0-00D6 00D8-00F6 00F8-00FF
0100-167F 1681-180D 180F-1FFF 200B-200D 202A-202E 203F-2040 2054 2060-206F
2070-218F 2460-24FF 2776-2793 2C00-2DFF 2E80-2FFF 3004-3007 3021-302F 3031-303F
3040-D7FF F900-FD3D FD40-FDCF FDF0-FE44 FE47-FFFD
10000-1FFFD 20000-2FFFD 30000-3FFFD 40000-4FFFD 50000-5FFFD 60000-6FFFD 70000-7FFFD
80000-8FFFD 90000-9FFFD A0000-AFFFD B0000-BFFFD C0000-CFFFD D0000-DFFFD E0000-EFFFD
"""

C11_NOT_START = "0300-036F 1DC0-1DFF 20D0-20FF FE20-FE2F"


def parse_ranges(text):
    ranges = []
    for item in text.split():
        first, _, last = item.partition("-")
        ranges.append((int(first, 16), int(last or first, 16)))
    return ranges


def mark(flags, ranges, bit):
    for first, last in ranges:
        for c in range(first, last + 1):
            flags[c] |= bit


def is_xid_start(c):
    ch = chr(c)
    return ch.isidentifier() and ch != "_"


def is_xid_continue(c):
    return ("a" + chr(c)).isidentifier()


def compositions():
    """The canonical compositions: {(first, second): composite}."""
    pairs = {}
    for c in range(LAST + 1):
        decomposition = unicodedata.decomposition(chr(c))
        if not decomposition or decomposition.startswith("<"):
            continue
        parts = [int(p, 16) for p in decomposition.split()]
        if len(parts) != 2:
            continue
        # Excluded compositions do not come back under NFC.
        if unicodedata.normalize("NFC", chr(parts[0]) + chr(parts[1])) != chr(c):
            continue
        pairs[(parts[0], parts[1])] = c
    return pairs


def build():
    flags = [0] * (LAST + 1)
    combining = [0] * (LAST + 1)
    mark(flags, parse_ranges(C99), 0x1)
    mark(flags, parse_ranges(CXX98), 0x4)
    mark(flags, parse_ranges(C99_DIGITS), 0x1 | 0x2)
    mark(flags, parse_ranges(C11), 0x8)
    mark(flags, parse_ranges(C11_NOT_START), 0x10)
    pairs = compositions()
    seconds = {second for (_, second) in pairs}
    for c in range(LAST + 1):
        # The basic characters are the lexer's own: no identifier sets here.
        if c < 0xA8 or 0xD800 <= c <= 0xDFFF:
            flags[c] |= 0x380
            continue
        ch = chr(c)
        combining[c] = unicodedata.combining(ch)
        if is_xid_continue(c):
            flags[c] |= 0x20
            if not is_xid_start(c):
                flags[c] |= 0x40
        nfc = unicodedata.normalize("NFC", ch) == ch
        if nfc:
            flags[c] |= 0x180
            if unicodedata.normalize("NFKC", ch) == ch:
                flags[c] |= 0x200
        if c in seconds or 0x1161 <= c <= 0x1175 or 0x11A8 <= c <= 0x11C2:
            flags[c] |= 0x400
    return flags, combining, pairs


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "ucnid-table.inc")
    flags, combining, pairs = build()
    rows = []
    for c in range(LAST + 1):
        value = (flags[c], combining[c])
        if rows and rows[-1][0] == value:
            rows[-1] = (value, c)
        else:
            rows.append((value, c))
    lines = [
        "// Generated by src/libprep/gen-ucnid-table.py from Unicode %s; do not edit."
        % unicodedata.unidata_version,
        "//",
        "// Identifier ranges: {flags, combining class, last code point of the range};",
        "// a range starts after the previous row.  %d rows." % len(rows),
        "#ifdef UCNID_RANGES",
    ]
    items = ["{0x%03X, %d, 0x%05X}" % (f, cc, last) for ((f, cc), last) in rows]
    for i in range(0, len(items), 4):
        lines.append(", ".join(items[i:i + 4]) + ",")
    lines.append("#endif")
    lines.append("// Canonical compositions {second, first}, sorted; %d pairs." % len(pairs))
    lines.append("#ifdef UCNID_COMPOSITIONS")
    pair_items = ["{0x%05X, 0x%05X}" % (second, first)
                  for (first, second) in sorted(pairs, key=lambda p: (p[1], p[0]))]
    for i in range(0, len(pair_items), 5):
        lines.append(", ".join(pair_items[i:i + 5]) + ",")
    lines.append("#endif")
    with open(out_path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
