/*
 * Converts s.mpg records between bytes and UserRecord, and wraps the data folder's files in
 * UsersFile, turning their failures into UsersFileError with the file's path. decode and
 * encodeUserRecords work on the whole file, and update runs a caller's change between them. login,
 * saveOwnAccount and afterLogin build on UsersFile and report through the Interaction they get.
 */
#include "storage/users.h"

#include "base/cp1250.h"
#include "base/folder_files.h"
#include "base/text.h"

#include <algorithm>
#include <system_error>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

// Each string field is a length byte followed by 32 character bytes, 33 in all. The grade byte at
// 66 sits between the password and the identity, which ends at byte 100.
constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kPasswordOffset = 33;
constexpr std::size_t kGradeOffset = 66;
constexpr std::size_t kIdentityOffset = 67;

std::string readShortString(const unsigned char *field)
{
    // A length byte above 32 is capped: 40 reads 32 characters.
    const std::size_t length = std::min<std::size_t>(field[0], kUserFieldLength);
    return base::cp1250ToUtf8(std::string(reinterpret_cast<const char *>(field + 1), length));
}

// Writes the field only when its text changed, so untouched records keep every byte.
void writeShortString(unsigned char *field, const std::string &utf8)
{
    // Comparing the decoded text keeps the original padding bytes of fields that were not changed.
    if (readShortString(field) == utf8)
        return;
    // Code page 1250 is one byte per character, so cutting at 32 bytes keeps 32 characters.
    std::string bytes = base::utf8ToCp1250(utf8);
    if (bytes.size() > kUserFieldLength)
        bytes.resize(kUserFieldLength);
    field[0] = static_cast<unsigned char>(bytes.size());
    // The whole 32-byte area is zeroed before the copy, so no bytes of a longer old text remain.
    std::fill(field + 1, field + 1 + kUserFieldLength, 0);
    std::copy(bytes.begin(), bytes.end(), field + 1);
}

// Upper case and 32 characters, as the login and account fields give their texts.
std::string fieldText(std::string_view typed) { return fitUserField(base::upperRomanian(typed)); }

} // namespace

std::string gradeText(Grade grade)
{
    switch (grade) {
    case Grade::Admin:
        return "ADMIN";
    case Grade::OperatorDeRol:
        return "OPERATOR DE ROL";
    case Grade::Casier:
        return "CASIER";
    case Grade::Necunoscut:
        break;
    }
    // Reached for Necunoscut and for any value outside the enum.
    return "NECUNOSCUT";
}

std::optional<Grade> gradeFromText(std::string_view text)
{
    // Only an exact match counts: "admin" gives nothing.
    for (Grade g : {Grade::Admin, Grade::OperatorDeRol, Grade::Casier, Grade::Necunoscut})
        if (gradeText(g) == text)
            return g;
    return std::nullopt;
}

std::string fitUserField(std::string_view utf8)
{
    // The round trip through code page 1250 makes the text equal what a field read back would
    // give. Comparisons with stored names need that.
    std::string bytes = base::utf8ToCp1250(utf8);
    if (bytes.size() > kUserFieldLength)
        bytes.resize(kUserFieldLength);
    return base::cp1250ToUtf8(bytes);
}

UserRecord decodeUserRecord(const unsigned char *bytes)
{
    UserRecord r;
    // raw keeps every byte, so encodeUserRecord can start from it.
    std::copy(bytes, bytes + kUserRecordSize, r.raw.begin());
    r.name = readShortString(bytes + kNameOffset);
    r.password = readShortString(bytes + kPasswordOffset);
    r.gradeByte = bytes[kGradeOffset];
    r.identity = readShortString(bytes + kIdentityOffset);
    return r;
}

std::array<unsigned char, kUserRecordSize> encodeUserRecord(const UserRecord &record)
{
    // A new record starts from zeros.
    std::array<unsigned char, kUserRecordSize> out = record.raw;
    writeShortString(out.data() + kNameOffset, record.name);
    writeShortString(out.data() + kPasswordOffset, record.password);
    out[kGradeOffset] = record.gradeByte;
    writeShortString(out.data() + kIdentityOffset, record.identity);
    return out;
}

