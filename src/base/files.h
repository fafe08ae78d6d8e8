#pragma once
// File routines the operations share: names of working files and deleting paths.

#include <filesystem>
#include <string_view>

namespace kadrela::base {

// Whether another program (or another part of this one) has the file open in a way that
// forbids replacing it. On Windows such a file cannot be deleted; on POSIX systems an
// open file can always be unlinked, so "in use" is recognised from its locks instead:
// - an fcntl record lock of any process on any part of the file (our dBase engine and
//   LibreOffice take these),
// - a flock() lock of any open description of the file,
// - LibreOffice's lock file ".~lock.<name>#" beside it (a spreadsheet open for viewing).
// The locks are looked up in the kernel's table (/proc/locks) without opening the file, so
// asking never releases a record lock this process holds on it.
bool fileInUse(const std::filesystem::path &file);

// The working-name rule: folder / (stem + number + extension) for the first number from 0
// to 100 whose file does not exist, or exists, is not in use (see fileInUse) and can be
// deleted, in which case it is deleted. An empty path when none of the 101 names can be
// used. The extension is given with its dot (".dbf", ".xls").
// Between processes the name is taken by creating its file exclusively, under the folder's
// lock, and stays the taking process's for its life: several processes on one folder never
// receive the same name, even while its file is absent. The file does not exist on return.
std::filesystem::path workingName(const std::filesystem::path &folder, std::string_view stem,
                                  std::string_view extension);

// Deletes a file or a whole folder tree, silently. A symbolic link is removed, not
// followed. Returns whether the path existed and is gone now.
bool deletePath(const std::filesystem::path &path);

} // namespace kadrela::base
