#pragma once
// Printing at the cashier's desk: the receipt as the settings say (a PDF file opened with
// its program, the print preview, or the default printer) and the roll page in the print
// preview. A printing failure is reported; what is stored stays.

#include "app/ui/Session.h"
#include "collections/receipt_content.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>

class QWidget;

namespace kadrela::collections::ui {

// ListareChitanta of document `idchit`. Returns the PDF written, when the settings ask for
// one (empty otherwise).
std::filesystem::path printReceipt(QWidget *parent, const app::Session &session, storage::Interaction &ui,
                                   int64_t idchit);

// The receipt read already, output as the settings say. The PDF written (empty when printed
// or previewed), or nothing when printing failed (the failure is shown).
std::optional<std::filesystem::path> printReceiptContent(QWidget *parent, const app::Session &session,
                                                         storage::Interaction &ui, const ReceiptContent &receipt);

// "Pagina de &ROL": the household's roll page in the print preview.
void previewRollPage(QWidget *parent, const app::Session &session, storage::Interaction &ui, int64_t idgos);

} // namespace kadrela::collections::ui
