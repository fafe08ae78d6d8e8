#pragma once
// The receipt laid out on A4 portrait: two identical copies per page, eight line slots per
// copy; a receipt of more lines continues on further pages carrying the same total.

#include "collections/receipt_content.h"

#include <QImage>
#include <QPagedPaintDevice>

#include <filesystem>

namespace kadrela::collections::print {

// Paints every page of the receipt on the device (a printer or a PDF writer, set to A4).
// Throws std::runtime_error when the device fails.
void paintReceipt(QPagedPaintDevice &device, const ReceiptContent &receipt, const QImage &arms);

// What the cashier is told when the receipt could not be printed or written.
inline constexpr const char *PrinterNotReady =
    "Imprimanta nu este pregatita sau nu este instalata!\rIntrati la istoric chitante si listati din nou!";

// Writes the receipt as a PDF file. Throws std::runtime_error.
void writeReceiptPdf(const std::filesystem::path &file, const ReceiptContent &receipt, const QImage &arms);

} // namespace kadrela::collections::print
