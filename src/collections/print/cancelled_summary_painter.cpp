/*
 * Lays out the cancelled-documents summary through MmPainter, in millimetres from the page corner.
 * header draws the two-line column titles and row one ruled line of cells. paintCancelledSummary
 * starts a new page with the header whenever the next line would pass Bottom.
 * writeCancelledSummaryPdf sends the same painting into writePdf.
 */
#include "collections/print/cancelled_summary_painter.h"

#include "collections/print/document_painter.h"

namespace kadrela::collections::print {

namespace {

constexpr double Left = 12, Width = 186, Top = 14, Bottom = 282, LineHeight = 5.5;
// Nr. crt., document, operator, holder, amount, ROL, locality.
constexpr double Columns[] = {10, 50, 28, 42, 16, 14, 26};

// The header is 9 mm tall. The first column lifts "Nr." to make room for "crt." beneath it. The
// return is the y where rows start.
double header(MmPainter &m, double y)
{
    m.setFont(7.5, true);
    const char *top[] = {"Nr.", "Document justificativ", "Operator", "Titular", "Suma", "ROL", "Localitatea"};
    double x = Left;
    for (size_t k = 0; k < std::size(Columns); ++k) {
        m.frame(x, y, Columns[k], 9);
        m.text(x + 1, y + (k == 0 ? 0.5 : 2.5), Columns[k] - 2, 4, QString::fromLatin1(top[k]),
               k == 4 ? Qt::AlignRight : Qt::AlignLeft);
        if (k == 0)
            m.text(x + 1, y + 4.5, Columns[k] - 2, 4, QStringLiteral("crt."));
        x += Columns[k];
    }
    return y + 9;
}

// Cells are laid left to right by Columns. The running number and the amount are right-aligned.
void row(MmPainter &m, double y, const QStringList &cells, bool bold = false)
{
    m.setFont(7.5, bold);
    double x = Left;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        m.frame(x, y, Columns[k], LineHeight);
        m.text(x + 1, y + 0.7, Columns[k] - 2, LineHeight - 1, cells[k],
               k == 0 || k == 4 ? Qt::AlignRight : Qt::AlignLeft);
        x += Columns[k];
    }
}

} // namespace

void paintCancelledSummary(QPagedPaintDevice &device, const std::string &townHall,
                           const std::vector<CancelledDocument> &documents)
{
    MmPainter m(device);
    double y = Top;
    m.setFont(9, true);
    m.text(Left, y, Width, 5, qs("Primaria " + townHall));
    y += 9;
    m.setFont(12, true);
    m.text(Left, y, Width, 7, QStringLiteral("CENTRALIZATOR CHITANTE ANULATE"), Qt::AlignHCenter);
    y += 12;
    y = header(m, y);
    int64_t total = 0;
    int n = 0;
    for (const auto &d : documents) {
        // With the title the first page starts rows at y 44, so 43 rows fit before 282. Later
        // pages start at 23 and hold 47.
        if (y + LineHeight > Bottom) {
            m.newPage();
            y = header(m, Top);
        }
        row(m, y,
            {QString::number(++n), qs(d.docjus), qs(d.incanume), qs(d.numep), QString::number(d.suma), qs(d.rol),
             qs(d.satul)});
        total += d.suma;
        y += LineHeight;
    }
    // The total line may land alone on a new page, under a repeated header.
    if (y + LineHeight > Bottom) {
        m.newPage();
        y = header(m, Top);
    }
    row(m, y, {QString(), QStringLiteral("TOTAL"), QString(), QString(), QString::number(total), QString(), QString()},
        true);
    m.finish();
}

void writeCancelledSummaryPdf(const std::filesystem::path &file, const std::string &townHall,
                              const std::vector<CancelledDocument> &documents)
{
    writePdf(file, QStringLiteral("Centralizator chitante anulate"),
             [&](QPagedPaintDevice &device) { paintCancelledSummary(device, townHall, documents); });
}

} // namespace kadrela::collections::print
