#pragma once
// User administration in the administrator window ("Gestiune utilizatori"): the users view
// shown in its grid, and "Adaugare", "Modificare", "Stergere" with the user dialog.
//
// The users view is a working table of the application folder, named by the working-name
// rule with stem "U" (U0.dbf, ...), made when the administrator window opens and dropped when
// it closes: one row per record of s.mpg except the logged-in user's own, with the user's
// receipt series and next number from the settings INI. The view's NR is CHAR(10) so that
// every number the dialog's 10-digit field accepts fits.

#include "engine/database.h"
#include "storage/interaction.h"
#include "storage/users.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {

struct UserRow {
    std::string name;     // NUME
    std::string password; // PAROLA
    Grade grade = Grade::Necunoscut; // GRAD, as its text
    std::string identity; // LEGIT
    std::string series;   // SERIA
    std::string number;   // NR: the next receipt number
};

// The fields of the dialog "Utilizatori".
struct UserForm {
    std::string name;        // "Nume utilizator" (upper case, 32)
    Grade grade = Grade::OperatorDeRol; // "Rang": OPERATOR DE ROL or CASIER
    std::string identity;    // "Legitimatia" (upper case, 32)
    std::string series;      // "Seria" (upper case, 10)
    std::string firstNumber; // "De la nr." (whole number, 10 digits)
    bool clearPassword = false; // "Sterge parola" (modification only)
};

// The grades the dialog's "Rang" offers.
const std::vector<Grade> &assignableGrades();

// The grid's columns over the view: field and caption, in display order.
struct ViewColumn {
    const char *field;
    const char *caption;
};
inline constexpr ViewColumn kUsersViewColumns[] = {
    {"NUME", "Numele"}, {"GRAD", "Rangul"}, {"LEGIT", "Legitim."}, {"SERIA", "Chit.seria"}, {"NR", "Chit.nr."},
};

// Control names for the balloons.
inline constexpr const char *kFieldUserSeries = "Seria";

class UserAdministration {
public:
    // Makes and fills the users view. Throws UsersFileError, base::IniError or engine::Error.
    UserAdministration(std::filesystem::path dataFolder, std::filesystem::path applicationFolder, std::string loggedInName);
    // Drops the users view.
    ~UserAdministration();
    UserAdministration(const UserAdministration &) = delete;
    UserAdministration &operator=(const UserAdministration &) = delete;

    const std::filesystem::path &viewPath() const { return m_view; }
    // The view's rows ordered by NUME, as the grid shows them.
    std::vector<UserRow> rows() const;

    // "Adaugare" / "Memoreaza". Name, identity document and series are squeezed; an empty name
    // gives "Lipseste numele!", a name already used "Acest nume mai exista!" (balloons at the
    // name). On success the user is appended to s.mpg with an empty password, gets a view row,
    // and SERIA and CHIT in its INI section.
    bool add(Interaction &ui, UserForm form);

    // "Modificare" before the dialog: "Nu aveti ce modifica!" with no row, "Acest utilizator nu
    // poate fi modificat!" for ADMIN.
    bool canModify(Interaction &ui, const std::optional<UserRow> &current);
    // "Modificare utilizator" / "Memoreaza" (the name is locked): the view row, the user's record
    // of s.mpg (grade, identity document; the password kept, or emptied with "Sterge parola")
    // and SERIA and CHIT in the INI.
    bool modify(Interaction &ui, const UserRow &current, UserForm form);

    // "Stergere": "Nu prea mai aveti ce sterge..." with no row; otherwise asks "Chiar il stergem
    // pe ...?" and on DA deletes the view row and, in s.mpg, the record of that name after the
    // first one (replaced by the last record, the file one record shorter).
    bool remove(Interaction &ui, const std::optional<UserRow> &current);

private:
    std::string viewTable() const;
    bool checkNumber(Interaction &ui, const std::string &number) const;
    void writeReceiptSettings(const std::string &name, const std::string &series, const std::string &number) const;

    engine::Database m_db;
    std::filesystem::path m_data;
    std::filesystem::path m_view;
    std::string m_loggedIn;
};

} // namespace kadrela::storage
