# Opens a workbook with Debian's xlrd (formatting_info=True) and runs the checks a test
# passes in: a reader we did not write tells whether our files hold what we meant.
# Usage: python3 xlrd_probe.py WORKBOOK CHECKS.py ; exits non-zero with the failure.
import struct
import sys

import xlrd
from xlrd import compdoc, formula

path = sys.argv[1]
book = xlrd.open_workbook(path, formatting_info=True)
sh = book.sheet_by_index(0)


def v(r, c):
    return sh.cell_value(r, c)


def xf(r, c):
    return book.xf_list[sh.cell_xf_index(r, c)]


def font(r, c):
    return book.font_list[xf(r, c).font_index]


def fmt(r, c):
    return book.format_map[xf(r, c).format_key].format_str


def records(sheet=0, file=None):
    """[(id, data)] of a sheet's records (sheet=None: the globals), CONTINUE records left
    separate, from our workbook or from another file."""
    other = book if file is None else xlrd.open_workbook(file, formatting_info=True)
    with open(file or path, 'rb') as f:
        data = f.read()
    doc = compdoc.CompDoc(data)
    # Sheet positions are counted the way xlrd located the stream.
    mem, base, size = doc.locate_named_stream('Workbook')
    pos = base if sheet is None else other._sh_abs_posn[sheet]
    out = []
    while pos + 4 <= base + size:
        rid, length = struct.unpack('<HH', mem[pos:pos + 4])
        out.append((rid, mem[pos + 4:pos + 4 + length]))
        pos += 4 + length
        if rid == 0x000A:
            break
    return out


def formulas(sheet=0):
    """{(row, col): text} of every FORMULA record of a sheet, decompiled by xlrd."""
    out = {}
    for rid, body in records(sheet):
        if rid == 0x0006:
            row, col = struct.unpack('<HH', body[0:4])
            cce = struct.unpack('<H', body[20:22])[0]
            out[(row, col)] = formula.decompile_formula(book, body[22:22 + cce], cce, formula.FMLA_TYPE_CELL, row, col)
    return out


def margins(sheet=0):
    """(left, right, top, bottom) in inches from the margin records."""
    found = {rid: struct.unpack('<d', body)[0] for rid, body in records(sheet) if rid in (0x26, 0x27, 0x28, 0x29)}
    return tuple(found.get(k) for k in (0x26, 0x27, 0x28, 0x29))


def header_footer(sheet=0):
    """The raw data of the HEADER and FOOTER records (empty data: no text)."""
    found = {rid: body for rid, body in records(sheet) if rid in (0x14, 0x15)}
    return found.get(0x14), found.get(0x15)


def check(cond, msg):
    if not cond:
        raise AssertionError(msg)


exec(open(sys.argv[2]).read())
