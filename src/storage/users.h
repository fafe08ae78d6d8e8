#pragma once
// The users of the program: the users file "s.mpg" of the data folder, the login, the own
// account ("Contul meu") and the user administration of the administrator window.
//
// s.mpg is a binary file of fixed 100-byte records, no header:
//
//     offset  length  field
//          0      33  user name: a length byte (0-32) and up to 32 characters
//         33      33  password: a length byte and up to 32 characters, as typed (upper case)
//         66       1  grade: 0 ADMIN, 1 OPERATOR DE ROL, 2 CASIER, 3 NECUNOSCUT
//         67      33  identity document: a length byte and up to 32 characters
//
// Characters are code page 1250. Bytes past a string's length byte carry no meaning, but we
// keep them: a record read and written back unchanged is the same 100 bytes, and a changed
// field is written as its length byte, its characters and zeros. A length byte above 32 is
// read as 32. The first record is the administrator made at the first start.
//
// The file is read and written through the data folder's files (base/folder_files.h): in a
// folder on disk, changes rewrite the whole file under a temporary name and rename it into
// place, so a failure never leaves the users file half written, and they read, change and
// write under an exclusive lock on "s.mpg.lock" beside it, so two workstations changing
// users at the same moment do not lose one another's change; the file is found whatever
// the case of its name ("S.MPG" copied from elsewhere is the same users file). A folder
// whose tables are on a server keeps the file there, changed in one transaction.

#include "base/folder_files.h"
#include "base/registry.h"
#include "storage/interaction.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

enum class Grade : int {
    Admin = 0,
    OperatorDeRol = 1,
    Casier = 2,
    Necunoscut = 3,
};

// "ADMIN", "OPERATOR DE ROL", "CASIER", "NECUNOSCUT".
std::string gradeText(Grade grade);
// The grade of such a text (exactly as written); nothing for any other text.
std::optional<Grade> gradeFromText(std::string_view text);

inline constexpr const char *kUsersFileName = "s.mpg";
inline constexpr std::size_t kUserRecordSize = 100;
inline constexpr std::size_t kUserFieldLength = 32;
// The administrator's password at the first start; told to the person in "PRIMA PORNIRE".
inline constexpr const char *kDefaultAdminPassword = "123";

// The users file cannot be read or written; the message names the file.
class UsersFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One record of s.mpg. Texts are UTF-8 here.
struct UserRecord {
    std::string name;
    std::string password;
    std::uint8_t gradeByte = 3; // as stored; anything but 0, 1 or 2 cannot log in
    std::string identity;
    // The bytes the record was read from (all zero for a new record).
    std::array<unsigned char, kUserRecordSize> raw{};

    Grade grade() const { return gradeByte <= 3 ? static_cast<Grade>(gradeByte) : Grade::Necunoscut; }
};

UserRecord decodeUserRecord(const unsigned char *bytes); // kUserRecordSize bytes
std::array<unsigned char, kUserRecordSize> encodeUserRecord(const UserRecord &record);

// A text as a field of the file holds it: code page 1250, cut to 32 characters, back in UTF-8.
std::string fitUserField(std::string_view utf8);

class UsersFile {
public:
    explicit UsersFile(const std::filesystem::path &dataFolder);
    const std::filesystem::path &path() const { return m_path; }
    bool exists() const;

    // Every record, in file order. Throws UsersFileError when the file cannot be read or its
    // length is not a whole number of records.
    std::vector<UserRecord> read() const;
    // Replaces the file with these records.
    void write(const std::vector<UserRecord> &records) const;
    // Reads the records, lets change edit them and writes them back when it returns true, all
    // under the users file's lock. Returns what change returned.
    bool update(const std::function<bool(std::vector<UserRecord> &records)> &change) const;
    // Creates the file holding only the administrator record.
    void createWithAdministrator() const;

private:
    std::vector<UserRecord> decode(const std::optional<std::string> &bytes) const;

    std::shared_ptr<base::FolderFiles> m_files;
    std::filesystem::path m_path;
};

// The person logged in for the run; grade NECUNOSCUT before a login and after "Iesire".
struct LoggedInUser {
    std::string name;
    std::string password;
    Grade grade = Grade::Necunoscut;
    std::string identity;

    bool loggedIn() const { return grade != Grade::Necunoscut; }
};

struct LoginOutcome {
    std::string nameField;  // the squeezed name, written back into the name field
    LoggedInUser user;      // NECUNOSCUT when the name or the password is wrong
    bool firstStart = false; // the users file was created by this login
};

// The login ("START"). The name is squeezed, name and password upper-cased and cut to 32
// characters. A missing users file is created holding only the administrator, "PRIMA PORNIRE"
// is shown and the person is the administrator. Otherwise every record whose name and
// password equal the typed ones gives its grade and identity document (the last one wins);
// a wrong name or password shows nothing. An unreadable users file shows the error.
LoginOutcome login(Interaction &ui, const std::filesystem::path &dataFolder, std::string_view name, std::string_view password);

// The previous year's data folder for the import offer: the `Cale` value of the previous
// year's installation, trimmed, must name an existing folder with a "Data" subfolder.
std::optional<std::filesystem::path> previousYearDataFolder(std::string_view cale);
// The same from the previous year's `Cale` in the per-machine values.
std::optional<std::filesystem::path> previousYearDataFolder(const base::Registry &registry);

enum class AfterLogin {
    StayOnLogin, // wrong name or password: the login panel stays
    ShowMenu,    // hide the login panel, show the menu for the user's grade
    EndProgram,  // the previous year's data were imported; the program must start again
};

// What follows a login. For the administrator, on a database whose household table was found
// empty at start-up and with the previous year's data folder present, asks "Import date 2012"
// / "Doriti importarea datelor din anul 2012?"; on DA calls importPreviousYear (the import
// selection and the import itself, done by the year-end code), and when that reports it ran,
// shows "Importul s-a incheiat cu succes!..." and ends the program.
AfterLogin afterLogin(Interaction &ui, const LoggedInUser &user, bool householdsEmpty,
                      const std::optional<std::filesystem::path> &previousYearData,
                      const std::function<bool(const std::filesystem::path &oldDataFolder)> &importPreviousYear);

// "Contul meu" / "Memoreaza". Returns false with the balloon at the password field when the
// two passwords differ or are empty (the window stays). Otherwise the window closes: the
// record whose name and password equal the login's gets the new password and identity
// document (name and grade kept) and "Schimbare cont" tells whether it was stored. On success
// the logged-in user takes the new password, so a second change in the same run finds it.
bool saveOwnAccount(Interaction &ui, const std::filesystem::path &dataFolder, LoggedInUser &user, std::string_view newPassword,
                    std::string_view verifyPassword, std::string_view identity);

// Control names the windows give the fields that receive balloons.
inline constexpr const char *kFieldNewPassword = "ParolaNoua";
inline constexpr const char *kFieldUserName = "NumeUtilizator";
inline constexpr const char *kFieldReceiptNumber = "DeLaNr";
inline constexpr const char *kFieldUsersGrid = "UtilizatoriGrid";

} // namespace kadrela::storage
