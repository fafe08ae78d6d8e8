# Writes the agricultural register's tables as that program keeps them (dBase III with memo
# fields in .dbt files) with Debian's python3-dbf, an independent dBase writer.
#   write(folder, rows)  rows: {"Identificare.dbf": [{"IDID": 1, ...}, ...], ...}
import os
import dbf

NUMS = lambda prefix, n, kind: '; '.join('%s%d %s' % (prefix, i, kind) for i in range(1, n + 1))

FIELDS = {
    'Volume.dbf': 'IDVOL N(10,0); LOCALIT C(40); TIPRA N(1,0); NOTE M',
    'Identificare.dbf': 'IDID N(10,0); IDVOL N(10,0); ROL C(10); ANULAT C(2); NUME1 C(60); CNP1 C(13); '
                        'STRADA1 C(40); STRADA2 C(40); NUME3 C(60); NUIR C(13); STRADA3 C(40); NUME4 C(60); '
                        'STRADA4 C(40); NR1 C(10); NR2 C(10); NR3 C(10); NR4 C(10); OBS M',
    'Cap1.dbf': 'IDID N(10,0); ANUL N(4,0); OBS M',
    'Cap2A.dbf': 'IDID N(10,0); ANUL N(4,0); ' + NUMS('EXTRA', 16, 'N(12,2)') + '; ' + NUMS('INTRA', 16, 'N(12,2)')
                 + '; MENTIUNI M',
    'Cap2B.dbf': 'IDID N(10,0); ANUL N(4,0); RAND N(4,0); TARLA C(10); NRTARLA C(10); NRPARC C(10); '
                 'SUPIN N(10,4); SUPEX N(10,4); DETALII M',
    'Cap11.dbf': 'IDID N(10,0); ANUL N(4,0); ' + NUMS('S', 19, 'N(10,2)') + '; OBS M',
    'Cap7.dbf': 'IDID N(10,0); ANUL N(4,0)',
    'Cap6.dbf': 'IDID N(10,0); ANUL N(4,0); OBS M',
    'Log.dbf': 'TEXT C(50); DETALII M',
}


def write(folder, rows):
    os.makedirs(folder, exist_ok=True)
    for name, fields in FIELDS.items():
        table = dbf.Table(os.path.join(folder, name), fields, dbf_type='db3', codepage='cp1250')
        table.open(dbf.READ_WRITE)
        for row in rows.get(name, []):
            table.append({key.lower(): value for key, value in row.items()})
        table.close()
