#pragma once
// Backup and restore of a database whose tables are a server schema's (the data folder is
// attached, engine/server/server_backend.h). They write and read the same ".kdr" archive as
// the local database: the schema's tables exported as dBase files and the data folder's
// other files (settings, templates), all named "Data\...". So an archive of a server
// database restores into a local folder and the reverse.

#include "storage/backup_archive.h"

#include <filesystem>
#include <string>

namespace kadrela::storage {

// Writes the archive of the server database: what the schema holds exported (in one
// snapshot of the server) into a work folder inside workFolder, and the files of
// dataFolder that are not tables and were not exported beside them. The archive is written as writeArchive writes it (replaced only
// once complete). Throws engine::Error or ArchiveError; no archive is then written.
void writeServerArchive(const std::filesystem::path &archive, const std::string &connection,
                        const std::filesystem::path &dataFolder, const std::filesystem::path &workFolder,
                        const ByteProgress &bytes = {});

// Restores an archive into the server database: the archive is unpacked into a work folder
// inside workFolder and checked whole; its tables and files are imported into a schema beside the
// town's (NAME_restaurare) and compared with the files; only then, in one server
// transaction, the town's schema is dropped and the new one takes its name (so the schema
// is wholly the old one or wholly the archive's, and the series' numbers are the archive's
// again), with the files the schema keeps (settings, users, templates) and the journal's
// row of the restore (the row a local restore writes, when the archive has a journal); the archive's
// other "Data\" files then replace those of dataFolder on disk. Throws
// ArchiveError (a bad archive, an entry that is not the data folder's) or engine::Error
// (the server); the town's schema is then untouched.
void restoreServerArchive(const std::filesystem::path &archive, const std::string &connection,
                          const std::filesystem::path &dataFolder, const std::filesystem::path &workFolder,
                          const ByteProgress &bytes = {});

} // namespace kadrela::storage
