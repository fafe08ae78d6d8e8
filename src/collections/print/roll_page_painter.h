#pragma once
// The roll page laid out on A4 portrait: the household's title block, the column header
// (repeated on every page) and each group's lines.

#include "collections/roll_page.h"

#include <QPagedPaintDevice>

#include <cstddef>
#include <filesystem>
#include <functional>

namespace kadrela::collections::print {

// Throws std::runtime_error when the device fails.
void paintRollPage(QPagedPaintDevice &device, const RollPage &page);
void writeRollPagePdf(const std::filesystem::path &file, const RollPage &page);
// The pages of `count` households one after another, each from the top of a new sheet:
// `page(i)` builds the i-th when it is its turn, and `next` (when given) is asked before
// each one whether to go on. Returns how many were painted.
int paintRollPages(QPagedPaintDevice &device, size_t count, const std::function<RollPage(size_t)> &page,
                   const std::function<bool()> &next = {});

} // namespace kadrela::collections::print
