#!/usr/bin/env python3
"""Checks the resources inside a built Tarvel.exe against the templates the program is built on.

    check_resources.py Tarvel.exe

Reads the executable's resource section (PE format) and compares dialogs 102, 100 and 130 (every
control in template order: id, class, text, position, size, style), icon 128, bitmap 129, string
101, the version information and the manifest. Prints each difference; exits 1 if there is any.
"""

import struct
import sys

# --- Window styles ---------------------------------------------------------------------------

WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_CAPTION, WS_BORDER, WS_VSCROLL, WS_SYSMENU = 0x00C00000, 0x00800000, 0x00200000, 0x00080000
WS_GROUP, WS_TABSTOP = 0x00020000, 0x00010000
DS_SETFONT, DS_MODALFRAME, DS_FIXEDSYS = 0x40, 0x80, 0x08
WS_EX_APPWINDOW = 0x00040000
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_GROUPBOX, BS_MULTILINE = 0, 1, 3, 7, 0x2000
SS_LEFT, SS_RIGHT, SS_ICON, SS_BITMAP = 0, 2, 3, 0x0E
SS_NOPREFIX, SS_NOTIFY, SS_CENTERIMAGE, SS_REALSIZEIMAGE, SS_SUNKEN = 0x80, 0x100, 0x200, 0x800, 0x1000
ES_AUTOHSCROLL, ES_READONLY = 0x80, 0x800
CBS_DROPDOWNLIST = 3
LBS_NOTIFY, LBS_NOINTEGRALHEIGHT = 1, 0x100

