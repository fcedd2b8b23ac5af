#!/usr/bin/env python3
"""Writes the C++ tables of src/base/unicode.cpp from the Unicode Character
Database: the simple upper- and lower-case mappings of UnicodeData.txt and
the White_Space property of PropList.txt.

    unicode_tables.py UnicodeData.txt PropList.txt OUT.cpp

A case table is a list of ranges (lo, hi, stride, delta): every stride-th
character from lo to hi maps to itself plus delta. Runs of letters that
alternate upper and lower case (Latin Extended-A, Cyrillic, ...) take one
range each, so each table has a few hundred ranges, not thousands of pairs.
"""
import re
import sys


def read_case_mappings(path):
    upper, lower = {}, {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fields = line.rstrip("\n").split(";")
            if len(fields) != 15:
                sys.exit(f"{path}:{number}: expected 15 fields, found {len(fields)}")
            code = int(fields[0], 16)
            if fields[12]:
                upper[code] = int(fields[12], 16)
            if fields[13]:
                lower[code] = int(fields[13], 16)
    return upper, lower


def read_white_space(path):
    version, spaces = None, []
    pattern = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*White_Space\s*(#|$)")
    with open(path, encoding="utf-8") as f:
        for line in f:
            if version is None:
                m = re.match(r"#\s*PropList-([0-9.]+)\.txt", line)
                if m:
                    version = m.group(1)
            m = pattern.match(line)
            if m:
                lo = int(m.group(1), 16)
                spaces.append((lo, int(m.group(2), 16) if m.group(2) else lo))
    if not spaces:
        sys.exit(f"{path}: no White_Space entries")
    spaces.sort()
    merged = [list(spaces[0])]
    for lo, hi in spaces[1:]:
        if lo == merged[-1][1] + 1:
            merged[-1][1] = hi
        else:
            merged.append([lo, hi])
    return version or "unknown", merged


def case_ranges(mapping):
    ranges = []  # [lo, hi, stride, delta]
    for code in sorted(mapping):
        delta = mapping[code] - code
        if ranges and ranges[-1][3] == delta:
            last = ranges[-1]
            step = code - last[1]
            if last[0] == last[1] and step in (1, 2):
                last[1], last[2] = code, step
                continue
            if last[0] != last[1] and step == last[2]:
                last[1] = code
                continue
        ranges.append([code, code, 1, delta])
    # The ranges must give back exactly the mapping they were made from.
    expanded = {}
    for lo, hi, stride, delta in ranges:
        for code in range(lo, hi + 1, stride):
            expanded[code] = code + delta
    if expanded != mapping:
        sys.exit("internal error: the case ranges do not reproduce the mapping")
    return ranges


def write_table(out, name, ranges):
    out.write(f"constexpr CaseRange {name}[] = {{\n")
    for lo, hi, stride, delta in ranges:
        out.write(f"    {{0x{lo:05x}, 0x{hi:05x}, {stride}, {delta}}},\n")
    out.write("};\n\n")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    data, proplist, target = sys.argv[1:]
    upper, lower = read_case_mappings(data)
    version, spaces = read_white_space(proplist)
    with open(target, "w", encoding="utf-8") as out:
        out.write(f"// Generated at build time from the Unicode Character Database {version}\n")
        out.write("// by cmake/unicode_tables.py.\n")
        out.write('#include "base/unicode_tables.h"\n\n')
        out.write("namespace morva::unicode {\nnamespace {\n\n")
        write_table(out, "upper", case_ranges(upper))
        write_table(out, "lower", case_ranges(lower))
        out.write("constexpr RuneRange space[] = {\n")
        for lo, hi in spaces:
            out.write(f"    {{0x{lo:05x}, 0x{hi:05x}}},\n")
        out.write("};\n\n}  // namespace\n\n")
        out.write("const std::span<const CaseRange> kUpperRanges(upper);\n")
        out.write("const std::span<const CaseRange> kLowerRanges(lower);\n")
        out.write("const std::span<const RuneRange> kSpaceRanges(space);\n\n")
        out.write("}  // namespace morva::unicode\n")


if __name__ == "__main__":
    main()
