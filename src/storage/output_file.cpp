/*
 * Decides whether a path the user chose may be written. The path is resolved and compared
 * component by component with the data, local data and Temp folders, and an existing file outside
 * them still needs a DA answer. The calls nest: mayWriteOutput calls refusedInsideProgramFolders,
 * which calls insideProgramFolders, which calls within once for each folder.
 */
#include "storage/output_file.h"

#include "storage/interaction.h"

#include <algorithm>
#include <system_error>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

// The path as the file system reaches it: absolute, "." and ".." gone, every symbolic link
// of its existing part followed (a link to a table is the table).
fs::path resolved(const fs::path &path)
{
    // Falls back step by step. If the absolute path cannot be formed, the path is used as given.
    // If canonicalising fails, the absolute path is only normalised lexically, and its links are
    // then not followed.
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    fs::path real = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : real;
}

bool within(const fs::path &file, const fs::path &folder)
{
    // An unset folder contains nothing, so an empty localData or temp never refuses a file.
    if (folder.empty())
        return false;
    const fs::path f = resolved(file), d = resolved(folder);
    auto fi = f.begin();
    // Every component of the folder must equal the file's component at the same position. Folder
    // /a/b with file /a/b/c.dbf matches; file /a/bc does not, since "bc" differs from "b".
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (di->empty() && std::next(di) == d.end())
            break; // a trailing separator
        if (fi == f.end() || *fi != *di)
            return false;
    }
    return true;
}

} // namespace

bool insideProgramFolders(const fs::path &file, const Folders &folders)
{
    return within(file, folders.data) || within(file, folders.localData) || within(file, folders.temp);
}

bool refusedInsideProgramFolders(Interaction &ui, const fs::path &file, const Folders &folders, const std::string &title)
{
    if (!insideProgramFolders(file, folders))
        return false;
    ui.error(title, "Fisierul " + file.string()
                        + "\rse afla in folderul de date al programului (tabele, setari, fisiere de lucru)."
                          "\rAlegeti alt loc pentru el!");
    return true;
}

bool mayWriteOutput(Interaction &ui, const fs::path &file, const Folders &folders, const std::string &title)
{
    if (refusedInsideProgramFolders(ui, file, folders, title))
        return false;
    std::error_code ec;
    // symlink_status looks at a link itself, so a dangling link still counts as existing and
    // triggers the question. An error while reading the status counts as not existing.
    const bool exists = fs::exists(fs::symlink_status(file, ec)) && !ec;
    if (!exists)
        return true;
    // Only ResultDa allows the write; NU is the default button.
    return ui.message("Atentionare", "Vreti sa inlocuiti fisierul " + file.string() + "?", ButtonsDaNu | DefaultNu,
                      KindWarning)
           == ResultDa;
}

} // namespace kadrela::storage
