#pragma once
// The replacement of the local data folder by an unpacked archive, made safe against a
// kill or a power cut at any moment. Everything happens inside the folders it replaces,
// so every move is a rename on one filesystem (the data folder may be a link to another
// disk than the application folder):
//
//     Data/.kdr-restore-new/   the unpacked archive (its "Data/..." entries, at first also
//                              the application-folder entries, which then move to
//     <app>/.kdr-restore-new/  on the application folder's own filesystem)
//     Data/.kdr-restore-old/   the data folder's files, moved aside
//     <app>/.kdr-restore-old/  the application-folder files the archive replaces
//     Data/.kdr-restore        the marker: the phase ("aside", then "place") and the entries
//
// The marker is written before the first file moves and removed only once the last entry
// is in place. A marker found later (by the next start-up, or the next restore) means the
// swap was cut short: when every entry had been placed, the swap is completed (the
// leftovers go); otherwise it is undone (placed entries removed, the files set aside put
// back). So the data folder is always wholly the old one or wholly the archive's.

#include <filesystem>
#include <vector>

namespace kadrela::storage {

// The folder restoreArchive unpacks into (inside the local data folder, on its filesystem).
std::filesystem::path restoreStagingFolder(const std::filesystem::path &applicationFolder);

// Moves the unpacked entries (paths relative to the staging folder, as unpackToStaging
// returns them) into place as described above. Throws ArchiveError, everything put back,
// when an entry is not allowed (outside "Data\" only the application folder's templates
// and settings: *.xls, *.ini, *.set directly in it) or a move fails. For the crash tests,
// KADRELA_CRASH_IN_RESTORE=N ends the process with _exit(86) after the Nth step (a
// marker written, a file moved).
void swapInRestore(const std::filesystem::path &applicationFolder, const std::vector<std::filesystem::path> &entries);

} // namespace kadrela::storage
