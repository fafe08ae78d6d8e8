#pragma once
// Where the program may write a file the user named (a list, a document, an archive, a PDF):
// never over the program's own files. The data folder in use, the application folder's own
// Data and its Temp hold the tables, the settings and the engine's working files; a path
// inside one of them (after ".." and symbolic links are resolved) is refused. Any other
// existing file is replaced only after the question, as the backup asks before replacing
// an archive.

#include "storage/data_folder.h"

#include <filesystem>
#include <string>

namespace kadrela::storage {

class Interaction;

// Whether `file` lies inside one of the program's folders of `folders` (data in use, local
// data, Temp), after resolving ".." and symbolic links.
bool insideProgramFolders(const std::filesystem::path &file, const Folders &folders);

// The refusal of a file inside the program's folders: shows the error "<title>" / "Fisierul
// ... se afla in folderul de date al programului ..." and returns true; false (nothing
// shown) for a file elsewhere. For callers that ask about an existing file in their own words.
bool refusedInsideProgramFolders(Interaction &ui, const std::filesystem::path &file, const Folders &folders,
                                 const std::string &title);

// Whether `file` may be written: a path inside the program's folders is refused with the
// error "<title>" / "Fisierul ... se afla in folderul de date al programului ..."; an
// existing file needs DA to "Atentionare" / "Vreti sa inlocuiti fisierul ...?". False after
// a refusal or any answer but DA: nothing may be written then.
bool mayWriteOutput(Interaction &ui, const std::filesystem::path &file, const Folders &folders,
                    const std::string &title);

} // namespace kadrela::storage
