/*
 * Holds the six default RTF templates compiled into the program and writes them into the data
 * folder. The catalogue links each resource name and kind to its file name and marks whether
 * start-up writes it. Lookups by file name and by resource key compare without regard to ASCII
 * case. Writing goes through a ".tmp" file beside the target that is then renamed over it.
 * writeStartUpRtfTemplates writes the start-up entries, while CFiscal2.rtf is left for a later
 * writeRtfTemplateIfMissing call.
 */
#include "storage/templates/rtf_templates.h"

#include "base/folder_files.h"

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kadrela::storage {

namespace embedded {
std::string_view Titlu();
std::string_view CFiscal2();
std::string_view Instiintare();
std::string_view ConfirmareD();
std::string_view AIP();
std::string_view Aferent();
} // namespace embedded

namespace {

// Compares byte by byte using std::tolower, so only single-byte letters fold: "titlu.RTF" equals
// "Titlu.rtf".
bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

const std::vector<RtfTemplateInfo> &rtfTemplateCatalogue()
{
    // CFISCAL is the only entry not written at start-up.
    static const std::vector<RtfTemplateInfo> all = {
        {"TITLU", "MODEL", "Titlu.rtf", true},
        {"CFISCAL", "MODEL", "CFiscal2.rtf", false},
        {"INSTIINTARE", "MODEL", "Instiintare.rtf", true},
        {"CONFIRMARE", "MODEL", "ConfirmareD.rtf", true},
        {"AIP", "MODEL", "AIP.rtf", true},
        {"AFERENT", "MODEL", "Aferent.rtf", true},
    };
    return all;
}

const RtfTemplateInfo *rtfTemplateForFile(std::string_view file)
{
    for (const auto &t : rtfTemplateCatalogue())
        if (sameText(t.file, file))
            return &t;
    return nullptr;
}

std::string_view embeddedRtfTemplate(std::string_view name, std::string_view kind)
{
    // Only the kind "MODEL" is carried, so any other kind gives empty bytes whatever the name.
    if (!sameText(kind, "MODEL"))
        return {};
    if (sameText(name, "TITLU"))
        return embedded::Titlu();
    if (sameText(name, "CFISCAL"))
        return embedded::CFiscal2();
    if (sameText(name, "INSTIINTARE"))
        return embedded::Instiintare();
    if (sameText(name, "CONFIRMARE"))
        return embedded::ConfirmareD();
    if (sameText(name, "AIP"))
        return embedded::AIP();
    if (sameText(name, "AFERENT"))
        return embedded::Aferent();
    // An unknown name gives an empty view, which writeEmbeddedRtfTemplate treats as "not carried".
    return {};
}

void writeEmbeddedRtfTemplate(std::string_view name, std::string_view kind, const std::filesystem::path &target)
{
    const std::string_view bytes = embeddedRtfTemplate(name, kind);
    if (bytes.empty())
        throw std::invalid_argument("The program carries no template " + std::string(name) + " of kind "
                                    + std::string(kind));
    std::filesystem::path temporary = target;
    // The temporary file is the full target name plus ".tmp" (for example "Titlu.rtf.tmp") in the
    // same folder, so the rename stays inside one directory.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing first flushes the stream, so the state test below also catches errors from the
        // final flush, not only from write.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("Cannot write the template " + target.string());
        }
    }
    std::error_code ec;
    // The rename replaces an existing target. On failure the temporary file is removed and the
    // target is left as it was.
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("Cannot write the template " + target.string() + ": " + ec.message());
    }
}

bool writeRtfTemplateIfMissing(const std::filesystem::path &dataDir, std::string_view file)
{
    const RtfTemplateInfo *info = rtfTemplateForFile(file);
    // The file name must be in the catalogue. Any other name throws before anything is touched.
    if (!info)
        throw std::invalid_argument("The program carries no template " + std::string(file));
    const std::filesystem::path target = base::fetchFile(dataDir, info->file);
    // A file that already exists is kept as it is, even if its contents differ from the default.
    if (std::filesystem::exists(target))
        return false;
    writeEmbeddedRtfTemplate(info->name, info->kind, target);
    base::storeFile(dataDir, info->file);
    return true;
}

std::vector<std::string> writeStartUpRtfTemplates(const std::filesystem::path &dataDir)
{
    std::vector<std::string> written;
    // Entries not marked atStartUp are skipped before writeRtfTemplateIfMissing runs. A write
    // failure throws out of the loop and drops the list gathered so far.
    for (const auto &t : rtfTemplateCatalogue())
        if (t.atStartUp && writeRtfTemplateIfMissing(dataDir, t.file))
            written.emplace_back(t.file);
    return written;
}

} // namespace kadrela::storage
