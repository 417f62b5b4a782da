#!/usr/bin/env python3
"""Writes seed corpora for the fuzz targets of this folder.

    bench/make_fuzz_seeds.py <application directory, e.g. build/bin> <output folder>

makes <output>/inifile and <output>/workbook. The settings target needs no
seeds: any bytes make a record.
"""
import os
import re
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
        "windows-1252": b"[Path]\r\nDevice Path=D:\\Ger\xe4t \x80\r\n[Server]\r\nDBMod='2'\r\n",
        "duplicate-section": b"[Path]\nLast Profile Path=/p\n[Server] ; [x]\nDBMod=2\n[PATH]\nDevice Path=/b\x00c\n",
    }
    shipped = os.path.join(app_dir, "Config.ini")
    if os.path.exists(shipped):
        files["shipped"] = open(shipped, "rb").read()
    for name, body in files.items():
        # Section and key chosen by the first byte, then a value of 8 bytes.
        write(folder, name, bytes([0x09, 8]) + b"/media/b" + body)


def listed(parts):
    """The fuzz target's list form of a package: name and data of each part."""
    out = bytearray(b"\x01")
    for name, data in parts:
        out += bytes([len(name.encode())]) + name.encode() + struct.pack("<I", len(data)) + data
    return bytes(out)


def cell(ref, inner):
    return lambda sheet: re.sub(r'<c r="%s"( s="[0-9]+")?/>' % ref, r'<c r="%s"\1>%s</c>' % (ref, inner), sheet, 1)


def with_formulas(parts):
    """The template with formulas in and beside the cells the export writes,
    and a calculation chain: the paths that repair formulas."""
    parts = dict(parts)
    sheet = parts["xl/worksheets/sheet1.xml"].decode()
    for change in (cell("C8", "<f>F7*2</f><v>84</v>"),
                   cell("C9", '<f t="shared" ref="C9:C11" si="0">F7+1</f><v>43</v>'),
                   cell("C10", '<f t="shared" si="0"/><v>1</v>'),
                   cell("C11", '<f t="shared" si="0"/><v>1</v>'),
                   cell("E7", '<f t="array" ref="E7:E8">$C$4*2</f><v>2</v>'),
                   cell("C14", "<f>SUM(C7:C13)+Sheet1!$B$1</f><v>0</v>"),
                   # A shared formula led from a written cell, with a member below the table.
                   cell("C13", '<f t="shared" ref="C13:C17" si="1">B13*2+$C$4</f><v>0</v>')):
        sheet = change(sheet)
    sheet = sheet.replace('<c r="C17" s="2" t="s"><v>19</v></c>', '<c r="C17" s="2"><f t="shared" si="1"/><v>0</v></c>')
    sheet = sheet.replace('<c r="E13" s="4"/></row>', '<c r="E13" s="4"/><c r="F13"><f>C13+D7:E14</f><v>0</v></c></row>')
    parts["xl/worksheets/sheet1.xml"] = sheet.encode()
    parts["xl/calcChain.xml"] = (b'<?xml version="1.0" encoding="UTF-8"?><calcChain xmlns="http://schemas.'
                                 b'openxmlformats.org/spreadsheetml/2006/main"><c r="C8" i="1"/><c r="C9"/>'
                                 b'<c r="C10"/><c r="C11"/></calcChain>')
    rels = parts["xl/_rels/workbook.xml.rels"].decode()
    parts["xl/_rels/workbook.xml.rels"] = rels.replace(
        "</Relationships>",
        '<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'calcChain" Target="calcChain.xml"/></Relationships>').encode()
    types = parts["[Content_Types].xml"].decode()
    parts["[Content_Types].xml"] = types.replace(
        "</Types>",
        '<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.calcChain+xml"/></Types>').encode()
    return list(parts.items())


def workbook_seeds(app_dir, out):
    folder = os.path.join(out, "workbook")
    template = os.path.join(app_dir, "Thermal indicator settings, USER.xlsx")
    write(folder, "template-zip", open(template, "rb").read())
    with zipfile.ZipFile(template) as z:
        parts = [(info.filename, z.read(info)) for info in z.infolist()]
    write(folder, "template-parts", listed(parts))
    write(folder, "formulas-parts", listed(with_formulas(parts)))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ini_seeds(sys.argv[1], sys.argv[2])
    workbook_seeds(sys.argv[1], sys.argv[2])
