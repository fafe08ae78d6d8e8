/*
 * Describes every permanent table of a data folder as a file name with an ordered list of fields,
 * and turns such a description into the CREATE TABLE statement. Each table is built by its own
 * helper from the field makers chr, dec, date, id and money, and numbered produces runs of like
 * fields. permanentTables builds all the tables once into a static list. findTable searches that
 * list by file name without regard to case. The order of each field list is the column order of
 * the created table.
 */
#include "storage/schema.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/maintenance.h"
#include "engine/table_files.h"

namespace kadrela::storage {

namespace {

// Field makers: 'C' is text of the given length, 'N' a number with precision and scale, 'D' a date
// of width 8; id is a 10-digit whole number.
FieldDef chr(std::string name, int length) { return {std::move(name), 'C', length, 0}; }
FieldDef dec(std::string name, int precision, int scale = 0) { return {std::move(name), 'N', precision, scale}; }
FieldDef date(std::string name) { return {std::move(name), 'D', 8, 0}; }
FieldDef id(std::string name) { return dec(std::move(name), 10); }
// Whole lei: 9,999,999,999 and its negative fit.
FieldDef money(std::string name) { return dec(std::move(name), kMoneyDigits); }

// name + first .. last, each with the same type.
void numbered(std::vector<FieldDef> &out, const std::string &prefix, int first, int last, const FieldDef &like,
              const std::string &suffix = {})
{
    // Copies the model field and renames it, both ends inclusive. For example, prefix "G" with
    // 1..15 and suffix "A" gives G1A .. G15A.
    for (int i = first; i <= last; ++i) {
        FieldDef f = like;
        f.name = prefix + std::to_string(i) + suffix;
        out.push_back(f);
    }
}

// The file name is spelled DefZone.DBF. findTable ignores case, so "DefZone.dbf" finds this entry,
// and quotedTable then uses this spelling.
TableDef defZone()
{
    return {"DefZone.DBF", {id("ID"), chr("LOCALIT", 32), chr("ZONA", 1), chr("RANG", 3)}};
}

TableDef gospodar()
{
    return {"Gospodar.dbf",
            {id("IDGOS"), chr("SATUL", 32), chr("ROL", 9), chr("NUMEP", 40), chr("CNP", 13), chr("ADRESA", 80),
             chr("TIP", 8), chr("SCCLAD", 2), chr("SCCC", 2), chr("SCTI", 2), chr("SCAUTO", 2), money("SCTE"),
             chr("OBS", 240), chr("NOTAX", 2)}};
}

TableDef pag1()
{
    // Eleven lines by the five zones A..E, each DECIMAL(8,4): L1A, L1B .. L11E, which makes 55
    // fields after IDGOS.
    TableDef t{"Pag1.dbf", {id("IDGOS")}};
    for (int line = 1; line <= 11; ++line)
        for (char zone = 'A'; zone <= 'E'; ++zone)
            t.fields.push_back(dec("L" + std::to_string(line) + zone, 8, 4));
    return t;
}

TableDef pag2()
{
    // Built in this order: four groups C1..C4 of five fields, twelve groups of V, AM, DINV and NR
    // numbered 1..12, the CA group twice, then the VA1 and VA2 groups. That makes 85 fields
    // including IDGOS.
    TableDef t{"Pag2.dbf", {id("IDGOS")}};
    for (int house = 1; house <= 4; ++house) {
        const std::string p = "C" + std::to_string(house);
        t.fields.insert(t.fields.end(), {dec(p + "S", 8, 2), dec(p + "A", 6), dec(p + "C", 6), chr(p + "Z", 1), chr(p + "R", 3)});
    }
    for (int k = 1; k <= 12; ++k) {
        const std::string n = std::to_string(k);
        t.fields.insert(t.fields.end(), {dec("V" + n, 8), chr("AM" + n, 2), date("DINV" + n), dec("NR" + n, 6)});
    }
    // Each literal is copied into a std::string, so "CAS" + s compiles. The empty suffix gives CAS
    // .. CAR, and "2" gives CAS2 .. CAR2.
    for (const std::string s : {"", "2"})
        t.fields.insert(t.fields.end(),
                        {dec("CAS" + s, 8, 2), dec("CAA" + s, 6), dec("CAC" + s, 6), chr("CAZ" + s, 1), chr("CAR" + s, 3)});
    t.fields.insert(t.fields.end(),
                    {dec("VA1", 8), chr("AMA1", 2), date("DINVA1"), dec("VA2", 8), chr("AMA2", 2), date("DINVA2")});
    return t;
}

TableDef pag4()
{
    // CCA .. CCE, then AL1A .. AL8E: 5 + 40 decimal fields after IDGOS.
    TableDef t{"Pag4.dbf", {id("IDGOS")}};
    for (char zone = 'A'; zone <= 'E'; ++zone)
        t.fields.push_back(dec(std::string("CC") + zone, 8, 4));
    for (int line = 1; line <= 8; ++line)
        for (char zone = 'A'; zone <= 'E'; ++zone)
            t.fields.push_back(dec("AL" + std::to_string(line) + zone, 8, 4));
    return t;
}

TableDef pag5()
{
    TableDef t{"Pag5.dbf", {id("IDGOS")}};
    // The model field has an empty name, which numbered replaces. For example, GC with suffix "B"
    // gives GC1B .. GC24B.
    const FieldDef n = dec("", 6);
    auto &f = t.fields;
    numbered(f, "AUTO", 1, 16, n);
    for (const char *name : {"ALTE", "ATB1", "ATB2", "ATBNR1", "ATBNR2"})
        f.push_back(dec(name, 6));
    numbered(f, "TRAC", 1, 4, n);
    numbered(f, "TBUC", 1, 4, n);
    numbered(f, "REM", 1, 4, n);
    numbered(f, "G", 1, 15, n, "A");
    numbered(f, "G", 1, 15, n, "B");
    numbered(f, "GC", 1, 24, n, "A");
    numbered(f, "GC", 1, 24, n, "B");
    numbered(f, "APA", 1, 13, n);
    return t;
}

TableDef autoDet()
{
    return {"AutoDet.dbf",
            {id("IDGOS"), id("IDDETA"), chr("NrDos", 18), chr("TipAuto", 18), chr("Marca", 18), dec("Capacit", 6),
             chr("Serie", 24), chr("SerieM", 24), chr("Obs", 100)}};
}

TableDef pag6()
{
    TableDef t{"Pag6.dbf", {id("IDGOS")}};
    numbered(t.fields, "VN", 1, 11, dec("", 6));
    return t;
}

TableDef pag7()
{
    TableDef t{"Pag7.dbf", {id("IDGOS")}};
    numbered(t.fields, "LIN", 1, 6, dec("", 6));
    return t;
}

TableDef pag8()
{
    TableDef t{"Pag8.dbf", {id("IDGOS")}};
    // All amounts here use the money width: LIN1..LIN11, PEN1..PEN4, SOLD1..SOLD4.
    numbered(t.fields, "LIN", 1, 11, money(""));
    numbered(t.fields, "PEN", 1, 4, money(""));
    numbered(t.fields, "SOLD", 1, 4, money(""));
    return t;
}

TableDef datorii()
{
    return {"Datorii.dbf",
            {id("IDDAT"), id("IDGOS"), date("DINDATA"), chr("SATUL", 32), chr("ROL", 9), chr("GRUPA", 60),
             chr("DENUM", 50), chr("DOCJUS", 50), dec("NR", 10), money("SUMA"), money("REST"), money("REDUC"),
             chr("UM", 8), dec("CANT", 9, 4), dec("REDUCP", 6), money("SCUTIT"), chr("TIP", 1), money("SUMA2"),
             money("RESTINI")}};
}

// SUMA .. MAJORI of SoldCalc and UndelSold.
std::vector<FieldDef> balanceAmounts()
{
    // Ten money fields in a fixed order, shared by SoldCalc and UndelSold so both tables have the
    // same amount columns in the same order.
    std::vector<FieldDef> out;
    for (const char *name : {"SUMA", "REST", "REDUC", "SCUTIRE", "DATOR", "DEPOZ", "MAJOR", "DATORI", "DEPOZI", "MAJORI"})
        out.push_back(money(name));
    return out;
}

TableDef soldCalc()
{
    // Key and place columns come first, then the ten amounts, then TIP last.
    TableDef t{"SoldCalc.dbf", {id("IDRES"), id("IDGOS"), chr("SATUL", 32), chr("ROL", 9), chr("GRUPA", 60)}};
    for (auto &f : balanceAmounts())
        t.fields.push_back(f);
    t.fields.push_back(chr("TIP", 1));
    return t;
}

TableDef debit()
{
    TableDef t{"Debit.dbf",
               {id("IDDEB"), id("IDGOS"), chr("GRUPA", 60), chr("DOCJUS", 50), dec("NR", 10), chr("CATEG", 9),
                chr("DENUM", 50), date("DINDATA"), date("PENDATA"), chr("FISIER", 8)}};
    // The pairs interleave: CAMP1, VAL1, CAMP2, VAL2 .. CAMP8, VAL8.
    for (int k = 1; k <= 8; ++k) {
        t.fields.push_back(chr("CAMP" + std::to_string(k), 6));
        t.fields.push_back(chr("VAL" + std::to_string(k), 10));
    }
    t.fields.push_back(money("SUMAINI"));
    t.fields.push_back(money("SUMAC"));
    return t;
}

TableDef chitante()
{
    return {"Chitante.dbf",
            {id("IDCHIT"), id("IDGOS"), id("IDANUL"), chr("SERIA", 10), dec("NR", 10), date("DATAI"), chr("SATUL", 32),
             chr("ROL", 9), chr("GRUPA", 60), chr("DENUM", 50), chr("CODCLAS", 24), chr("NUMEP", 40), chr("CNP", 13),
             chr("ADRESA", 80), chr("TIPF", 1), chr("PLATNUME", 40), chr("INCANUME", 32), chr("LEGITIMA", 32),
             money("RESTANTA"), money("MAJOREST"), money("DEPOZIT"), money("CURENT"), money("MAJOR"),
             money("REDUCERE"), money("TOTAL"), chr("TIP", 1)}};
}

TableDef chitAnul()
{
    // ChitAnul has Chitante's layout with the IDANUL column removed, so any change to chitante()
    // changes both tables.
    TableDef t = chitante();
    t.fileName = "ChitAnul.dbf";
    std::erase_if(t.fields, [](const FieldDef &f) { return f.name == "IDANUL"; });
    return t;
}

TableDef undelDat()
{
    return {"UndelDat.dbf",
            {id("IDANUL"), id("IDGOS"), id("IDDAT"), money("SUMA"), money("REST"), money("REDUC"), money("SUMA2"),
             money("RESTINI")}};
}

TableDef undelSold()
{
    TableDef t{"UndelSold.dbf", {id("IDANUL"), id("IDGOS"), id("IDRES")}};
    for (auto &f : balanceAmounts())
        t.fields.push_back(f);
    return t;
}

TableDef undelDebit()
{
    return {"UndelDebit.dbf", {id("IDANUL"), id("IDGOS"), id("IDDEB"), money("SUMAINI"), money("SUMAC")}};
}

TableDef regCasa()
{
    return {"RegCasa.dbf",
            {id("IDRC"), date("DATAI"), chr("DOCJUS", 50), chr("INCANUME", 32), money("PLATIT"), money("INCASAT")}};
}

TableDef confirm()
{
    // Spelled CONFIRM.dbf; a request for "Confirm.dbf" reaches this spelling through findTable.
    return {"CONFIRM.dbf",
            {id("IDCONF"), id("IDGOS"), dec("NRCONF", 10), date("DATACONF"), dec("BORDNR", 10), date("BORDATA"),
             chr("ROL", 9), chr("CODCL", 24), chr("NUMEDEST", 40), chr("ADRDEST", 40), chr("LOCDEST", 32),
             dec("ADRNR", 10), date("ADRDATA"), money("SUMA"), chr("NATCL", 60), chr("NUMEP", 40), chr("ADRESA", 80),
             chr("SATUL", 32)}};
}

TableDef somatii()
{
    // DINDATA and DATACONF are day numbers kept in numeric fields, not DATE fields.
    return {"Somatii.dbf",
            {id("IDSOM"), id("IDGOS"), dec("NR", 10), dec("DINDATA", 6), money("SUMA"), dec("DATACONF", 6),
             chr("TIPCONF", 12), chr("ANULAT", 2), chr("OBS", 32)}};
}

TableDef somDet()
{
    return {"SomDet.dbf",
            {id("IDSOM"), id("IDGOS"), chr("GRUPA", 60), dec("TERMEN", 6), money("RAMASITA"), money("CURENT"),
             money("ACCESORII"), chr("DOCJUS", 50)}};
}

// Ours: the audit journal (storage/journal.h).
TableDef jurnal()
{
    return {"Jurnal.dbf",
            {date("DATA"), chr("ORA", 8), chr("POST", 32), chr("UTILIZ", 32), chr("OPERATIE", 40), id("IDGOS"),
             chr("SATUL", 32), chr("ROL", 9), chr("SERIA", 10), dec("NR", 10), dec("SUMA", 14, 2),
             chr("DETALII", 240)}};
}

TableDef ini() { return {"Ini.dbf", {chr("FORMA", 12), chr("NUME", 32), chr("VALOARE", 40)}}; }

TableDef codCl()
{
    return {"CODCL.dbf", {id("IDCOD"), chr("GRUPA", 60), chr("CODCLF", 24), chr("CODCLJ", 24), chr("TIP", 1)}};
}

} // namespace

// Linear search ignoring case. The first field with the name is returned, and nullptr means the
// table has no such field.
const FieldDef *TableDef::field(std::string_view name) const
{
    for (const auto &f : fields)
        if (base::equalsIgnoreCase(f.name, name))
            return &f;
    return nullptr;
}

const std::vector<TableDef> &permanentTables()
{
    // Built on the first call. findTable searches this vector front to back, so the first entry
    // with a matching name wins.
    static const std::vector<TableDef> all = {
        ini(),    codCl(),    defZone(),  gospodar(),   pag1(),      pag2(),    pag4(),     pag5(),
        autoDet(), pag6(),    pag7(),     pag8(),       datorii(),   soldCalc(), debit(),   chitante(),
        undelDat(), undelSold(), undelDebit(), chitAnul(), regCasa(), confirm(), somatii(),  somDet(),
        jurnal(),
    };
    return all;
}

// Matches file names without regard to case. Any file outside the list gives nullptr, and
// quotedTable then names it as given.
const TableDef *findTable(std::string_view fileName)
{
    for (const auto &t : permanentTables())
        if (base::equalsIgnoreCase(t.fileName, fileName))
            return &t;
    return nullptr;
}

int storedWidth(const FieldDef &field)
{
    // Text and date fields are stored at their declared length; numeric fields take the width the
    // engine computes from precision and scale.
    return field.type == 'N' ? engine::decimalFieldWidth(field.length, field.decimals) : field.length;
}

std::string fieldDeclaration(const FieldDef &field)
{
    // Any type letter other than 'N' or 'D' is declared as CHAR with the field's length. For
    // example, dec("CANT", 9, 4) gives "CANT DECIMAL(9,4)" and date("DATAI") gives "DATAI DATE".
    switch (field.type) {
    case 'N':
        return field.name + " DECIMAL(" + std::to_string(field.length) + "," + std::to_string(field.decimals) + ")";
    case 'D':
        return field.name + " DATE";
    default:
        return field.name + " CHAR(" + std::to_string(field.length) + ")";
    }
}

std::string tablePath(const std::filesystem::path &dataDir, std::string_view fileName)
{
    // Joins folder and file name as they are and converts the result with path::string; the case
    // of the name is not changed.
    return (dataDir / std::string(fileName)).string();
}

bool tableExists(const std::filesystem::path &dataDir, std::string_view fileName)
{
    return engine::tableExists(tablePath(dataDir, fileName));
}

std::string createTableStatement(const std::filesystem::path &dataDir, const TableDef &table)
{
    // For Ini.dbf this gives CREATE TABLE <quoted path> (FORMA CHAR(12), NUME CHAR(32), VALOARE
    // CHAR(40)). The path is quoted with quoteSql, as any value placed in SQL text is.
    std::string sql = "CREATE TABLE " + base::quoteSql(tablePath(dataDir, table.fileName)) + " (";
    for (size_t i = 0; i < table.fields.size(); ++i) {
        // A separator goes before every field but the first, so the list never ends in a comma.
        if (i)
            sql += ", ";
        sql += fieldDeclaration(table.fields[i]);
    }
    sql += ")";
    return sql;
}

} // namespace kadrela::storage
