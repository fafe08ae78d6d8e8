#include "documents/template_retouch.h"

#include "documents/rtf_replace.h"
#include "storage/rtf_templates.h"
#include "storage/interaction.h"

namespace kadrela::documents {

const std::vector<RetouchEntry> &retouchEntries()
{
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

bool openTemplateForRetouch(storage::Interaction &ui, const std::filesystem::path &dataDir, const std::string &file)
{
    const std::filesystem::path path = dataDir / file;
    if (!std::filesystem::exists(path) && storage::rtfTemplateForFile(file))
        storage::writeRtfTemplateIfMissing(dataDir, file);
    if (!std::filesystem::exists(path)) {
        ui.error("Fisier lipsa", "Modelul " + path.string() + " nu exista!\rActualizati programul!");
        return false;
    }
    RtfReplace rtf;
    rtf.destination = path;
    rtf.openOutput(ui);
    return true;
}

} // namespace kadrela::documents
