/*
 * Wraps Qt's preview dialog around a high-resolution printer set to A4 portrait with zero margins.
 * Each paint request hands that printer to the caller's function, and the dialog is fitted to the
 * screen before it runs modally.
 */
#include "app/ui/PrintPreview.h"

#include "app/ui/ScreenFit.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace kadrela::app {

void showPrintPreview(QWidget *parent, const QString &title, const std::function<void(QPrinter &)> &paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) { paint(*p); });
    fitWithinScreen(&dialog, QSize(1000, 700));
    dialog.exec();
}

} // namespace kadrela::app
