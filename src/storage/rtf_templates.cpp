/*
 * Holds the catalogue of RTF templates the program carries and writes one into a data folder when
 * it is absent. A file name is looked up in the catalogue, and the entry's name and kind select
 * the embedded bytes. The bytes go to a temporary file, which is then renamed onto the target.
 */
#include "storage/rtf_templates.h"

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kadrela::storage {

namespace embedded {
std::string_view Titlu();
std::string_view CFiscal2();
} // namespace embedded

namespace {

// ASCII case-insensitive equality: the lengths must match and each byte must agree after tolower,
// so "titlu.rtf" matches "Titlu.rtf".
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
    static const std::vector<RtfTemplateInfo> all = {
        {"TITLU", "MODEL", "Titlu.rtf"},
        {"CFISCAL", "MODEL", "CFiscal2.rtf"},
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
    // Only kind MODEL carries templates. Any other kind, or an unknown name, gives an empty view,
    // which writeEmbeddedRtfTemplate treats as no template.
    if (!sameText(kind, "MODEL"))
        return {};
    if (sameText(name, "TITLU"))
        return embedded::Titlu();
    if (sameText(name, "CFISCAL"))
        return embedded::CFiscal2();
    return {};
}

void writeEmbeddedRtfTemplate(std::string_view name, std::string_view kind, const std::filesystem::path &target)
{
    const std::string_view bytes = embeddedRtfTemplate(name, kind);
    if (bytes.empty())
        throw std::invalid_argument("The program carries no template " + std::string(name) + " of kind "
                                    + std::string(kind));
    // Writing to target + ".tmp" and then renaming means no partly written file ever stands at the
    // target's name. On every failure the temporary file is removed before the exception is
    // thrown.
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // close flushes the stream, so a failed write shows in the state tested here.
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("Cannot write the template " + target.string());
        }
    }
    std::error_code ec;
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
    if (!info)
        throw std::invalid_argument("The program carries no template " + std::string(file));
    const std::filesystem::path target = dataDir / std::string(info->file);
    // Any existing file at the target is left untouched whatever its content, and false is
    // returned.
    if (std::filesystem::exists(target))
        return false;
    writeEmbeddedRtfTemplate(info->name, info->kind, target);
    return true;
}

} // namespace kadrela::storage