CHILD = WS_CHILD | WS_VISIBLE
GROUP_BOX = ("Button", CHILD | BS_GROUPBOX)
BUTTON = ("Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP)
LABEL = ("Static", CHILD | SS_LEFT | SS_CENTERIMAGE | WS_GROUP)
READ_ONLY_EDIT = ("Edit", CHILD | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP)
CHECK_BOX = ("Button", CHILD | BS_AUTOCHECKBOX | WS_TABSTOP)

# (id, (class, style), text, x, y, width, height); text None: an ordinal resource id.
MAIN_WINDOW = [
    (-1, GROUP_BOX, "Velmora configure", 7, 41, 176, 137),
    (-1, GROUP_BOX, "Serial port", 7, 7, 224, 33),
    (1000, ("ComboBox", CHILD | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP), "", 15, 20, 64, 95),
    (1001, BUTTON, "Open", 141, 20, 36, 12),
    (-1, LABEL, "User BPS 1", 15, 54, 45, 12),
    (1002, READ_ONLY_EDIT, "", 68, 54, 75, 12),
    (1003, BUTTON, "Set", 151, 54, 25, 12),
    (1004, BUTTON, "Close", 185, 20, 36, 12),
    (1005, BUTTON, "Research", 88, 20, 46, 12),
    (1025, ("Static", CHILD | SS_BITMAP | SS_NOTIFY | SS_REALSIZEIMAGE | SS_SUNKEN), 129, 238, 7, 105, 34),
    (-1, LABEL, "User BPS 2", 15, 67, 45, 12),
    (1006, READ_ONLY_EDIT, "", 68, 67, 75, 12),
    (1007, BUTTON, "Set", 151, 67, 25, 12),
    (-1, LABEL, "User BPS 3", 15, 80, 45, 12),
    (1008, READ_ONLY_EDIT, "", 68, 80, 75, 12),
    (1009, BUTTON, "Set", 151, 80, 25, 12),
    (-1, LABEL, "User BPS 4", 15, 93, 45, 12),
    (1010, READ_ONLY_EDIT, "", 68, 93, 75, 12),
    (1011, BUTTON, "Set", 151, 93, 25, 12),
    (-1, LABEL, "User BPS 5", 15, 106, 45, 12),
    (1012, READ_ONLY_EDIT, "", 68, 106, 75, 12),
    (1013, BUTTON, "Set", 151, 106, 25, 12),
    (-1, LABEL, "User BPS 6", 15, 119, 45, 12),
    (1014, READ_ONLY_EDIT, "", 68, 119, 75, 12),
    (1015, BUTTON, "Set", 151, 119, 25, 12),
    (-1, GROUP_BOX, "Repeater device status", 190, 40, 153, 197),
    (-1, LABEL, "CAN0 TX count", 200, 54, 81, 12),
    (1016, BUTTON, "Load", 72, 158, 46, 15),
    (1017, BUTTON, "Save", 127, 158, 46, 15),
    (1018, READ_ONLY_EDIT, "", 286, 54, 48, 12),
    (-1, LABEL, "CAN0 RX count", 200, 67, 81, 12),
    (1019, READ_ONLY_EDIT, "", 286, 67, 48, 12),
    (-1, LABEL, "CAN0 Error count", 200, 80, 81, 12),
    (1020, READ_ONLY_EDIT, "", 286, 80, 48, 12),
    (-1, LABEL, "CAN0 Bus-off count", 200, 93, 81, 12),
    (1021, READ_ONLY_EDIT, "", 286, 93, 48, 12),
    (-1, LABEL, "CAN0 TX Warning count", 200, 106, 81, 12),
    (1022, READ_ONLY_EDIT, "", 286, 106, 48, 12),
    (-1, LABEL, "CAN0 RX Warning count", 200, 119, 81, 12),
    (1023, READ_ONLY_EDIT, "", 286, 119, 48, 12),
    (-1, LABEL, "CAN1 TX count", 200, 132, 81, 12),
    (1032, READ_ONLY_EDIT, "", 286, 132, 48, 12),
    (-1, LABEL, "CAN1 RX count", 200, 145, 81, 12),
    (1033, READ_ONLY_EDIT, "", 286, 145, 48, 12),
    (-1, LABEL, "CAN1 Error count", 200, 158, 81, 12),
    (1034, READ_ONLY_EDIT, "", 286, 158, 48, 12),
    (-1, LABEL, "CAN1 Bus-off count", 200, 171, 81, 12),
    (1035, READ_ONLY_EDIT, "", 286, 171, 48, 12),
    (-1, LABEL, "CAN1 TX Warning count", 200, 184, 81, 12),
    (1036, READ_ONLY_EDIT, "", 286, 184, 48, 12),
    (-1, LABEL, "CAN1 RX Warning count", 200, 197, 81, 12),
    (1037, READ_ONLY_EDIT, "", 286, 197, 48, 12),
    (1038, ("Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP), "Read", 242, 215, 49, 16),
    (-1, GROUP_BOX, "Firmware", 7, 180, 176, 57),
    (1024, BUTTON, "Read F/W version", 15, 193, 77, 12),
    (1039, READ_ONLY_EDIT, "", 97, 193, 77, 12),
    (1040, ("Button", CHILD | BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP), "F/W Update v1.3", 15, 209, 77, 12),
    (1041, CHECK_BOX, "CAN0 listen mode enable", 15, 135, 98, 8),
    (1042, CHECK_BOX, "CAN1 listen mode enable", 15, 145, 98, 8),
    (1044, ("msctls_progress32", CHILD | WS_BORDER), "", 15, 224, 160, 9),
    (1045, ("Static", CHILD | SS_RIGHT | SS_CENTERIMAGE | WS_GROUP), " ", 97, 209, 77, 8),
    (1026, BUTTON, "Default", 18, 158, 46, 15),
]

ABOUT_BOX = [
    (-1, ("Static", CHILD | SS_ICON), 128, 14, 14, 20, 20),
    (-1, ("Static", CHILD | SS_LEFT | SS_NOPREFIX | WS_GROUP), "Tarvel, Version 1.3", 42, 14, 114, 8),
    (-1, ("Static", CHILD | SS_LEFT | WS_GROUP), None, 42, 26, 114, 8),  # the notice: any text
    (1, ("Button", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP), "OK", 113, 41, 50, 14),
]

BPS_SETTING = [
    (1, BUTTON, "OK", 45, 138, 43, 16),
    (2, BUTTON, "CANCEL", 96, 138, 43, 16),
    (-1, LABEL, "CAN BPS", 7, 7, 40, 12),
    (-1, LABEL, "Sampling point", 83, 7, 57, 12),
    (1042, ("ListBox", CHILD | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP), "", 83, 22, 57, 110),
    (1043, ("ListBox", CHILD | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP), "", 7, 22, 71, 110),
]

# id: (style, ex style, (width, height), caption, (points, face, weight or None), controls)
DIALOGS = {
    102: (0x90C800C0, WS_EX_APPWINDOW, (355, 246), "Tarvel v1.3 - Velmora v2 setting program",
          (9, "Microsoft Sans Serif", 400, 0, 0), MAIN_WINDOW),
    100: (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, (170, 62),
          "Tarvel infomation", (9, "MS Shell Dlg", None, None, None), ABOUT_BOX),
    130: (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS, 0,
          (152, 163), "CAN BPS Setting", (8, "MS Shell Dlg", None, None, None), BPS_SETTING),
}

VERSION_STRINGS = {
    "CompanyName": "Kestova",
    "FileDescription": "Velmora v2 setting program",
    "FileVersion": "1.3.0.0",
    "InternalName": "Tarvel.exe",
    "LegalCopyright": None,  # the notice: any non-empty text
    "OriginalFilename": "Tarvel.exe",
    "ProductName": "Tarvel",
    "ProductVersion": "1.3.0.0",
}

RT_ICON, RT_BITMAP, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 2, 5, 6, 14, 16, 24
CONTROL_CLASSES = {0x80: "Button", 0x81: "Edit", 0x82: "Static", 0x83: "ListBox", 0x84: "ScrollBar",
                   0x85: "ComboBox"}

# --- Reading the executable --------------------------------------------------------------------


def read_resources(image):
    """{(type, name): [(language, bytes)]} from the .rsrc section; type and name as int or str."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    magic = struct.unpack_from("<H", image, pe + 24)[0]
    directories = pe + 24 + (112 if magic == 0x20B else 96)
    rsrc_rva, _ = struct.unpack_from("<II", image, directories + 2 * 8)
    table = pe + 24 + optional_size
    spans = []
    for i in range(sections):
        _, vsize, rva, raw_size, raw_ptr = struct.unpack_from("<8sIIII", image, table + 40 * i)
        spans.append((rva, max(vsize, raw_size), raw_ptr))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} outside every section")

    base = offset(rsrc_rva)

    def name_of(entry_name):
        if entry_name & 0x80000000:
            at = base + (entry_name & 0x7FFFFFFF)
            length = struct.unpack_from("<H", image, at)[0]
            return image[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return entry_name

    def entries(directory):
        named, ids = struct.unpack_from("<12xHH", image, base + directory)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", image, base + directory + 16 + 8 * i)
            yield name_of(name), target

    found = {}
    for rtype, type_dir in entries(0):
        for name, name_dir in entries(type_dir & 0x7FFFFFFF):
            for language, leaf in entries(name_dir & 0x7FFFFFFF):
                data_rva, size = struct.unpack_from("<II", image, base + leaf)
                found.setdefault((rtype, name), []).append(
                    (language, bytes(image[offset(data_rva):offset(data_rva) + size])))
    return found


def sz_or_ord(data, at):
    """(value, next offset): None, an ordinal int or a string."""
    first = struct.unpack_from("<H", data, at)[0]
    if first == 0:
        return None, at + 2
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def parse_dialog(data):
    version, signature = struct.unpack_from("<HH", data, 0)
    if (version, signature) != (1, 0xFFFF):
        raise ValueError("not an extended dialog template")
    _, ex_style, style, count, x, y, cx, cy = struct.unpack_from("<IIIHhhhh", data, 4)
    at = 26
    _, at = sz_or_ord(data, at)  # menu
    _, at = sz_or_ord(data, at)  # class
    caption, at = sz_or_ord(data, at)
    font = None
    if style & DS_SETFONT:
        points, weight, italic, charset = struct.unpack_from("<HHBB", data, at)
        face, at = sz_or_ord(data, at + 6)
        font = (points, face, weight, italic, charset)
    controls = []
    for _ in range(count):
        at = (at + 3) & ~3
        _, c_ex_style, c_style, c_x, c_y, c_cx, c_cy, c_id = struct.unpack_from("<IIIhhhhi", data, at)
        cls, at = sz_or_ord(data, at + 24)
        text, at = sz_or_ord(data, at)
        extra = struct.unpack_from("<H", data, at)[0]
        at += 2 + extra
        controls.append({"id": c_id, "class": CONTROL_CLASSES.get(cls, cls), "text": text,
                         "style": c_style, "ex_style": c_ex_style, "rect": (c_x, c_y, c_cx, c_cy)})
    return {"style": style, "ex_style": ex_style, "size": (cx, cy), "caption": caption,
            "font": font, "controls": controls}


def string_of_block(data, index):
    at = 0
    for _ in range(index):
        at += 2 + 2 * struct.unpack_from("<H", data, at)[0]
    length = struct.unpack_from("<H", data, at)[0]
    return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")


def version_strings(data):
    """The key/value pairs of every String of the VERSIONINFO (walked as nested blocks)."""
    found = {}

    def walk(at, end, depth):
        while at < end:
            length, value_length, kind = struct.unpack_from("<HHH", data, at)
            key, value_at = sz_or_ord(data, at + 6)
            value_at = (value_at + 3) & ~3
            if depth == 3 and kind == 1:
                found[key] = data[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
            children = value_at + (2 * value_length if kind == 1 else value_length)
            walk((children + 3) & ~3, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk(0, len(data), 0)
    return found


# --- Checks ------------------------------------------------------------------------------------


def check(problems, what, actual, expected):
    if actual != expected:
        problems.append(f"{what}: {actual!r}, expected {expected!r}")


def check_dialog(problems, resources, dialog_id):
    style, ex_style, size, caption, font, controls = DIALOGS[dialog_id]
    if (RT_DIALOG, dialog_id) not in resources:
        problems.append(f"dialog {dialog_id} missing")
        return
    dialog = parse_dialog(resources[(RT_DIALOG, dialog_id)][0][1])
    name = f"dialog {dialog_id}"
    check(problems, f"{name} style", hex(dialog["style"]), hex(style))
    check(problems, f"{name} ex style", hex(dialog["ex_style"]), hex(ex_style))
    check(problems, f"{name} size", dialog["size"], size)
    check(problems, f"{name} caption", dialog["caption"], caption)
    points, face, weight, italic, charset = font
    actual = dialog["font"]
    check(problems, f"{name} font", actual[:2], (points, face))
    if weight is not None:
        check(problems, f"{name} font weight, italic, charset", actual[2:], (weight, italic, charset))
    check(problems, f"{name} control count", len(dialog["controls"]), len(controls))
    for order, (control, expected) in enumerate(zip(dialog["controls"], controls), start=1):
        c_id, (c_class, c_style), text, x, y, cx, cy = expected
        where = f"{name} control {order} (id {c_id})"
        check(problems, f"{where} id", control["id"], c_id)
        # Window class names are case-insensitive; resource compilers store them either way.
        actual_class = control["class"]
        check(problems, f"{where} class",
              actual_class.lower() if isinstance(actual_class, str) else actual_class, c_class.lower())
        check(problems, f"{where} style", hex(control["style"]), hex(c_style))
        check(problems, f"{where} ex style", control["ex_style"], 0)
        check(problems, f"{where} rect", control["rect"], (x, y, cx, cy))
        if text is None:
            if not control["text"]:
                problems.append(f"{where}: empty text")
        else:
            check(problems, f"{where} text", control["text"] or "", text)


def check_images(problems, resources):
    groups = resources.get((RT_GROUP_ICON, 128))
    if not groups:
        problems.append("icon group 128 missing")
    else:
        data = groups[0][1]
        count = struct.unpack_from("<H", data, 4)[0]
        images = [struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i) for i in range(count)]
        check(problems, "icon 128 sizes", sorted((w, h) for w, h, *_ in images),
              [(16, 16), (24, 24), (32, 32), (48, 48)])
        for w, _, colours, _, _, bits, _, icon_id in images:
            header = resources[(RT_ICON, icon_id)][0][1]
            check(problems, f"icon 128 {w} px bits per pixel", struct.unpack_from("<H", header, 14)[0], 8)
            check(problems, f"icon 128 {w} px palette", struct.unpack_from("<I", header, 32)[0], 256)
    bitmaps = resources.get((RT_BITMAP, 129))
    if not bitmaps:
        problems.append("bitmap 129 missing")
    else:
        width, height, _, bits = struct.unpack_from("<iiHH", bitmaps[0][1], 4)
        check(problems, "bitmap 129", (width, height, bits), (180, 60, 24))


def check_texts(problems, resources):
    block = resources.get((RT_STRING, 101 // 16 + 1))
    if not block:
        problems.append("string 101 missing")
    else:
        language, data = block[0]
        check(problems, "string table language", language, 0x0412)
        check(problems, "string 101", string_of_block(data, 101 % 16), "Tarvel 정보(&A)...")
    versions = resources.get((RT_VERSION, 1))
    if not versions:
        problems.append("version information missing")
    else:
        data = versions[0][1]
        fixed = data.find(struct.pack("<I", 0xFEEF04BD))
        ms, ls, pms, pls = struct.unpack_from("<IIII", data, fixed + 8)
        check(problems, "file version", (ms, ls), (0x00010003, 0))
        check(problems, "product version", (pms, pls), (0x00010003, 0))
        file_os, file_type = struct.unpack_from("<II", data, fixed + 32)
        check(problems, "file OS and type", (file_os, file_type), (4, 1))
        strings = version_strings(data)
        for key, value in VERSION_STRINGS.items():
            if value is None:
                if not strings.get(key):
                    problems.append(f"version string {key} empty")
            else:
                check(problems, f"version string {key}", strings.get(key), value)
        if b"0\0004\0000\0009\0000\0004\000B\0000\0" not in data and \
                b"0\0004\0000\0009\0000\0004\000b\0000\0" not in data:
            problems.append("version strings not in block 040904B0")
    manifests = resources.get((RT_MANIFEST, 1))
    if not manifests:
        problems.append("manifest 1 missing")
    else:
        text = manifests[0][1].decode("utf-8")
        for needle in ('level="asInvoker"', 'uiAccess="false"', 'name="Microsoft.Windows.Common-Controls"',
                       'version="6.0.0.0"', 'processorArchitecture="*"'):
            if needle not in text:
                problems.append(f"manifest lacks {needle}")


def main():
    with open(sys.argv[1], "rb") as exe:
        resources = read_resources(exe.read())
    problems = []
    for dialog_id in DIALOGS:
        check_dialog(problems, resources, dialog_id)
    check_images(problems, resources)
    check_texts(problems, resources)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} difference(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
