#pragma once
// Budget classification codes: one row of CODCL.dbf per claim group, with the code (often a
// treasury account in IBAN form) for natural persons and the one for legal persons. The
// window "Nomenclator Coduri clasificare bugetara" lays out a grid and the dialog "Cod
// clasificare"; the rules, statements and messages are here.

#include "base/identifiers.h"
#include "engine/database.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

struct ClassificationCode {
    std::int64_t id = 0;   // IDCOD
    std::string group;     // GRUPA
    std::string naturalCode; // CODCLF
    std::string legalCode;   // CODCLJ
    std::string kind;      // TIP: "I" a tax, "T" a fee
};

// The rows a new CODCL.dbf receives, in order; the first four are taxes ("I").
const std::vector<std::string> &defaultCodeGroups();

// Rows with an IDCOD up to this one are the default rows and cannot be deleted.
inline constexpr std::int64_t kLastDefaultCodeId = 12;

// Inserts the default rows into a freshly created CODCL.dbf, each with a new IDCOD from the
// allocator (1 to 12 on a new database) and empty codes.
void insertDefaultCodes(engine::Database &db, const std::filesystem::path &dataFolder, base::IdentifierAllocator &ids);

// codeOf: the CODCLF (natural person) or CODCLJ (legal person) of the first row whose GRUPA
// equals the group; "" when there is none.
std::string codeOf(engine::Database &db, const std::filesystem::path &dataFolder, std::string_view group, bool naturalPerson);

// The grid's column captions, in display order: GRUPA, CODCLF, CODCLJ.
inline constexpr const char *kCodesGridCaptions[] = {"Denumirea creantei", "Cod persoane fizice", "Cod persoane juridice"};

// Grid orders: by TIP, GRUPA when the window opens; a click on a column title orders by it.
enum class CodeOrder { KindAndGroup, Group, NaturalCode, LegalCode };
std::vector<ClassificationCode> listCodes(engine::Database &db, const std::filesystem::path &dataFolder,
                                          CodeOrder order = CodeOrder::KindAndGroup);

// The fields of the dialog "Cod clasificare". The dialog copies what is typed in "Cont
// P.Fizica" into "Cont P.Juridica" as it is typed.
struct CodeForm {
    std::string group;       // "Denumirea creantei"
    std::string naturalCode; // "Cont P.Fizica" (upper case)
    std::string legalCode;   // "Cont P.Juridica" (upper case)
};

// Control names of the dialog's fields and of the grid, for the balloons.
inline constexpr const char *kFieldCodeGroup = "DenumireCreanta";
inline constexpr const char *kFieldNaturalCode = "ContPFizica";
inline constexpr const char *kFieldLegalCode = "ContPJuridica";
inline constexpr const char *kFieldCodesGrid = "CoduriGrid";

// "&Memoreaza": squeezes the three texts in the form, then checks in order the name, the
// natural-person code, the legal-person code, the IBAN form of a code beginning with "RO"
// (natural first), and that no other row has the same name (letter case aside). The first
// failing check shows its balloon and returns false. ownId is the row being modified.
bool checkCodeForm(Interaction &ui, engine::Database &db, const std::filesystem::path &dataFolder, CodeForm &form,
                   std::optional<std::int64_t> ownId);

// "&Adauga" after a successful check: inserts the row with a new IDCOD and TIP "T"; returns
// the IDCOD, or nothing when a check failed.
std::optional<std::int64_t> addCode(Interaction &ui, engine::Database &db, const std::filesystem::path &dataFolder,
                                    base::IdentifierAllocator &ids, CodeForm form);

// "&Modifica" before the dialog: false with "Nu aveti ce modifica!" when the grid is empty.
bool canModifyCode(Interaction &ui, const std::optional<ClassificationCode> &current);

// "&Memoreaza" of "Modificare creanta" (the name is locked): updates CODCLF and CODCLJ of the
// row. Receipt lines already written keep their code, unless the person agrees, for a code
// that changed, to move the lines of that group and payer kind that carry the old code to the
// new one ("Modificare creanta" question, once per changed code).
bool modifyCode(Interaction &ui, engine::Database &db, const std::filesystem::path &dataFolder, const ClassificationCode &current,
                CodeForm form);

// "&Sterge": "Nu aveti ce sterge!" when the grid is empty; a default row is refused; else asks
// and on DA deletes the row. Returns whether the row was deleted.
bool deleteCode(Interaction &ui, engine::Database &db, const std::filesystem::path &dataFolder,
                const std::optional<ClassificationCode> &current);

} // namespace kadrela::storage
