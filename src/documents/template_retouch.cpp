/*
 * Offers the six editable templates of the retouch submenu and opens one from the data folder.
 * templateInDataFolder resolves the name through base::fetchFile and writes storage's default when
 * the file is absent; openTemplateForRetouch checks the result, opens it and calls
 * storage::storeEditedTemplate.
 */
#include "documents/template_retouch.h"

#include "documents/rtf_replace.h"
#include "base/folder_files.h"
#include "storage/settings_store.h"
#include "storage/templates/rtf_templates.h"
#include "storage/interaction.h"

#include <stdexcept>
#include <system_error>

namespace kadrela::documents {

const std::vector<RetouchEntry> &retouchEntries()
{
    // Built once, on the first call.
    static const std::vector<RetouchEntry> all = {
        {"Model Instiintare de plata", "Instiintare.rtf"},
        {"Model Somatie - Titlu executoriu", "Titlu.rtf"},
        {"Model Certificat Fiscal", "CFiscal2.rtf"},
        {"Model Adresa de infiintare poprire", "AIP.rtf"},
        {"Model Aferent Adresa de infiintare poprire", "Aferent.rtf"},
        {"Model Confirmarea de primire a debitelor", "ConfirmareD.rtf"},
    };
    return all;
}

std::filesystem::path templateInDataFolder(const std::filesystem::path &dataDir, const std::string &file)
{
    // The plain path is kept when fetchFile throws, so there is still a path to test below.
    std::filesystem::path path = dataDir / file;
    try {
        path = base::fetchFile(dataDir, file);
    } catch (const std::runtime_error &) {
        // The server cannot be read: the template counts as missing, for the document's message.
    }
    // The error_code overload reports an unreadable path as absent instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && storage::rtfTemplateForFile(file)) {
        try {
            storage::writeRtfTemplateIfMissing(dataDir, file);
        } catch (const std::runtime_error &) {
            // A data folder that cannot be written: the template stays missing.
        }
    }
    return path;
}

bool openTemplateForRetouch(storage::Interaction &ui, const std::filesystem::path &dataDir, const std::string &file)
{
    const std::filesystem::path path = templateInDataFolder(dataDir, file);
    // Checked again because storage may carry no default or may have failed to write it.
    if (!std::filesystem::exists(path)) {
        ui.error("Fisier lipsa", "Modelul " + path.string() + " nu exista!\rActualizati programul!");
        return false;
    }
    RtfReplace rtf;
    rtf.destination = path;
    rtf.openOutput(ui);
    storage::storeEditedTemplate(ui, dataDir, file);
    return true;
}

} // namespace kadrela::documents
