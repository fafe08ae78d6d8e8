/*
 * Renders a household's assessment explanation as an HTML report and shows it in a read-only text
 * browser, with buttons to print it and to export it as PDF. html() builds the whole page from the
 * explanation. It starts with the heading and the household line, then lists exemptions and gives
 * one table per group of rows. It ends with the group totals and a grand total. The dialog keeps
 * its own copy of the explanation. print() and savePdf() each render it again into a fresh
 * QTextDocument, so the output is laid out for the printer page rather than copied from the
 * on-screen view.
 */
#include "register/ui/ExplanationWindow.h"

#include "storage/output_file.h"

#include "app/ui/Fields.h"
#include "app/ui/PrintDialog.h"
#include "app/ui/QtInteraction.h"
#include "storage/interaction.h"

#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kadrela::reg::ui {

namespace {

// Every household and row text passes through this escape, so characters such as < and & appear as
// text, not markup.
QString esc(const std::string &s) { return QString::fromStdString(s).toHtmlEscaped(); }
// All lei amounts go through toString(0), while quantities use the plain toString().
QString lei(base::Decimal d) { return QString::fromStdString(d.toString(0)); }

} // namespace

QString ExplanationWindow::html(const AssessmentExplanation &e)
{
    const Household &h = e.household;
    QString out = QStringLiteral("<html><body style='font-size:10pt'>");
    out += QStringLiteral("<h2 style='margin-bottom:2px'>Calcul detaliat al impozitelor si taxelor pe anul %1</h2>")
               .arg(kFiscalYear);
    out += QStringLiteral("<p style='margin-top:0'><b>%1</b>, nr.ROL: <b>%2</b>, %3 (%4)</p>")
               .arg(esc(h.numep), esc(h.rol), esc(h.satul),
                    h.legalPerson() ? QStringLiteral("persoana juridica") : QStringLiteral("persoana fizica"));
    // Only the exemptions that are set get listed, in this fixed order, and the paragraph is left
    // out when there are none. scte is the only one shown with an amount.
    QStringList exempt;
    if (h.scclad)
        exempt << QStringLiteral("cladiri, cladiri anexe");
    if (h.sccc)
        exempt << QStringLiteral("teren curti - constructii");
    if (h.scti)
        exempt << QStringLiteral("teren intravilan");
    if (h.scauto)
        exempt << QStringLiteral("mijloace de transport");
    if (h.scte != 0)
        exempt << QStringLiteral("teren extravilan %1 lei").arg(h.scte);
    if (!exempt.isEmpty())
        out += QStringLiteral("<p>Scutiri: ") + exempt.join(QStringLiteral(", ")) + QStringLiteral("</p>");

    std::string group;
    bool open = false;
    // A new heading and table start whenever grupa differs from the previous row's, so the rows
    // must arrive grouped. For example, groups A, A, B, A produce three tables, two of them headed
    // A.
    for (const auto &x : e.rows) {
        const AssessmentRow &r = x.row;
        if (r.grupa != group) {
            if (open)
                out += QStringLiteral("</table>");
            group = r.grupa;
            out += QStringLiteral("<h3 style='margin-bottom:2px'>%1</h3><table width='100%' cellspacing='0' cellpadding='3' "
                                  "style='border-collapse:collapse'>")
                       .arg(esc(group));
            open = true;
        }
        QString how;
        for (const auto &n : x.notes)
            how += esc(n).replace(QStringLiteral("  "), QStringLiteral("&nbsp;&nbsp;")) + QStringLiteral("<br>");
        // The bonus line appears when either the reduction amount or its percent is nonzero.
        if (!r.reduc.isZero() || !r.reducp.isZero())
            how += QStringLiteral("Bonificatie %1 %: %2 lei<br>").arg(lei(r.reducp), lei(r.reduc));
        if (!r.restini.isZero() || !r.rest.isZero())
            how += QStringLiteral("Restanta %1 lei, neachitat %2 lei<br>").arg(lei(r.restini), lei(r.rest));
        QString amount = QStringLiteral("<b>%1 lei</b>").arg(lei(r.suma2));
        // The bold figure is suma2, and suma is added beneath it only when the two differ.
        if (r.suma != r.suma2)
            amount += QStringLiteral("<br><small>cu cele incasate: %1 lei</small>").arg(lei(r.suma));
        out += QStringLiteral("<tr style='border-top:1px solid #c8c8c8'><td width='28%' valign='top'><b>%1</b><br><small>%2 %3</small></td>"
                              "<td valign='top'>%4</td><td width='14%' align='right' valign='top'>%5</td></tr>")
                   .arg(esc(r.denum), r.cantBlank ? QStringLiteral("-") : QString::fromStdString(r.cant.toString()),
                        esc(r.um), how, amount);
    }
    // Closes the last group's table; when there were no rows, no table was opened.
    if (open)
        out += QStringLiteral("</table>");
    out += QStringLiteral("<h3 style='margin-bottom:2px'>Total pe grupe</h3><table cellpadding='2'>");
    base::Decimal all;
    // The grand total adds up each group's suma, so the reductions shown beside the groups are not
    // subtracted from it.
    for (const auto &t : e.totals()) {
        out += QStringLiteral("<tr><td>%1</td><td align='right'><b>%2 lei</b></td><td>%3</td></tr>")
                   .arg(esc(t.group), lei(t.suma),
                        t.reduc.isZero() ? QString()
                                         : QStringLiteral("bonificatie la plata integrala %1 lei").arg(lei(t.reduc)));
        all += t.suma;
    }
    out += QStringLiteral("<tr><td><b>Total</b></td><td align='right'><b>%1 lei</b></td><td></td></tr></table>").arg(lei(all));
    if (e.quietRows > 0)
        out += QStringLiteral("<p><small>%1 alte linii de impunere nu au nimic declarat (0 lei).</small></p>").arg(e.quietRows);
    out += QStringLiteral("</body></html>");
    return out;
}

