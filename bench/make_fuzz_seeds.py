#!/usr/bin/env python3
"""Writes seed corpora for the fuzz targets of this folder.

    bench/make_fuzz_seeds.py <application directory, e.g. build/bin> <output folder>

makes <output>/inifile and <output>/workbook. The settings target needs no
seeds: any bytes make a record.
"""
import os
import struct
import sys
import zipfile


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def ini_seeds(app_dir, out):
    folder = os.path.join(out, "inifile")
    files = {
        "crlf": b"[Server]\r\nDBMod=2\r\n[Station]\r\nCId=01\r\n[Path]\r\nDevice Path=/media/a\r\n",
        "lone-cr": b"[Path]\nDevice Path=/media/OLD\r[Server]\rDBMod=2\n",
        "nul-padding": b"[Server]\r\nDBMod=2\r\n" + b"\0" * 64,
        "no-bracket": b"[Server\r\nDBMod=2\r\n;comment\r\nDBMod=0",
        "utf16": "\ufeff[Path]\r\nDevice Path=/media/\u7528\u6237\r\n".encode("utf-16-le"),
    }
    shipped = os.path.join(app_dir, "Config.ini")
    if os.path.exists(shipped):
        files["shipped"] = open(shipped, "rb").read()
    for name, body in files.items():
        # Section and key chosen by the first byte, then a value of 8 bytes.
        write(folder, name, bytes([0x09, 8]) + b"/media/b" + body)


def workbook_seeds(app_dir, out):
    folder = os.path.join(out, "workbook")
    template = os.path.join(app_dir, "Thermal indicator settings, USER.xlsx")
    raw = open(template, "rb").read()
    write(folder, "template-zip", raw)
    listed = bytearray(b"\x01")
    with zipfile.ZipFile(template) as z:
        for info in z.infolist():
            name = info.filename.encode()
            data = z.read(info)
            listed += bytes([len(name)]) + name + struct.pack("<I", len(data)) + data
    write(folder, "template-parts", bytes(listed))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ini_seeds(sys.argv[1], sys.argv[2])
    workbook_seeds(sys.argv[1], sys.argv[2])
