/*
 * Every template list goes through fillTemplate: prepare a template copy, open it in
 * ExportXLSModel, set the markers, install a per-record callback, fill the rows and save.
 * writeTemplateList and writeTemplateSheet only choose what goes in. rollBefore supplies the roll
 * order used by the lists, and townHallName reads the settings.
 */
#include "reports/template_list_writer.h"

#include "reports/export_xls_model.h"
#include "storage/settings_store.h"
#include "storage/xls_templates.h"

#include <charconv>
#include <optional>

namespace kadrela::reports {

namespace {

void fillTemplate(const ListContext &c, std::string_view templateName,
                  const std::vector<std::pair<std::string, std::string>> &markers,
                  const std::vector<std::pair<std::string, base::Decimal>> &numbers, RowSource &rows,
                  const std::filesystem::path &file, const ListProgress &progress)
{
    const auto templateFile = storage::prepareTemplate(templateName, c.dataDir, c.applicationDir);
    // An empty path means the template could not be prepared.
    if (templateFile.empty())
        throw std::runtime_error("Nu pot pregati macheta " + std::string(templateName) + " in " + c.applicationDir.string());
    // A template with no persistent file is prepared as a working copy, which the guard below
    // deletes when the function leaves, by return or by exception.
    const bool working = storage::templateInfo(templateName).persistentFile.empty();
    struct RemoveWorkingCopy {
        std::filesystem::path file;
        ~RemoveWorkingCopy()
        {
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            std::error_code ec;
            if (!file.empty())
                std::filesystem::remove(file, ec);
        }
    } cleanup{working ? templateFile : std::filesystem::path()};
    ExportXLSModel model(c.applicationDir, *c.ui);
    if (!model.OpenTemplate(templateFile))
        throw std::runtime_error("Lipseste macheta " + templateFile.string());
    for (const auto &[marker, text] : markers)
        model.SetMarkerText(marker, text);
    for (const auto &[marker, value] : numbers)
        model.SetMarkerNumber(marker, value);
    // The callback throws ListCancelled from inside FillRows, so saveAs is never reached, while
    // the guard still removes the working copy.
    if (progress.ui || progress.cancelled)
        model.setRecordCallback([&](int) {
            if (progress.ui)
                progress.ui->progressStep();
            if (progress.cancelled && progress.cancelled())
                throw ListCancelled();
        });
    model.FillRows(rows);
    model.saveAs(file);
}

} // namespace

void writeTemplateList(const ListContext &c, std::string_view templateName,
                       const std::vector<std::pair<std::string, std::string>> &markers, RowSource &rows,
                       const std::filesystem::path &file, const ListProgress &progress)
{
    fillTemplate(c, templateName, markers, {}, rows, file, progress);
}

void writeTemplateSheet(const ListContext &c, std::string_view templateName,
                        const std::vector<std::pair<std::string, std::string>> &texts,
                        const std::vector<std::pair<std::string, base::Decimal>> &numbers, const std::filesystem::path &file)
{
    // A source with no fields and no records, so only the markers change.
    MemoryRows none({}, {});
    fillTemplate(c, templateName, texts, numbers, none, file, {});
}

bool rollBefore(const std::string &a, const std::string &b)
{
    auto value = [](const std::string &s) -> std::optional<double> {
        // Blanks are trimmed at both ends; an empty or all-blank roll has no number.
        const auto first = s.find_first_not_of(' ');
        const auto last = s.find_last_not_of(' ');
        if (first == std::string::npos)
            return std::nullopt;
        double v = 0;
        // from_chars must consume the whole trimmed text, so "12a", "1 2" and "+5" are not
        // numbers.
        const auto [end, ec] = std::from_chars(s.data() + first, s.data() + last + 1, v);
        if (ec != std::errc() || end != s.data() + last + 1)
            return std::nullopt;
        return v;
    };
    const auto va = value(a), vb = value(b);
    // Example: "9" and "10" compare as 9 < 10; for "A" against "10", only "10" is a number, so it
    // comes first.
    if (va && vb && *va != *vb)
        return *va < *vb;
    if (va.has_value() != vb.has_value())
        return va.has_value();
    // Equal numbers such as "7" and "07", or two non-numbers, fall back to byte order, which keeps
    // the order strict.
    return a < b;
}

std::string townHallName(const std::filesystem::path &dataDir)
{
    storage::SettingsStore settings;
    settings.load(dataDir);
    return settings.text("PrimariaLab");
}

} // namespace kadrela::reports
