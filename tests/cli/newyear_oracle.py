#!/usr/bin/python3
# The balances at 31 December 2012 of every household of last year's folder, worked out
# here from the dBase files (read with dbfread, not with our engine), compared with page 11
# (Pag8) and the new amounts owed of the new year's folder. Prints "ok" or the differences.
#   newyear_oracle.py OLD_DATA NEW_DATA
import sys
from collections import defaultdict
from dbfread import DBF

old, new = sys.argv[1], sys.argv[2]


def rows(folder, name):
    return list(DBF(folder + "/" + name, encoding="cp1250", char_decode_errors="replace"))


def n(v):
    return int(round(float(v or 0)))


def rounded(x):
    t = int(x)  # toward zero
    return t + 1 if x - t >= 0.5 else t


def increase(amount, due_year, due_month):
    if amount <= 0:
        return 0
    months = (2012 * 12 + 12) - (due_year * 12 + due_month)
    return rounded(amount * 2 * months / 100) if months > 0 else 0


LINE = {"Impozit pe teren extravilan": 1, "Impozit pe cladiri": 2, "Impozit pe teren intravilan": 3,
        "Impozit pe mijloace de transport": 4, "Vehicule lente": 5, "Taxa pe pasune": 6, "Concesionari": 7,
        "Iluminat": 8, "Salubritate": 9, "PSI": 10, "Paza": 11}

notax = {n(h["IDGOS"]): (h["NOTAX"] or "").strip() == "DA" for h in rows(old, "Gospodar.dbf")}
net = defaultdict(int)
pen = defaultdict(int)
fees = defaultdict(int)
claims = defaultdict(int)
for r in rows(old, "SoldCalc.dbf"):
    g, k = n(r["IDGOS"]), LINE.get((r["GRUPA"] or "").strip(), 0)
    if g not in notax or not 1 <= k <= 4:
        continue
    s, rest, dator, depoz, major, scut = (n(r[f]) for f in ("SUMA", "REST", "DATOR", "DEPOZ", "MAJOR", "SCUTIRE"))
    arrears, inc = (-depoz if depoz > 0 else 0), 0
    if dator > 0:
        arrears += dator
        if arrears > 0:
            inc += increase(arrears, 2012, 1)  # from 1 January
    cur = 0
    if scut == 0:
        cur = rest
        if s >= 50:
            first, second = s // 2, s - s // 2
            u1, u2 = (0, rest) if second >= rest else (max(rest - second, 0), second)
        else:
            u1, u2 = rest, 0
        base = u1 + min(arrears, 0)
        if base > 0:
            inc += increase(base, 2012, 3)
        base = u2 if base >= 0 else base + u2
        if base > 0:
            inc += increase(base, 2012, 9)
    total = arrears + cur - scut
    net[g, k] += total
    pen[g, k] += 0 if (notax[g] or total < 0) else inc + major
for d in rows(old, "Debit.dbf"):
    g, k = n(d["IDGOS"]), LINE.get((d["GRUPA"] or "").strip(), 0)
    if g not in notax or not 1 <= k <= 4:
        continue
    net[g, k] += n(d["SUMAC"])
    if d["PENDATA"]:
        pen[g, k] += increase(n(d["SUMAC"]), d["PENDATA"].year, d["PENDATA"].month)
for c in rows(old, "Datorii.dbf"):
    g, grupa = n(c["IDGOS"]), (c["GRUPA"] or "").strip()
    k = LINE.get(grupa, 0)
    if g not in notax or 1 <= k <= 4:
        continue
    if not (n(c["SUMA"]) != 0 or n(c["REST"]) != 0 or n(c["REDUC"]) > 0):
        continue
    owed = n(c["REST"]) + n(c["SUMA"]) - n(c["REDUC"])
    if k:
        fees[g, k] += owed
    elif owed:
        claims[g, grupa] += owed

problems = []
pag8 = {n(p["IDGOS"]): p for p in rows(new, "Pag8.dbf")}
for g in notax:
    p = pag8.get(g)
    for k in range(1, 12):
        want_lin = max(net[g, k], 0) if k <= 4 else fees[g, k]
        got = {"LIN": n(p["LIN%d" % k]) if p else 0}
        want = {"LIN": want_lin}
        if k <= 4:
            got.update(SOLD=n(p["SOLD%d" % k]) if p else 0, PEN=n(p["PEN%d" % k]) if p else 0)
            want.update(SOLD=max(-net[g, k], 0), PEN=max(pen[g, k], 0))
        if got != want:
            problems.append("IDGOS %d line %d: %s, expected %s" % (g, k, got, want))
new_claims = defaultdict(int)
for c in rows(new, "Datorii.dbf"):
    if (c["TIP"] or "").strip() == "M":
        new_claims[n(c["IDGOS"]), (c["GRUPA"] or "").strip()] += n(c["REST"])
if dict(new_claims) != {k: v for k, v in claims.items() if v}:
    problems.append("claims %s, expected %s" % (dict(new_claims), dict(claims)))
print("\n".join(problems[:20]) if problems else "ok")
