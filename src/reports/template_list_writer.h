#pragma once
// What the lists of registers and borderouri share: filling one of the program's templates
// into a named file with the list's header markers, the progress window between records
// with a way for the person to stop, and the order of rolls.

#include "base/decimal.h"
#include "reports/cash_desk_lists.h"
#include "reports/row_source.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::reports {

// What a long list does between records: moves the progress window, and tells whether the
// person asked to stop (the list then throws ListCancelled and writes nothing).
struct ListProgress {
    storage::Interaction *ui = nullptr;
    std::function<bool()> cancelled;
};
struct ListCancelled : std::runtime_error {
    ListCancelled() : std::runtime_error("Lista a fost oprita.") {}
};

// Fills the template of that name (persistent copy or fresh working copy, deleted after)
// with the header texts and the records, and saves it as `file`.
void writeTemplateList(const ListContext &c, std::string_view templateName,
                       const std::vector<std::pair<std::string, std::string>> &markers, RowSource &rows,
                       const std::filesystem::path &file, const ListProgress &progress = {});
// Fills a template without a record row, a fixed grid of header markers: the texts and the
// numbers (written as numbers, so that the sheet's formats and sums take them).
void writeTemplateSheet(const ListContext &c, std::string_view templateName,
                        const std::vector<std::pair<std::string, std::string>> &texts,
                        const std::vector<std::pair<std::string, base::Decimal>> &numbers, const std::filesystem::path &file);

// Rolls in the order the people who keep them count: by number ("9" before "10"), rolls
// that are not numbers after them in text order.
bool rollBefore(const std::string &a, const std::string &b);

// The town hall's name (PrimariaLab of the settings).
std::string townHallName(const std::filesystem::path &dataDir);

} // namespace kadrela::reports
