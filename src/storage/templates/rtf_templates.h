#pragma once
// The default document templates the program carries, kept as RTF files beside this header
// and compiled in as bytes. Each is known by the two-part key of the embedded resources
// (name and kind) and by the file it becomes in the data folder. Needs only the standard
// library, so that the start-up can write them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

struct RtfTemplateInfo {
    std::string_view name; // "TITLU"
    std::string_view kind; // "MODEL"
    std::string_view file; // in the data folder: "Titlu.rtf"
    bool atStartUp;        // written at start-up when missing; otherwise when first needed
};

// TITLU (Titlu.rtf, the summons with its enforcement title), CFISCAL (CFiscal2.rtf, the
// fiscal certificate), INSTIINTARE (Instiintare.rtf, the payment notice), CONFIRMARE
// (ConfirmareD.rtf, the debit receipt confirmation), AIP (AIP.rtf, the garnishment address)
// and AFERENT (Aferent.rtf, its annex).
const std::vector<RtfTemplateInfo> &rtfTemplateCatalogue();
// The entry whose file name equals `file` (any case), or nullptr.
const RtfTemplateInfo *rtfTemplateForFile(std::string_view file);

// The template's bytes (code page 1250 RTF); empty when the program carries no template of
// that name and kind (names and kinds compared without regard to case).
std::string_view embeddedRtfTemplate(std::string_view name, std::string_view kind);

// Writes the template to `target`, replacing any file there: the bytes go to a temporary
// file beside it that then takes its name, so a failed write leaves no half template.
// Throws std::invalid_argument for a template the program does not carry and
// std::runtime_error (naming the file) when the file cannot be written.
void writeEmbeddedRtfTemplate(std::string_view name, std::string_view kind, const std::filesystem::path &target);

// Writes the default of the data folder's template `file` ("Titlu.rtf") when the folder has
// no such file. Returns whether it wrote one.
bool writeRtfTemplateIfMissing(const std::filesystem::path &dataDir, std::string_view file);

// Start-up: writes every default written at start-up that the data folder lacks. Returns
// the files written.
std::vector<std::string> writeStartUpRtfTemplates(const std::filesystem::path &dataDir);

} // namespace kadrela::storage
