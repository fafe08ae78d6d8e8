#!/usr/bin/env python3
"""Checks a town made of copies of a small one (bench/replicated_town.h) with dbfread.

  check_replicated_town.py SMALL_DATA LARGE_DATA COPIES [HOUSEHOLDS_PER_COPY_CHECKED]

For every table of SMALL_DATA with an IDGOS field: LARGE_DATA's table holds COPIES times its
records, and for a sample of households (spread over the small town) in every copy, each of
the household's records equals the small town's with the identifiers moved (each field named
like a [SERVER] counter of the settings by k times the counter, ROL by k times the largest
roll of Gospodar). Tables without households are equal record for record. The settings'
counters stand past the last copy. Prints what differs and exits 1; prints a summary and
exits 0 when all agree.
"""
import configparser
import os
import sys

import dbfread


def table_files(folder):
    return {name.lower(): os.path.join(folder, name) for name in os.listdir(folder)
            if name.lower().endswith('.dbf')}


def counters(folder):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str.upper
    with open(os.path.join(folder, 'Kadrela.set'), encoding='cp1250') as f:
        ini.read_string(f.read())
    section = next(s for s in ini.sections() if s.upper() == 'SERVER')
    return {k: int(v) for k, v in ini[section].items() if v.isdigit()}


def records(path):
    return dbfread.DBF(path, encoding='cp1250', load=False, char_decode_errors='strict')


def main():
    small, large, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
    per_copy = int(sys.argv[4]) if len(sys.argv) > 4 else 7
    shifts = counters(small)
    after = counters(large)
    faults = []
    for key, value in shifts.items():
        if after.get(key) != value * copies:
            faults.append(f'counter {key}: {after.get(key)}, expected {value * copies}')
    small_tables, large_tables = table_files(small), table_files(large)
    rolls = [int(r['ROL']) for r in records(small_tables['gospodar.dbf']) if (r['ROL'] or '').isdigit()]
    roll_shift = max(rolls) if rolls else 0
    idgos_step = shifts['IDGOS']
    checked = 0
    sampled = 0
    for name, path in sorted(small_tables.items()):
        source = records(path)
        if name not in large_tables:
            faults.append(f'{name} missing')
            continue
        target = records(large_tables[name])
        if 'IDGOS' not in [f.name.upper() for f in source.fields]:
            if list(source) != list(target):
                faults.append(f'{name}: not copied as it was')
            continue
        rows = list(source)
        ids = sorted({r['IDGOS'] for r in rows})
        sample = set(ids[:: max(1, len(ids) // per_copy)]) if ids else set()
        sampled = max(sampled, len(sample))
        by_household = {}
        for r in rows:
            if r['IDGOS'] in sample:
                by_household.setdefault(r['IDGOS'], []).append(r)
        seen = {}
        count = 0
        for r in target:
            count += 1
            k, base = divmod(int(r['IDGOS']), idgos_step)
            if base in sample:
                seen.setdefault((k, base), []).append(r)
        if count != len(rows) * copies:
            faults.append(f'{name}: {count} records, expected {len(rows)} x {copies}')
        for base, own in by_household.items():
            for k in range(copies):
                got = seen.get((k, base), [])
                if len(got) != len(own):
                    faults.append(f'{name}: household {base} copy {k}: {len(got)} records, expected {len(own)}')
                    continue
                for want, have in zip(own, got):
                    moved = dict(want)
                    for field in moved:
                        upper = field.upper()
                        if upper in shifts and moved[field] is not None:
                            moved[field] += shifts[upper] * k
                        elif upper == 'ROL' and (moved[field] or '').isdigit():
                            moved[field] = str(int(moved[field]) + roll_shift * k)
                    if moved != dict(have):
                        faults.append(f'{name}: household {base} copy {k}: {dict(have)} != {moved}')
                        break
                checked += len(own)
    for fault in faults[:20]:
        print(fault)
    if faults:
        return 1
    print(f'{copies} copies agree: {checked} records of up to {sampled} households a table compared')
    return 0


if __name__ == '__main__':
    sys.exit(main())
