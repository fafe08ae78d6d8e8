/*
 * Lays out a household's roll page in millimetres through MmPainter: a title block, an optional
 * wrapped patrimony text, then a column header and the lines under their group headings.
 * paintOnePage keeps the vertical position y itself. When the next line would pass the bottom
 * limit, it starts a new sheet and repeats the header. paintRollPage paints one household and
 * paintRollPages paints many on a single painter, with a new sheet between them. writeRollPagePdf
 * sends one page through writePdf with a title built from the roll number.
 */
#include "collections/print/roll_page_painter.h"

#include "collections/print/document_painter.h"

namespace kadrela::collections::print {

namespace {

constexpr double Left = 15;
constexpr double Width = 180;
constexpr double Bottom = 285;
constexpr double LineHeight = 4.5;
constexpr double GroupWidth = 56;
constexpr double DocumentWidth = 52;
// The four amount columns share what the group and document columns leave: (180 - 56 - 52) / 4 =
// 18 each.
constexpr double AmountWidth = (Width - GroupWidth - DocumentWidth) / 4;

// Draws the two-row header between two rules, the lower one at y + 8.5, and returns y + 10, where
// the first line goes.
double columnHeader(MmPainter &m, double y)
{
    m.setFont(7.5, true);
    m.line(Left, y, Left + Width, y, 0.3);
    m.text(Left + 1, y, GroupWidth, 4, QStringLiteral("TIP"));
    m.text(Left + 1, y + 4, GroupWidth, 4, QStringLiteral("IMPOZIT"));
    m.text(Left + GroupWidth, y, DocumentWidth, 4, QStringLiteral("Documentul pe baza caruia"));
    m.text(Left + GroupWidth, y + 4, DocumentWidth, 4, QStringLiteral("se face debitarea sau incasarea"));
    const char *heads[4] = {"DEBIT", "CREDIT", "SOLD", "MAJORARI"};
    for (int k = 0; k < 4; ++k)
        m.text(Left + GroupWidth + DocumentWidth + k * AmountWidth, y + 2, AmountWidth - 1, 4, QString::fromLatin1(heads[k]),
               Qt::AlignRight);
    m.line(Left, y + 8.5, Left + Width, y + 8.5, 0.3);
    return y + 10;
}

// One household's page from the top of a new sheet of paper.
void paintOnePage(MmPainter &m, const RollPage &page)
{
    double y = 12;
    m.setFont(11, true);
    m.text(Left, y, Width, 6, QStringLiteral("PAGINA DE ROL"), Qt::AlignHCenter);
    y += 8;
    m.setFont(9);
    m.text(Left, y, 120, 5, qs("Localitatea :" + page.locality));
    m.text(Left + 120, y, 30, 5, QStringLiteral("Nr.ROL"), Qt::AlignRight);
    m.setFont(9, true);
    m.text(Left + 152, y, 28, 5, qs(page.rol));
    y += 5;
    m.setFont(9);
    m.text(Left, y, 26, 5, QStringLiteral("Contribuabil :"));
    m.setFont(9, true);
    m.text(Left + 26, y, 100, 5, qs(page.taxpayer));
    m.setFont(9);
    m.text(Left + 126, y, 54, 5, qs("CNP/CUI: " + page.code), Qt::AlignRight);
    y += 5;
    m.text(Left, y, 26, 5, QStringLiteral("Adresa"));
    m.text(Left + 26, y, 154, 5, qs(page.address));
    y += 6;
    if (!page.patrimony.empty()) {
        m.setFont(7.5);
        // The patrimony text wraps inside a box at most 40 high. drawText reports the rectangle it
        // used in device units, and dividing its height by px(1) brings it back to the units of y
        // before the 2 of spacing.
        const QRectF box = m.rect(Left, y, Width, 40);
        QRectF used;
        m.painter().drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, qs(page.patrimony), &used);
        y += used.height() / m.px(1) + 2;
    }
    y = columnHeader(m, y);

    std::string shownGroup;
    for (const auto &l : page.lines) {
        // A blank line only adds half a line of space and leaves the shown group as it is.
        if (l.blank()) {
            y += LineHeight / 2;
            continue;
        }
        const bool newGroup = l.group != shownGroup;
        // A line that opens a new group needs room for its heading too, so a heading never ends a
        // sheet alone: at y = 277, 277 + 9 > 285 breaks the sheet, while a line of the current
        // group still fits since 277 + 4.5 = 281.5.
        if (y + LineHeight * (newGroup ? 2 : 1) > Bottom) {
            m.newPage();
            y = columnHeader(m, 12);
            // Clearing the shown group makes the current group's heading repeat at the top of the
            // continued sheet.
            shownGroup.clear();
        }
        if (l.group != shownGroup) {
            m.setFont(8, true);
            m.text(Left + 1, y, Width, LineHeight, qs(l.group));
            y += LineHeight;
            shownGroup = l.group;
        }
        m.setFont(8);
        m.text(Left + GroupWidth, y, DocumentWidth, LineHeight, qs(l.document));
        const int64_t amounts[4] = {l.debit, l.credit, l.balance, l.increases};
        for (int k = 0; k < 4; ++k)
            m.text(Left + GroupWidth + DocumentWidth + k * AmountWidth, y, AmountWidth - 1, LineHeight,
                   QString::number(amounts[k]), Qt::AlignRight);
        y += LineHeight;
    }
}

} // namespace

void paintRollPage(QPagedPaintDevice &device, const RollPage &page)
{
    MmPainter m(device);
    paintOnePage(m, page);
    m.finish();
}

int paintRollPages(QPagedPaintDevice &device, size_t count, const std::function<RollPage(size_t)> &page,
                   const std::function<bool()> &next)
{
    MmPainter m(device);
    int painted = 0;
    for (size_t i = 0; i < count; ++i) {
        // next is asked before page(i) is built, so a false answer stops without building the
        // page, and the returned count covers only the pages painted.
        if (next && !next())
            break;
        // A new sheet goes only between households, never before the first.
        if (painted > 0)
            m.newPage();
        paintOnePage(m, page(i));
        ++painted;
    }
    m.finish();
    return painted;
}

void writeRollPagePdf(const std::filesystem::path &file, const RollPage &page)
{
    writePdf(file, qs("Pagina de rol " + page.rol), [&](QPagedPaintDevice &device) { paintRollPage(device, page); });
}

} // namespace kadrela::collections::print