namespace {

std::string encodeUserRecords(const std::vector<UserRecord> &records)
{
    std::string bytes;
    bytes.reserve(records.size() * kUserRecordSize);
    for (const auto &r : records) {
        const auto record = encodeUserRecord(r);
        bytes.append(reinterpret_cast<const char *>(record.data()), kUserRecordSize);
    }
    return bytes;
}

} // namespace

UsersFile::UsersFile(const fs::path &dataFolder)
    : m_files(base::folderFiles(dataFolder)), m_path(dataFolder / kUsersFileName)
{
    // On disk the file may be found under another case of its name, so messages use its actual
    // path. Other folder files keep dataFolder/s.mpg.
    if (const auto disk = std::dynamic_pointer_cast<base::DiskFolderFiles>(m_files))
        m_path = disk->pathOf(kUsersFileName);
}

bool UsersFile::update(const std::function<bool(std::vector<UserRecord> &)> &change) const
{
    try {
        return m_files->update(kUsersFileName, [&](const std::optional<std::string> &bytes) -> std::optional<std::string> {
            // decode may throw UsersFileError. That is not a FolderFileError, so it passes through
            // unchanged.
            std::vector<UserRecord> records = decode(bytes);
            // Returning nullopt means nothing is written back.
            if (!change(records))
                return std::nullopt;
            return encodeUserRecords(records);
        });
    } catch (const base::FolderFileError &e) {
        throw UsersFileError("Eroare de intrare/iesire: fisierul utilizatorilor " + m_path.string() + ": " + e.what());
    }
}

bool UsersFile::exists() const
{
    try {
        return m_files->read(kUsersFileName).has_value();
    } catch (const base::FolderFileError &) {
        return true; // there, but unreadable: read() tells why
    }
}

std::vector<UserRecord> UsersFile::read() const
{
    std::optional<std::string> bytes;
    try {
        // A read failure is swallowed here, leaving bytes empty, so decode reports that the file
        // cannot be read.
        bytes = m_files->read(kUsersFileName);
    } catch (const base::FolderFileError &) {
    }
    return decode(bytes);
}

std::vector<UserRecord> UsersFile::decode(const std::optional<std::string> &bytes) const
{
    if (!bytes)
        throw UsersFileError("Eroare de intrare/iesire: fisierul utilizatorilor " + m_path.string() + " nu poate fi citit");
    // A 250-byte file is refused. An empty file gives no records.
    if (bytes->size() % kUserRecordSize != 0)
        throw UsersFileError("Eroare de intrare/iesire: fisierul utilizatorilor " + m_path.string()
                             + " este deteriorat (lungimea nu este multiplu de 100 de octeti)");
    std::vector<UserRecord> out;
    for (size_t at = 0; at < bytes->size(); at += kUserRecordSize)
        out.push_back(decodeUserRecord(reinterpret_cast<const unsigned char *>(bytes->data() + at)));
    return out;
}

void UsersFile::write(const std::vector<UserRecord> &records) const
{
    try {
        m_files->write(kUsersFileName, encodeUserRecords(records));
    } catch (const base::FolderFileError &) {
        throw UsersFileError("Eroare de intrare/iesire: fisierul utilizatorilor " + m_path.string() + " nu poate fi scris");
    }
}

void UsersFile::createWithAdministrator() const
{
    UserRecord admin;
    admin.name = "ADMIN";
    admin.password = kDefaultAdminPassword;
    admin.gradeByte = static_cast<std::uint8_t>(Grade::Admin);
    // The administrator record is the only one, with an empty identity and a zero raw image.
    write({admin});
}

