/*
 * Paints a receipt on A4 pages, each carrying two identical copies, one below the other, with a
 * dashed cut between them. The receipt's pageCount and pageLines split its lines into pages.
 * paintCopy fills a fixed grid of SlotsPerPage slots from one page's lines and marks unused slots
 * with dashes. writeReceiptPdf sends the painting through writePdf under a title made of the
 * series and number.
 */
#include "collections/print/receipt_painter.h"

#include "base/text.h"
#include "collections/print/document_painter.h"

namespace kadrela::collections::print {

namespace {

constexpr double Left = 12;
constexpr double Width = 186;
// The second copy starts 154 mm down, below the cut at 148.5 mm, half of A4's 297.
constexpr double CopyTop[2] = {8, 154};
constexpr double ClaimWidth = 68;
constexpr double CodeWidth = 32;
// (186 - 68 - 32) / 5 gives 17.2 mm for each amount column.
constexpr double AmountWidth = (Width - ClaimWidth - CodeWidth) / 5;
constexpr double SlotHeight = 4.5;

QString amount(int64_t v) { return QString::number(v); }

void paintCopy(MmPainter &m, double top, const ReceiptContent &r, const std::vector<ReceiptLine> &lines, size_t page,
               size_t pages, const QImage &arms)
{
    const double x = Left;
    double y = top;

    // Header: the coat of arms beside the town hall's lines, the document's title on the right.
    m.image(x, y, 15, 20, arms);
    m.setFont(8);
    m.text(x + 18, y + 1, 90, 4.5, qs("Judetul " + r.townHall.county));
    m.text(x + 18, y + 5.5, 90, 4.5, qs(r.townHall.name));
    m.text(x + 18, y + 10, 90, 4.5, qs("Cod inregistrare fiscala (C.U.I.):" + r.townHall.fiscalCode));
    m.text(x + 18, y + 14.5, 90, 4.5, qs(base::upperRomanian(r.townHall.locality)));
    m.setFont(9, true);
    m.text(x + 110, y + 1, 76, 5, qs("Seria " + r.series + "   nr. " + std::to_string(r.number)), Qt::AlignHCenter);
    m.setFont(15, true);
    m.text(x + 110, y + 6, 76, 8, QStringLiteral("CHITANTA"), Qt::AlignHCenter);
    m.setFont(7.5, true);
    m.text(x + 110, y + 14, 76, 4.5, QStringLiteral("PENTRU CREANTE ALE BUGETELOR LOCALE"), Qt::AlignHCenter);
    // The page marker appears only on receipts of several pages. Page index 1 of 3 reads "Pagina 2
    // / 3 (continuare)".
    if (pages > 1) {
        m.setFont(7);
        m.text(x + 110, y + 18.5, 76, 3.5,
               QStringLiteral("Pagina %1 / %2%3").arg(page + 1).arg(pages).arg(page > 0 ? QStringLiteral(" (continuare)") : QString()),
               Qt::AlignHCenter);
    }

    // The payer.
    y += 23;
    m.setFont(8, true);
    m.text(x, y, Width, 4.5, QStringLiteral("ELEMENTE DE IDENTIFICARE A PLATITORULUI"));
    y += 4.5;
    m.setFont(8);
    m.text(x, y, 28, 4.5, QStringLiteral("CONTRIBUABIL:"));
    m.setFont(8, true);
    m.text(x + 28, y, 70, 4.5, qs(r.taxpayer));
    m.setFont(8);
    m.text(x + 100, y, 86, 4.5, qs(r.address));
    y += 4.5;
    m.text(x, y, 28, 4.5, QStringLiteral("PLATITOR:"));
    m.setFont(8, true);
    m.text(x + 28, y, 70, 4.5, qs(r.payer));
    m.setFont(8);
    m.text(x + 100, y, 45, 4.5, QStringLiteral("NR.DE ROL NOMINAL UNIC"));
    m.setFont(8, true);
    m.text(x + 145, y, 41, 4.5, qs(r.rol));
    y += 4.5;
    // A small box holding the person kind letter.
    m.frame(x, y + 0.5, 8, 4);
    m.text(x, y, 8, 4.5, qs(r.personKind()), Qt::AlignHCenter);
    m.setFont(8);
    m.text(x + 11, y, 36, 4.5, QStringLiteral("Cod numeric personal"));
    m.text(x + 47, y, 45, 4.5, qs(r.personalCode()));
    m.text(x + 100, y, 45, 4.5, QStringLiteral("Cod unic de inregistrare"));
    m.text(x + 145, y, 41, 4.5, qs(r.fiscalCodeOfPayer()));

    // The table.
    y += 6;
    const double head = y;
    const double amountsLeft = x + ClaimWidth + CodeWidth;
    // The table is 8 mm of header, the slots, and 5 mm for the total line. The vertical rules run
    // through the total line too.
    m.frame(x, head, Width, 8 + SlotHeight * ReceiptContent::SlotsPerPage + 5);
    m.line(x, head + 8, x + Width, head + 8);
    // The amounts header is split at 4 mm: the group title spans the five columns above, and their
    // names go below. That is why the column rules start at head + 4.
    m.line(amountsLeft, head + 4, x + Width, head + 4);
    m.line(x + ClaimWidth, head, x + ClaimWidth, head + 8 + SlotHeight * ReceiptContent::SlotsPerPage + 5);
    m.line(amountsLeft, head, amountsLeft, head + 8 + SlotHeight * ReceiptContent::SlotsPerPage + 5);
    for (int k = 1; k < 5; ++k)
        m.line(amountsLeft + k * AmountWidth, head + 4, amountsLeft + k * AmountWidth,
               head + 8 + SlotHeight * ReceiptContent::SlotsPerPage + 5);
    m.setFont(7, true);
    m.text(x, head, ClaimWidth, 4, QStringLiteral("DENUMIREA CREANTEI"), Qt::AlignHCenter);
    m.text(x, head + 4, ClaimWidth, 4, QStringLiteral("BUGETULUI LOCAL"), Qt::AlignHCenter);
    m.text(x + ClaimWidth, head, CodeWidth, 4, QStringLiteral("CODUL"), Qt::AlignHCenter);
    m.setFont(6, true);
    m.text(x + ClaimWidth, head + 4, CodeWidth, 4, QStringLiteral("din clasificatia bugetara"), Qt::AlignHCenter);
    m.setFont(7, true);
    m.text(amountsLeft, head, AmountWidth * 5, 4, QStringLiteral("SUMELE INCASATE                      - lei -"),
           Qt::AlignHCenter);
    const char *columns[5] = {"Curente", "Restante", "Majorari", "Bonificatie", "TOTAL"};
    for (int k = 0; k < 5; ++k)
        m.text(amountsLeft + k * AmountWidth, head + 4, AmountWidth, 4, QString::fromLatin1(columns[k]), Qt::AlignHCenter);

    m.setFont(7.5);
    y = head + 8;
    // Every slot is drawn even when empty, so each copy has the same height whatever the number of
    // lines. Thin rules separate the slots.
    for (size_t slot = 0; slot < ReceiptContent::SlotsPerPage; ++slot, y += SlotHeight) {
        if (slot > 0)
            m.line(x, y, x + Width, y, 0.1);
        if (slot < lines.size()) {
            const auto &l = lines[slot];
            m.text(x + 1, y, ClaimWidth - 2, SlotHeight, qs(l.claim));
            m.text(x + ClaimWidth + 1, y, CodeWidth - 2, SlotHeight, qs(l.code), Qt::AlignHCenter);
            const int64_t values[5] = {l.current, l.arrears, l.increases, l.reduction, l.total()};
            for (int k = 0; k < 5; ++k)
                m.text(amountsLeft + k * AmountWidth + 1, y, AmountWidth - 2, SlotHeight, amount(values[k]),
                       Qt::AlignRight);
        } else {
            m.text(x + 1, y, ClaimWidth - 2, SlotHeight, QStringLiteral(" - "), Qt::AlignHCenter);
            m.text(x + ClaimWidth + 1, y, CodeWidth - 2, SlotHeight, QStringLiteral(" - "), Qt::AlignHCenter);
            for (int k = 0; k < 5; ++k)
                m.text(amountsLeft + k * AmountWidth + 1, y, AmountWidth - 2, SlotHeight, QStringLiteral(" - "),
                       Qt::AlignHCenter);
        }
    }
    // A heavier rule sets the totals apart from the last slot.
    m.line(x, y, x + Width, y, 0.3);
    // The totals come from the receipt, not from this page's lines, so every page shows the same
    // totals.
    const auto t = r.totals();
    m.setFont(8, true);
    m.text(x + 1, y, ClaimWidth + CodeWidth - 2, 5, QStringLiteral("T O T A L "), Qt::AlignRight);
    const int64_t totals[5] = {t.current, t.arrears, t.increases, t.reduction, t.total()};
    for (int k = 0; k < 5; ++k)
        m.text(amountsLeft + k * AmountWidth + 1, y, AmountWidth - 2, 5, amount(totals[k]), Qt::AlignRight);
    y += 7;

    // The collector.
    m.setFont(7.5, true);
    m.text(x, y, 45, 4, QStringLiteral("ELEMENTE DE IDENTIFICARE"));
    m.text(x, y + 4, 45, 4, QStringLiteral("A INCASATORULUI  ==>"));
    m.setFont(7.5);
    m.text(x + 46, y, 22, 4, QStringLiteral("LEGITIMATIA"));
    m.text(x + 46, y + 4, 10, 4, QStringLiteral("NR.:"));
    m.text(x + 56, y + 4, 26, 4, qs(r.badge));
    m.text(x + 84, y, 50, 4, QStringLiteral("NUMELE SI PRENUMELE"));
    m.setFont(7.5, true);
    m.text(x + 84, y + 4, 56, 4, qs(r.collector));
    m.setFont(7.5);
    m.text(x + 142, y, 44, 4, QStringLiteral("SEMNATURA,"));
    y += 9;
    m.text(x + 84, y, 30, 4, QStringLiteral("DATA INCASARII :"));
    m.setFont(7.5, true);
    m.text(x + 114, y, 30, 4, qs(r.date.toString()));

    if (r.sealNote()) {
        y += 6;
        m.setFont(7.5, true);
        m.text(x, y, Width, 4, QString::fromLatin1(SealNoteLines[0]));
        m.text(x, y + 4, Width, 4, QString::fromLatin1(SealNoteLines[1]));
    }
}

} // namespace

// One painter serves all pages. A new page is opened before every page but the first.
void paintReceipt(QPagedPaintDevice &device, const ReceiptContent &receipt, const QImage &arms)
{
    MmPainter m(device);
    const size_t pages = receipt.pageCount();
    for (size_t page = 0; page < pages; ++page) {
        if (page > 0)
            m.newPage();
        const auto lines = receipt.pageLines(page);
        // Both copies of a page show the same lines.
        for (double top : CopyTop)
            paintCopy(m, top, receipt, lines, page, pages, arms);
        // The cut between the two copies.
        QPen dashed(Qt::black, m.px(0.2), Qt::DashLine);
        m.painter().setPen(dashed);
        // The pen is set on the painter directly, because line takes only solid pens.
        m.painter().drawLine(QPointF(m.px(Left), m.px(148.5)), QPointF(m.px(Left + Width), m.px(148.5)));
    }
    m.finish();
}

void writeReceiptPdf(const std::filesystem::path &file, const ReceiptContent &receipt, const QImage &arms)
{
    writePdf(file, QStringLiteral("Chitanta %1 %2").arg(qs(receipt.series)).arg(receipt.number),
             [&](QPagedPaintDevice &device) { paintReceipt(device, receipt, arms); });
}

} // namespace kadrela::collections::print
