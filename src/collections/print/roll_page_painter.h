#pragma once
// The roll page laid out on A4 portrait: the household's title block, the column header
// (repeated on every page) and each group's lines.

#include "collections/roll_page.h"

#include <QPagedPaintDevice>

#include <filesystem>

namespace kadrela::collections::print {

// Throws std::runtime_error when the device fails.
void paintRollPage(QPagedPaintDevice &device, const RollPage &page);
void writeRollPagePdf(const std::filesystem::path &file, const RollPage &page);

} // namespace kadrela::collections::print
