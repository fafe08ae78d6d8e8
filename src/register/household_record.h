#pragma once
// A household (roll) as stored in Gospodar.dbf, and the add/modify dialog's fields. The
// members keep the table's field names so a value can be followed from statement to screen.

#include <cstdint>
#include <string>
#include <vector>

namespace kadrela::engine {
class ResultSet;
}

namespace kadrela::reg {

struct Household {
    int64_t idgos = 0;
    std::string satul;           // locality
    std::string rol;             // roll number
    std::string numep;           // head of the household or company name
    std::string cnp;             // personal code or company fiscal code, may be empty
    std::string adresa;
    std::string tip = "FIZICA";  // "FIZICA" or "JURIDICA"
    bool scclad = false;         // exempt: buildings and annexes
    bool sccc = false;           // exempt: yard and building land
    bool scti = false;           // exempt: other land inside the built-up area
    bool scauto = false;         // exempt: vehicles
    int64_t scte = 0;            // lei taken off the tax on land outside the built-up area
    std::string obs;             // remarks
    bool notax = false;          // no late-payment increases

    bool legalPerson() const { return tip == "JURIDICA"; }

    // The current record of a result holding Gospodar.dbf's fields; a flag is on only when
    // its stored text is "DA".
    static Household fromRow(const engine::ResultSet &row);

    friend bool operator==(const Household &, const Household &) = default;
};

// The add/modify dialog: one member per control, as the control shows it.
struct HouseholdForm {
    std::string satul;              // SatCombo, upper case
    std::string rol;                // ROLEd, upper case
    std::string numep;              // CapGosp, upper case
    std::string cnp;                // CNP1
    std::string adresa;             // Adresa
    std::vector<std::string> obs;   // Memo1, its lines
    std::string tip = "FIZICA";     // TipEd
    std::string notax = "NU";       // FaraMaj
    bool scclad = false;            // SCCLAD
    bool sccc = false;              // SCCC
    bool scti = false;              // SCTI
    bool scauto = false;            // SCAUTO
    std::string scte = "0";         // SCTE, as typed

    static HouseholdForm from(const Household &h);
};

struct HouseholdDialog {
    std::string caption;                // "Adaugare gospodarie" or "Modificare gospodarie"
    std::vector<std::string> localities; // SatCombo's items, from Sate.lst
    std::vector<std::string> addresses;  // Adresa's suggestions
    HouseholdForm form;
    int64_t idgos = 0;                   // the household being modified; 0 when adding
    std::string focus;                   // control a stopped check puts the focus on
};

} // namespace kadrela::reg
