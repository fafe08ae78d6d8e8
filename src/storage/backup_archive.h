#pragma once
// The backup archive (".kdr"): the files of the local data folder, each compressed as one
// zlib stream, one after the other.
//
// Layout, every integer a 32-bit little-endian signed number, fields back to back:
//
//     N                                   number of entries
//     N times:
//         L                               length of the name in bytes
//         name                            L bytes, no terminator, e.g. "Data\Gospodar.dbf"
//         S                               size of the file before compression
//         zlib stream (RFC 1950)          deflate at the best level; its end is found by
//                                         inflating exactly S bytes
//
// The compressed length is not stored: a reader inflates S bytes and goes on right after the
// end of that stream. Names use '\' between folders, so that unpacking into the application
// folder recreates its "Data" folder; archives written by earlier installations read here and
// ours read there.
//
// An archive is untrusted input. Reading refuses, with an ArchiveError naming the archive and
// the entry: a name that is empty, absolute ("\x", "/x"), carries a drive ("C:x") or a ".."
// or "." component, or holds a control character; a negative count, length or size; a stated
// size the stream does not fill, or a stream that goes on past it; a stream that does not
// inflate; an archive that ends early, or goes on after its last entry (a damaged count).
// Unpacking writes first into a staging folder inside the
// target and moves the files into place only after every entry was read whole, so a damaged
// archive changes nothing in the target.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kadrela::storage {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One file to put in an archive: where it is read from and the name it gets inside.
struct ArchiveSource {
    std::filesystem::path file;
    std::string name; // "Data\Gospodar.dbf"
};

// Called once after each entry written or read; the argument counts the entries done so far.
using ArchiveProgress = std::function<void(int done)>;

// Told, chunk by chunk, how far the work is in bytes: done of total. A backup counts the
// bytes of the files packed and, for reading the archive back, an eighth of them again; a
// restore counts the bytes of the archive read. done never goes back, and the last call of
// a successful run has done == total (a file that grew meanwhile does not push it past).
using ByteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The files a backup saves from a data folder, in name order (compared without regard to
// case, as the Windows folder listing gives them): regular files only, not the hidden ones
// (names starting with '.'), not the empty ones, not the ones that cannot be opened for reading.
// Each is named "Data\" + its file name.
std::vector<ArchiveSource> backupSources(const std::filesystem::path &dataFolder);

// Writes the archive holding the given files. A table (".dbf") is read whole under the
// engine's shared data lock, so a write of another workstation is wholly in the copy or not
// at all; other files are read as they are. The archive is written under a temporary name
// beside it, read back (every stream, and every table's header against its size), and
// renamed into place only then, so a failure never leaves a half or unreadable archive (nor
// harms an archive of the same name). Throws ArchiveError, with the system's reason, on any
// input/output failure.
void writeArchive(const std::filesystem::path &archive, const std::vector<ArchiveSource> &sources,
                  const ArchiveProgress &progress = {}, const ByteProgress &bytes = {});

// What an archive holds, as read from it (every stream inflated and checked, nothing written).
struct ArchiveEntryInfo {
    std::string name;
    std::uint32_t size = 0;
};
std::vector<ArchiveEntryInfo> listArchive(const std::filesystem::path &archive);

// The entry name as a relative path under a target folder ("Data\a.dbf" -> Data/a.dbf).
// Throws ArchiveError for the names refused above.
std::filesystem::path safeEntryPath(const std::string &name);

// Unpacks every entry into target + name, creating the folders the names need and replacing
// files already there. All entries are first inflated into a staging folder inside the target;
// only when the whole archive has been read correctly are they moved into place. Returns the
// paths written. Throws ArchiveError and leaves the target as it was when the archive is bad.
// count (when given) is told N before the first entry is read, as the progress maximum.
std::vector<std::filesystem::path> unpackArchive(const std::filesystem::path &archive, const std::filesystem::path &target,
                                                 const std::function<void(int count)> &count = {},
                                                 const ArchiveProgress &progress = {}, const ByteProgress &bytes = {});

// Unpacks into a fresh staging folder that the caller moves into place (see backup.h).
// The folder must not exist yet; on failure it is removed again and ArchiveError thrown.
// Returns the entry paths relative to the staging folder, in archive order (duplicates once).
std::vector<std::filesystem::path> unpackToStaging(const std::filesystem::path &archive, const std::filesystem::path &staging,
                                                   const std::function<void(int count)> &count = {},
                                                   const ArchiveProgress &progress = {}, const ByteProgress &bytes = {});

} // namespace kadrela::storage