// m_ui is held by reference and used later by askPdf, so it must outlive the dialog.
ExplanationWindow::ExplanationWindow(AssessmentExplanation explanation, storage::Interaction &ui, QWidget *parent)
    : QDialog(parent)
    , m_explanation(std::move(explanation))
    , m_ui(ui)
{
    setWindowTitle(QStringLiteral("Calcul detaliat"));
    setObjectName(QStringLiteral("CalculDetaliat"));
    m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("Explicatie"));
    m_view->setHtml(html(m_explanation));
    auto *print = new QPushButton(QStringLiteral("&Tipareste"), this);
    auto *pdf = new QPushButton(QStringLiteral("Salveaza &PDF"), this);
    pdf->setObjectName(QStringLiteral("SalveazaPDF"));
    auto *close = new QPushButton(QStringLiteral("&Inchide"), this);
    connect(print, &QPushButton::clicked, this, &ExplanationWindow::print);
    connect(pdf, &QPushButton::clicked, this, &ExplanationWindow::askPdf);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(app::dialogButtonRow({print, pdf, close}));
    resize(900, 640);
}

void ExplanationWindow::savePdf(const QString &file) const
{
    // High resolution and A4 are fixed here; the caller chooses only the file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QTextDocument doc;
    doc.setHtml(html(m_explanation));
    doc.print(&printer);
}

void ExplanationWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    app::PrintDialog dialog(printer, this);
    // Cancelling the print dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument doc;
    doc.setHtml(html(m_explanation));
    doc.print(&printer);
}

void ExplanationWindow::askPdf()
{
    // The suggested file name is built from the household's ROL number.
    const auto file = m_ui.chooseSaveFile("Salveaza calculul detaliat", "Fisiere PDF|*.pdf",
                                          "Calcul " + m_explanation.household.rol + ".pdf");
    // Returns without writing when the file choice is cancelled or when mayWriteOutput, given
    // m_folders, returns false.
    if (!file || !storage::mayWriteOutput(m_ui, *file, m_folders, "Salveaza calculul detaliat"))
        return;
    // Converted through UTF-16, so non-ASCII characters in the path are kept.
    savePdf(QString::fromStdU16String(file->u16string()));
}

} // namespace kadrela::reg::ui
