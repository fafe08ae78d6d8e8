#pragma once
// "CENTRALIZATOR CHITANTE ANULATE" laid out on A4 portrait: the town hall, the title, one
// ruled line per cancelled document in the order of the list, the column header repeated
// on every page and the total at the end.

#include "collections/receipt_history.h"

#include <QPagedPaintDevice>

#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::collections::print {

// Throws std::runtime_error when the device fails.
void paintCancelledSummary(QPagedPaintDevice &device, const std::string &townHall,
                           const std::vector<CancelledDocument> &documents);
void writeCancelledSummaryPdf(const std::filesystem::path &file, const std::string &townHall,
                              const std::vector<CancelledDocument> &documents);

} // namespace kadrela::collections::print
