#pragma once
// The spreadsheet templates the program carries: each is built in code with the
// free-form writer and written out on demand under its name and kind, as an embedded
// resource would be. Kinds: "MODEL" for the lists' templates, "XLS" for the two cash-book
// templates. Two policies: a persistent copy in the data folder, written only when
// missing so that the town hall may retouch it; or a fresh working copy in the
// application folder for every run, named by the working-name rule.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

struct TemplateInfo {
    std::string name;           // "GRAD", "REGCASA", ...
    std::string kind;           // "MODEL" or "XLS"
    std::string persistentFile; // file name in the data folder, or "" for a working copy
    std::string workingStem;    // stem of the working copy ("GradRec"), or ""
};

const std::vector<TemplateInfo> &templateCatalogue();
// The entry of that name (any case); throws std::invalid_argument for an unknown name.
const TemplateInfo &templateInfo(std::string_view name);

// Writes the template of that name and kind to the file; throws std::invalid_argument when
// the program carries no such template, xls::XlsError when the file cannot be written.
void writeEmbeddedResource(std::string_view name, std::string_view kind, const std::filesystem::path &file);
// The same, the kind taken from the catalogue.
void writeDefaultTemplate(std::string_view name, const std::filesystem::path &file);

// Start-up: writes RegCasa.xls and ListPlat.xls into the data folder when they are missing.
void ensureStartupTemplates(const std::filesystem::path &dataDir);
// The template a list opens: the persistent copy in the data folder (written when
// missing), or a fresh working copy in the application folder (empty path when the
// working-name rule finds no usable name). The caller deletes a working copy after use.
std::filesystem::path prepareTemplate(std::string_view name, const std::filesystem::path &dataDir,
                                      const std::filesystem::path &applicationFolder);

} // namespace kadrela::storage
