#!/usr/bin/env python3
"""Writes the C++ table of src/platform/zone_names_windows.cpp: for every
Windows time zone, the abbreviations the zone database gives the same zone
today, standard and daylight, with their offsets.

    windows_zones.py windowsZones.xml ZONEINFO_DIR OUT.cpp

windowsZones.xml (Unicode CLDR) names the zone database's zone of each
Windows zone (its "001" territory); the zone's TZif file in ZONEINFO_DIR
ends in a POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3") that holds the
abbreviations and offsets in force. Zones without a name of letters have
numeric ones there ("<+0330>-3:30"), which are kept as they are.
"""
import re
import struct
import sys
import xml.etree.ElementTree as ET


def read_windows_zones(path):
    root = ET.parse(path).getroot()
    zones = {}
    for m in root.iter("mapZone"):
        if m.get("territory") == "001":
            zones[m.get("other")] = m.get("type")
    if not zones:
        sys.exit(f"{path}: no zone of territory 001")
    return zones


def tz_rule(path):
    """The POSIX TZ rule at the end of a TZif file of version 2 or later."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"TZif" or data[4:5] < b"2":
        sys.exit(f"{path}: not a TZif file of version 2 or later")

    def block_end(start, time_size):
        isut, isstd, leap, times, types, chars = struct.unpack(">6l", data[start + 20 : start + 44])
        return start + 44 + times * (time_size + 1) + types * 6 + chars + leap * (time_size + 4) + isstd + isut

    second = block_end(0, 4)
    footer = data[block_end(second, 8) :]
    if not (footer.startswith(b"\n") and footer.endswith(b"\n")):
        sys.exit(f"{path}: no TZ rule after the data")
    return footer[1:-1].decode("ascii")


RULE = re.compile(
    r"(?P<std><[^>]+>|[A-Za-z]+)(?P<stdoff>[+-]?[\d:]+)"
    r"(?:(?P<dst><[^>]+>|[A-Za-z]+)(?P<dstoff>[+-]?[\d:]+)?)?(?:,.*)?$"
)


def west_seconds(text):
    sign = -1 if text.startswith("-") else 1
    parts = [int(p) for p in text.lstrip("+-").split(":")] + [0, 0]
    return sign * (parts[0] * 3600 + parts[1] * 60 + parts[2])


def abbreviations(rule, where):
    """(standard, offset east, daylight, offset east); daylight is "" for a
    zone without daylight saving."""
    m = RULE.match(rule)
    if not m:
        sys.exit(f"{where}: cannot read the TZ rule {rule!r}")
    std = m.group("std").strip("<>")
    std_east = -west_seconds(m.group("stdoff"))
    if not m.group("dst"):
        return std, std_east, "", 0
    dst = m.group("dst").strip("<>")
    dst_east = -west_seconds(m.group("dstoff")) if m.group("dstoff") else std_east + 3600
    return std, std_east, dst, dst_east


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    mapping, zoneinfo, target = sys.argv[1:]
    rows = []
    for windows_name, zone in sorted(read_windows_zones(mapping).items()):
        if not re.fullmatch(r"[\w .+()-]+", windows_name):
            sys.exit(f"{mapping}: unexpected Windows zone name {windows_name!r}")
        path = f"{zoneinfo}/{zone}"
        rows.append((windows_name, zone) + abbreviations(tz_rule(path), path))
    with open(target, "w", encoding="utf-8") as out:
        out.write("// Generated at build time from Unicode CLDR's windowsZones.xml and the\n")
        out.write("// zone database by cmake/windows_zones.py.\n")
        out.write('#include "platform/zone_names_windows.h"\n\n')
        out.write("namespace morva::platform {\nnamespace {\n\n")
        out.write("constexpr WindowsZone zones[] = {\n")
        for windows_name, zone, std, std_east, dst, dst_east in rows:
            out.write(f'    {{L"{windows_name}", {std_east}, "{std}", {dst_east}, "{dst}"}},  // {zone}\n')
        out.write("};\n\n}  // namespace\n\n")
        out.write("const std::span<const WindowsZone> kWindowsZones(zones);\n\n")
        out.write("}  // namespace morva::platform\n")


if __name__ == "__main__":
    main()
