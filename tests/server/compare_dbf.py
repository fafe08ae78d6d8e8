#!/usr/bin/env python3
"""Compares the dBase tables of two folders with dbfread, a reader we did not write.

Every .dbf file of EXPECTED must be in ACTUAL under the same name, with the same field
declarations (name, type, width, decimals) and the same live records in the same order,
value by value; ACTUAL must hold no other table. Prints each difference and exits 1 when
there is one; prints "N tables equal" otherwise.
Usage: compare_dbf.py EXPECTED ACTUAL
"""
import pathlib
import sys

from dbfread import DBF


def tables(folder):
    return {p.name: p for p in sorted(pathlib.Path(folder).iterdir()) if p.suffix.lower() == ".dbf"}


def read(path):
    table = DBF(str(path), encoding="cp1250", char_decode_errors="strict", load=True)
    fields = [(f.name, f.type, f.length, f.decimal_count) for f in table.fields]
    return fields, [list(r.values()) for r in table.records]


def main():
    expected, actual = tables(sys.argv[1]), tables(sys.argv[2])
    faults = []
    for name in sorted(set(expected) | set(actual)):
        if name not in actual:
            faults.append(f"{name}: missing")
            continue
        if name not in expected:
            faults.append(f"{name}: not in the original folder")
            continue
        fields, records = read(expected[name])
        got_fields, got_records = read(actual[name])
        if fields != got_fields:
            faults.append(f"{name}: fields {got_fields}, expected {fields}")
            continue
        if len(records) != len(got_records):
            faults.append(f"{name}: {len(got_records)} records, expected {len(records)}")
            continue
        for number, (want, got) in enumerate(zip(records, got_records)):
            for (field, *_), w, g in zip(fields, want, got):
                if w != g:
                    faults.append(f"{name} record {number} {field}: {g!r}, expected {w!r}")
    for fault in faults[:50]:
        print(fault)
    if faults:
        return 1
    print(f"{len(expected)} tables equal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
