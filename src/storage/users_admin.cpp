/*
 * Lets the administrator list, add, change and delete users. The constructor copies every
 * users-file record except the logged-in user into a working table "U*.dbf" in the application
 * folder, with each user's receipt series and first number from Kadrela.set. add, modify and
 * remove first change s.mpg through UsersFile::update and the ini file, and only then the working
 * table. rows reads that table ordered by name. The destructor drops the table, or deletes its
 * file when the drop fails.
 */
#include "storage/users_admin.h"

#include "base/cp1250.h"
#include "base/files.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/error.h"

#include <algorithm>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSeriesLength = 10;
constexpr std::size_t kNumberLength = 10;

std::string iniPath(const fs::path &dataFolder) { return (dataFolder / "Kadrela.set").string(); }

// Squeezed, upper case and cut to the field's width, as the dialog's fields give them.
std::string dialogText(std::string_view typed, std::size_t width)
{
    // The text is first cut to the users file's 32 characters, then to `width` code page 1250
    // bytes, for example 10 for the series.
    std::string text = fitUserField(base::upperRomanian(base::Squeeze(typed)));
    const std::string bytes = base::utf8ToCp1250(text);
    if (bytes.size() > width)
        text = base::cp1250ToUtf8(bytes.substr(0, width));
    return text;
}

} // namespace

const std::vector<Grade> &assignableGrades()
{
    // Admin is not offered, so this window cannot make another administrator.
    static const std::vector<Grade> grades = {Grade::OperatorDeRol, Grade::Casier};
    return grades;
}

UserAdministration::UserAdministration(fs::path dataFolder, fs::path applicationFolder, std::string loggedInName)
    : m_data(std::move(dataFolder)), m_loggedIn(std::move(loggedInName))
{
    m_view = base::workingName(applicationFolder, "U", ".dbf");
    // An empty name means no working table name could be had.
    if (m_view.empty())
        throw engine::Error("Nu se poate crea tabela de lucru U*.dbf in " + applicationFolder.string());
    // The file is read before the table is created, so a read failure leaves no table to drop.
    const std::vector<UserRecord> records = UsersFile(m_data).read();
    m_db.execute("CREATE TABLE " + viewTable()
                 + " (NUME CHAR(32), PAROLA CHAR(32), GRAD CHAR(16), LEGIT CHAR(32), SERIA CHAR(10), NR CHAR(10))");
    try {
        const base::IniFile ini(iniPath(m_data));
        for (const auto &r : records) {
            if (r.name == m_loggedIn)
                continue;
            std::string number = ini.read(r.name, "CHIT");
            // A user with no "CHIT" entry starts at receipt number 1.
            if (number.empty())
                number = "1";
            m_db.execute("INSERT INTO " + viewTable() + " (NUME, PAROLA, GRAD, LEGIT, SERIA, NR) VALUES (" + base::quoteSql(r.name) + ", "
                         + base::quoteSql(r.password) + ", " + base::quoteSql(gradeText(r.grade())) + ", " + base::quoteSql(r.identity)
                         + ", " + base::quoteSql(ini.read(r.name, "SERIA")) + ", " + base::quoteSql(number) + ")");
        }
    } catch (...) {
        // The constructor is failing and the destructor will not run, so the table is dropped here
        // before rethrowing.
        m_db.execute("DROP TABLE " + viewTable());
        throw;
    }
}

UserAdministration::~UserAdministration()
{
    try {
        m_db.execute("DROP TABLE " + viewTable());
    } catch (const std::exception &) {
        // The table's file is removed directly when DROP fails.
        base::deletePath(m_view);
    }
}

std::string UserAdministration::viewTable() const { return base::quoteSql(m_view.string()); }

std::vector<UserRow> UserAdministration::rows() const
{
    engine::ResultSet rs = m_db.query("SELECT * FROM " + viewTable() + " ORDER BY NUME");
    std::vector<UserRow> out;
    for (rs.first(); !rs.eof(); rs.next()) {
        UserRow row;
        row.name = rs.text("NUME");
        row.password = rs.text("PAROLA");
        // A grade text that is not recognised shows as NECUNOSCUT.
        row.grade = gradeFromText(rs.text("GRAD")).value_or(Grade::Necunoscut);
        row.identity = rs.text("LEGIT");
        row.series = rs.text("SERIA");
        row.number = rs.text("NR");
        out.push_back(std::move(row));
    }
    return out;
}

