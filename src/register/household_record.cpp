/*
 * Converts between a stored Gospodar.dbf row and the dialog's controls. fromRow builds a Household
 * from the current record of a result, and HouseholdForm::from turns that Household back into
 * control texts for the modify dialog.
 */
#include "register/household_record.h"

#include "engine/result_set.h"

#include <cmath>

namespace kadrela::reg {

Household Household::fromRow(const engine::ResultSet &row)
{
    Household h;
    // IDGOS and SCTE are read as numbers and rounded to the nearest integer, so a stored 41.9999
    // becomes 42.
    h.idgos = static_cast<int64_t>(std::llround(row.number("IDGOS")));
    h.satul = row.text("SATUL");
    h.rol = row.text("ROL");
    h.numep = row.text("NUMEP");
    h.cnp = row.text("CNP");
    h.adresa = row.text("ADRESA");
    h.tip = row.text("TIP");
    h.scclad = row.text("SCCLAD") == "DA";
    h.sccc = row.text("SCCC") == "DA";
    h.scti = row.text("SCTI") == "DA";
    h.scauto = row.text("SCAUTO") == "DA";
    h.scte = static_cast<int64_t>(std::llround(row.number("SCTE")));
    h.obs = row.text("OBS");
    h.notax = row.text("NOTAX") == "DA";
    return h;
}

HouseholdForm HouseholdForm::from(const Household &h)
{
    HouseholdForm f;
    f.satul = h.satul;
    f.rol = h.rol;
    f.numep = h.numep;
    f.cnp = h.cnp;
    f.adresa = h.adresa;
    // An empty remark gives no memo lines, rather than one empty line.
    if (!h.obs.empty())
        f.obs = {h.obs};
    // Any TIP other than exactly JURIDICA, including an empty one, is shown as FIZICA.
    f.tip = h.tip == "JURIDICA" ? "JURIDICA" : "FIZICA";
    f.notax = h.notax ? "DA" : "NU";
    f.scclad = h.scclad;
    f.sccc = h.sccc;
    f.scti = h.scti;
    f.scauto = h.scauto;
    f.scte = std::to_string(h.scte);
    return f;
}

} // namespace kadrela::reg