LoginOutcome login(Interaction &ui, const fs::path &dataFolder, std::string_view name, std::string_view password)
{
    LoginOutcome outcome;
    // The squeezed name goes back to the field. The comparison uses it upper-cased and fitted like
    // the stored names.
    outcome.nameField = base::Squeeze(name);
    const std::string typedName = fieldText(outcome.nameField);
    const std::string typedPassword = fieldText(password);

    const UsersFile file(dataFolder);
    try {
        // exists() is true for an unreadable file, so such a file is never overwritten here.
        // read() then throws and the error is shown.
        if (!file.exists()) {
            file.createWithAdministrator();
            ui.information("PRIMA PORNIRE", std::string("Numele este ADMIN si parola este ") + kDefaultAdminPassword
                                                + ".\rPuteti modifica parola de la Utilitare > Contul meu");
            outcome.firstStart = true;
            outcome.user = {"ADMIN", kDefaultAdminPassword, Grade::Admin, ""};
            return outcome;
        }
        for (const auto &record : file.read()) {
            if (record.name == typedName && record.password == typedPassword) {
                outcome.user = {record.name, record.password, record.grade(), record.identity};
            }
        }
    } catch (const UsersFileError &e) {
        ui.error("Eroare", e.what());
        // An error leaves the person logged out, even if a record had matched.
        outcome.user = {};
    }
    return outcome;
}

std::optional<fs::path> previousYearDataFolder(std::string_view cale)
{
    const std::string folder = base::trim(cale);
    if (folder.empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path data = fs::path(folder) / "Data";
    // Both the folder and its "Data" subfolder must be directories. With the error_code, a failed
    // check counts as false instead of throwing.
    if (!fs::is_directory(folder, ec) || !fs::is_directory(data, ec))
        return std::nullopt;
    return data;
}

std::optional<fs::path> previousYearDataFolder(const base::Registry &registry)
{
    return previousYearDataFolder(registry.previousYear().read("Cale"));
}

AfterLogin afterLogin(Interaction &ui, const LoggedInUser &user, bool householdsEmpty, const std::optional<fs::path> &previousYearData,
                      const std::function<bool(const fs::path &)> &importPreviousYear)
{
    if (!user.loggedIn())
        return AfterLogin::StayOnLogin;
    // The question is asked only when everything before it holds, and the import runs only on DA.
    if (user.grade == Grade::Admin && householdsEmpty && previousYearData && importPreviousYear
        && ui.message("Import date 2012", "Doriti importarea datelor din anul 2012?", ButtonsDaNu, KindConfirmation) == ResultDa
        && importPreviousYear(*previousYearData)) {
        ui.information("Import date 2012", "Importul s-a incheiat cu succes!\rPorniti programul din nou!");
        return AfterLogin::EndProgram;
    }
    return AfterLogin::ShowMenu;
}

bool saveOwnAccount(Interaction &ui, const fs::path &dataFolder, LoggedInUser &user, std::string_view newPassword,
                    std::string_view verifyPassword, std::string_view identity)
{
    const std::string password = fieldText(newPassword);
    const std::string verify = fieldText(verifyPassword);
    // The check runs on the fitted texts, so a password of only spaces that squeezes to nothing
    // counts as empty, and texts differing only in case or past 32 characters count as equal.
    if (password.empty() || password != verify) {
        ui.fieldProblem(kFieldNewPassword, "Parola nesetata sau nu este identica in cele doua casute!");
        return false;
    }
    const std::string newIdentity = fieldText(identity);
    const UsersFile file(dataFolder);
    bool stored = false;
    try {
        stored = file.update([&](std::vector<UserRecord> &records) {
            for (auto &record : records) {
                // The login's name and password pick the record. Only the first match changes.
                if (record.name == user.name && record.password == user.password) {
                    record.password = password;
                    record.identity = newIdentity;
                    return true;
                }
            }
            return false;
        });
    } catch (const UsersFileError &) {
        stored = false;
    }
    if (stored) {
        user.password = password;
        user.identity = newIdentity;
        ui.information("Schimbare cont", "Modificarile au fost memorate cu succes!");
    } else {
        ui.error("Schimbare cont", "Modificarile nu pot fi memorate!");
    }
    // Both outcomes close the window, so true is returned either way.
    return true;
}

} // namespace kadrela::storage
