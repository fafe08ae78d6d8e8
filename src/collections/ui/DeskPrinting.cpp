/*
 * Turns receipts and roll pages into output at the desk. printReceipt reads document idchit into a
 * ReceiptContent and passes it to printReceiptContent, which picks the output from the session's
 * switches; the history window calls printReceiptContent directly for reprints. Failures while
 * painting or printing are caught here and shown to the user rather than thrown.
 */
#include "collections/ui/DeskPrinting.h"

#include "app/ui/PrintPreview.h"
#include "base/files.h"
#include "collections/print/coat_of_arms.h"
#include "collections/print/document_painter.h"
#include "collections/print/receipt_painter.h"
#include "collections/print/roll_page_painter.h"
#include "collections/receipt_content.h"
#include "collections/roll_page.h"
#include "storage/startup.h"

#include <QPrinter>

namespace kadrela::collections::ui {

using print::PrinterNotReady;

std::optional<std::filesystem::path> printReceiptContent(QWidget *parent, const app::Session &session,
                                                         storage::Interaction &ui, const ReceiptContent &receipt)
{
    // The coat of arms is read once and shared by whichever output is chosen below.
    const QImage arms = print::coatOfArms(session.dataFolder());
    try {
        const auto &sw = session.settings.switches;
        // receiptAsPdf takes precedence over previewReceipt when both switches are set.
        if (sw.receiptAsPdf) {
            const auto file = base::workingName(session.applicationFolder, "Chit", ".pdf");
            // An empty working name ends in the same PrinterNotReady report as a printer failure.
            if (file.empty())
                throw std::runtime_error("no working name");
            print::writeReceiptPdf(file, receipt, arms);
            ui.openWithAssociatedProgram(file);
            return file;
        }
        if (sw.previewReceipt) {
            app::showPrintPreview(parent, QStringLiteral("Chitanta"),
                                  [&](QPrinter &p) { print::paintReceipt(p, receipt, arms); });
            // An empty path, not nullopt, tells the caller that the receipt went out without a
            // PDF.
            return std::filesystem::path();
        }
        QPrinter printer(QPrinter::HighResolution);
        // When the default printer is not valid, the result is the same PrinterNotReady report.
        if (!printer.isValid())
            throw std::runtime_error("no printer");
        print::setA4(printer);
        print::paintReceipt(printer, receipt, arms);
        return std::filesystem::path();
    } catch (const std::exception &) {
        ui.error("Listare chitanta", PrinterNotReady);
    }
    // nullopt is reached only after a caught failure that has already been shown.
    return std::nullopt;
}

std::filesystem::path printReceipt(QWidget *parent, const app::Session &session, storage::Interaction &ui,
                                   int64_t idchit)
{
    const auto &data = session.dataFolder();
    const auto receipt = receiptToPrint(ui, data, idchit, TownHall::load(data));
    // When receiptToPrint returns nothing, printReceipt returns an empty path, the same value as a
    // receipt printed on paper.
    if (!receipt)
        return {};
    return printReceiptContent(parent, session, ui, *receipt).value_or(std::filesystem::path());
}

void previewRollPage(QWidget *parent, const app::Session &session, storage::Interaction &ui, int64_t idgos)
{
    try {
        // The page is built before the preview opens, so a build error reaches the outer catch
        // with its own message. A painting error inside the preview callback is reported as
        // PrinterNotReady instead.
        const auto page = buildRollPage(session.dataFolder(), idgos, storage::FiscalYear, base::Date::today());
        app::showPrintPreview(parent, QStringLiteral("Pagina de ROL"), [&](QPrinter &p) {
            try {
                print::paintRollPage(p, page);
            } catch (const std::exception &) {
                ui.error("Pagina de ROL", PrinterNotReady);
            }
        });
    } catch (const std::exception &e) {
        ui.error("Pagina de ROL", e.what());
    }
}

} // namespace kadrela::collections::ui