bool UserAdministration::checkNumber(Interaction &ui, const std::string &number) const
{
    // Only up to 10 decimal digits are accepted. The empty text passes, since all_of is true on an
    // empty range: "12a" is refused, "" is not.
    if (number.size() > kNumberLength || !std::all_of(number.begin(), number.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        ui.fieldProblem(kFieldReceiptNumber, "Numarul chitantei trebuie sa fie un numar intreg!");
        return false;
    }
    return true;
}

void UserAdministration::writeReceiptSettings(const std::string &name, const std::string &series, const std::string &number) const
{
    base::IniFile ini(iniPath(m_data));
    ini.write(name, "SERIA", series);
    ini.write(name, "CHIT", number);
}

bool UserAdministration::add(Interaction &ui, UserForm form)
{
    const std::string name = dialogText(form.name, kUserFieldLength);
    const std::string identity = dialogText(form.identity, kUserFieldLength);
    const std::string series = dialogText(form.series, kSeriesLength);
    const std::string number = base::trim(form.firstNumber);
    if (name.empty()) {
        ui.fieldProblem(kFieldUserName, "Lipseste numele!");
        return false;
    }
    const auto nameTaken = [&](const std::vector<UserRecord> &records) {
        // Every name of the users file counts, the logged-in administrator's too (the view
        // leaves it out): a second record of the same name would be the one "Modificare"
        // rewrites.
        return std::any_of(records.begin(), records.end(), [&](const UserRecord &r) { return r.name == name; });
    };
    // This first check gives the name message before the number is checked. The check inside
    // update decides.
    if (nameTaken(UsersFile(m_data).read())) {
        ui.fieldProblem(kFieldUserName, "Acest nume mai exista!");
        return false;
    }
    if (!checkNumber(ui, number))
        return false;
    bool taken = false;
    try {
        UsersFile(m_data).update([&](std::vector<UserRecord> &records) {
            taken = nameTaken(records); // again under the lock: another workstation may have added it

            if (taken)
                return false;
            // A new user has an empty password and all-zero raw bytes.
            UserRecord record;
            record.name = name;
            record.gradeByte = static_cast<std::uint8_t>(form.grade);
            record.identity = identity;
            records.push_back(record);
            // The receipt settings are written only when the record is added, while the users
            // file's lock is held.
            writeReceiptSettings(name, series, number);
            return true;
        });
    } catch (const std::exception &e) {
        ui.error("Adaugare Utilizator", e.what());
        return false;
    }
    if (taken) {
        ui.fieldProblem(kFieldUserName, "Acest nume mai exista!");
        return false;
    }
    m_db.execute("INSERT INTO " + viewTable() + " (NUME, PAROLA, GRAD, LEGIT, SERIA, NR) VALUES (" + base::quoteSql(name) + ", \"\", "
                 + base::quoteSql(gradeText(form.grade)) + ", " + base::quoteSql(identity) + ", " + base::quoteSql(series) + ", "
                 + base::quoteSql(number) + ")");
    return true;
}

bool UserAdministration::canModify(Interaction &ui, const std::optional<UserRow> &current)
{
    if (!current) {
        ui.fieldProblem(kFieldUsersGrid, "Nu aveti ce modifica!");
        return false;
    }
    // The refusal goes by the name "ADMIN", not by the record's position.
    if (current->name == "ADMIN") {
        ui.fieldProblem(kFieldUsersGrid, "Acest utilizator nu poate fi modificat!");
        return false;
    }
    return true;
}

bool UserAdministration::modify(Interaction &ui, const UserRow &current, UserForm form)
{
    const std::string identity = dialogText(form.identity, kUserFieldLength);
    const std::string series = dialogText(form.series, kSeriesLength);
    const std::string number = base::trim(form.firstNumber);
    if (!checkNumber(ui, number))
        return false;
    try {
        const bool found = UsersFile(m_data).update([&](std::vector<UserRecord> &records) {
            // The first record of that name is the one changed.
            const auto it = std::find_if(records.begin(), records.end(), [&](const UserRecord &r) { return r.name == current.name; });
            if (it == records.end())
                return false;
            it->gradeByte = static_cast<std::uint8_t>(form.grade);
            it->identity = identity;
            // Without clearPassword the password is kept.
            if (form.clearPassword)
                it->password.clear();
            return true;
        });
        if (!found) {
            ui.error("Modificare utilizator", "Utilizatorul " + current.name + " nu mai exista in fisierul utilizatorilor!");
            return false;
        }
        // The ini file is written only after the users file held the user.
        writeReceiptSettings(current.name, series, number);
    } catch (const UsersFileError &e) {
        ui.error("Modificare utilizator", e.what());
        return false;
    } catch (const base::IniError &e) {
        ui.error("Modificare utilizator", e.what());
        return false;
    }
    // The view changes only after both files were written.
    m_db.execute("UPDATE " + viewTable() + " SET GRAD=" + base::quoteSql(gradeText(form.grade)) + ", LEGIT=" + base::quoteSql(identity)
                 + ", SERIA=" + base::quoteSql(series) + ", NR=" + base::quoteSql(number) + " WHERE NUME=" + base::quoteSql(current.name));
    return true;
}

bool UserAdministration::remove(Interaction &ui, const std::optional<UserRow> &current)
{
    if (!current) {
        ui.fieldProblem(kFieldUsersGrid, "Nu prea mai aveti ce sterge...");
        return false;
    }
    // Nu is the default answer, so Enter does not delete.
    if (ui.message("Stergere utilizator", "Chiar il stergem pe " + current->name + "?", ButtonsDaNu | DefaultNu, KindConfirmation) != ResultDa)
        return false;
    try {
        UsersFile(m_data).update([&](std::vector<UserRecord> &records) {
            // The first record, the administrator, is never removed.
            const auto it = std::find_if(records.begin() + (records.empty() ? 0 : 1), records.end(),
                                         [&](const UserRecord &r) { return r.name == current->name; });
            if (it == records.end())
                return false;
            *it = records.back();
            records.pop_back();
            return true;
        });
    } catch (const UsersFileError &e) {
        ui.error("Stergere utilizator", e.what());
        return false;
    }
    m_db.execute("DELETE FROM " + viewTable() + " WHERE NUME=" + base::quoteSql(current->name));
    return true;
}

} // namespace kadrela::storage
