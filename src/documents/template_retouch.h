#pragma once
// "Modele listare - Retusare": the town hall edits a template of the data folder in its
// word processor.

#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::documents {

struct RetouchEntry {
    std::string caption; // the menu entry, "Model Instiintare de plata"
    std::string file;    // in the data folder, "Instiintare.rtf"
};
// The six entries of the submenu, in its order.
const std::vector<RetouchEntry> &retouchEntries();

// The data folder's template `file`, its default written first when the program carries
// one and the folder lacks it. A folder where the default cannot be written keeps the
// template missing, for the document's own message.
std::filesystem::path templateInDataFolder(const std::filesystem::path &dataDir, const std::string &file);

// Opens the data folder's template with its associated program. A template the program
// carries (Titlu.rtf, CFiscal2.rtf) is written from its default first when missing; a
// missing template the town hall writes itself gets "Modelul PATH nu exista!" +
// "Actualizati programul!" (title "Fisier lipsa"). Returns whether a file was opened.
bool openTemplateForRetouch(storage::Interaction &ui, const std::filesystem::path &dataDir, const std::string &file);

} // namespace kadrela::documents
