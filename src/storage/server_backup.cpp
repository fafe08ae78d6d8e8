#include "storage/server_backup.h"

#include "base/ascii_case.h"
#include "base/folder_files.h"
#include "engine/error.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_files.h"
#include "storage/journal.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

// A fresh folder inside parent, removed with its contents when the object goes.
class WorkFolder {
public:
    WorkFolder(const fs::path &parent, const std::string &name)
    {
        std::error_code ec;
        fs::create_directories(parent, ec);
        for (int n = 0;; ++n) {
            m_path = parent / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(n));
            if (fs::create_directory(m_path, ec))
                break;
            if (ec || n > 1000)
                throw ArchiveError("Folderul de lucru " + m_path.string() + " nu poate fi creat"
                                   + (ec ? ": " + ec.message() : std::string()));
        }
    }
    ~WorkFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

// A table's file or one of its indexes: a server database keeps its tables in the schema.
bool isTableFile(const fs::path &file)
{
    const std::string ext = base::lowerAscii(file.extension().string());
    return ext == ".dbf" || ext == ".dbt" || ext == ".mdx" || ext == ".kix";
}

// The schema the archive is imported into before it takes the town's name.
std::string restoreSchemaOf(const std::string &schema)
{
    return schema.substr(0, 63 - std::string("_restaurare").size()) + "_restaurare";
}

// The restored schema's journal tells of the restore, in the swap's transaction, as the
// local restore tells of itself in the archive's journal: the data and its row come in
// together or not at all. An archive without a journal gets none (start-up makes it), and
// a journal that cannot take the row does not stop the restore.
void recordRestoreOnServer(engine::server::Connection &town, const fs::path &archive)
{
    if (!engine::server::schemaHasTable(town, "jurnal"))
        return;
    const JournalRow row = journalRow({journal_op::Restore, 0, "", "", "", 0, std::nullopt, "Din " + archive.string()});
    using engine::Value;
    town.execute("SAVEPOINT jurnal_restaurare");
    try {
        town.execute("INSERT INTO " + engine::server::quoteIdentifier(town.schema())
                         + ".jurnal (data, ora, post, utiliz, operatie, idgos, satul, rol, seria, nr, suma, detalii)"
                           " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
                     {Value::date(row.date), Value::text(row.time), Value::text(row.workstation), Value::text(row.user),
                      Value::text(row.operation), Value::number(static_cast<double>(row.idgos)), Value::text(row.locality),
                      Value::text(row.roll), Value::text(row.series), Value::number(static_cast<double>(row.number)),
                      row.amount ? Value::number(row.amount->toDouble()) : Value(), Value::text(row.details)});
        town.execute("RELEASE SAVEPOINT jurnal_restaurare");
    } catch (const engine::Error &) {
        town.execute("ROLLBACK TO SAVEPOINT jurnal_restaurare");
    }
}

} // namespace

void writeServerArchive(const fs::path &archive, const std::string &connection, const fs::path &dataFolder,
                        const fs::path &workFolder, const ByteProgress &bytes)
{
    const WorkFolder work(workFolder, "salvare-server");
    {
        engine::server::Connection server(connection);
        engine::server::exportSchema(server, work.path());
    }
    std::vector<ArchiveSource> sources = backupSources(work.path());
    // The data folder's own files on disk (settings, templates) that the export did not
    // write from the schema. A table file there is not the database's (its tables are the
    // schema's) and is left out.
    const auto exported = [&](const std::string &name) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](const ArchiveSource &s) { return base::lowerAscii(s.name) == base::lowerAscii(name); });
    };
    for (ArchiveSource &file : backupSources(dataFolder))
        if (!isTableFile(file.file) && !exported(file.name))
            sources.push_back(std::move(file));
    std::sort(sources.begin(), sources.end(), [](const ArchiveSource &a, const ArchiveSource &b) {
        return base::lowerAscii(a.name) < base::lowerAscii(b.name);
    });
    writeArchive(archive, sources, {}, bytes);
}

void restoreServerArchive(const fs::path &archive, const std::string &connection, const fs::path &dataFolder,
                          const fs::path &workFolder, const ByteProgress &bytes)
{
    const WorkFolder work(workFolder, "restaurare-server");
    const fs::path staging = work.path() / "arhiva";
    const std::vector<fs::path> entries = unpackToStaging(archive, staging, {}, {}, bytes);
    std::vector<fs::path> files;
    for (const fs::path &entry : entries) {
        if (std::distance(entry.begin(), entry.end()) != 2 || entry.begin()->string() != "Data")
            throw ArchiveError("Arhiva " + archive.string() + " contine " + entry.string()
                               + ", care nu este un fisier al bazei de date; baza de date de pe server nu a fost modificata");
        // The schema keeps the tables and the folder's files (settings, users, templates);
        // anything else of the archive goes to the data folder on disk.
        if (!isTableFile(entry) && !base::isFolderFile(entry.filename().string()))
            files.push_back(entry);
    }

    engine::server::Connection town(connection);
    const std::string restored = restoreSchemaOf(town.schema());
    {
        // A schema left by a restore cut short goes first.
        engine::server::Connection imported(engine::server::connectionWithSchema(connection, restored));
        imported.execute("DROP SCHEMA IF EXISTS " + engine::server::quoteIdentifier(restored) + " CASCADE");
        engine::server::importDataFolder(imported, staging / "Data");
    }
    {
        // Other workstations' statements hold the town's tables: wait for them a while,
        // then give up with the old schema kept.
        engine::server::ServerTransaction swap(town);
        town.execute("SET LOCAL lock_timeout = '30s'");
        town.execute("DROP SCHEMA IF EXISTS " + engine::server::quoteIdentifier(town.schema()) + " CASCADE");
        town.execute("ALTER SCHEMA " + engine::server::quoteIdentifier(restored) + " RENAME TO "
                     + engine::server::quoteIdentifier(town.schema()));
        recordRestoreOnServer(town, archive);
        swap.commit();
    }
    for (const fs::path &entry : files) {
        std::error_code ec;
        fs::copy_file(staging / entry, dataFolder / entry.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec)
            throw ArchiveError("Tabelele au fost restaurate, dar fisierul " + (dataFolder / entry.filename()).string()
                               + " nu a putut fi scris: " + ec.message());
    }
}

} // namespace kadrela::storage
