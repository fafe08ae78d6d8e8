/*
 * Holds the shared printing layer. MmPainter wraps a QPainter on a margin-free A4 device and
 * converts millimetres to device dots. Text is drawn on one line, elided to its box, and lines and
 * frames take their width in millimetres. writePdf paints into a temporary file and renames it
 * into place only when painting succeeded and produced bytes.
 */
#include "collections/print/document_painter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <stdexcept>

namespace kadrela::collections::print {

// Converts by the string's byte length, as UTF-8.
QString qs(const std::string &utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

void setA4(QPagedPaintDevice &device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

// begin must succeed before the resolution is read. A failed begin throws, and no painter is left
// active.
MmPainter::MmPainter(QPagedPaintDevice &device) : m_device(device)
{
    if (!m_painter.begin(&device))
        throw std::runtime_error("Documentul nu poate fi scris.");
    // The painter's origin is the page's corner: paint rectangle of a device without margins.
    m_dotsPerMm = device.logicalDpiX() / 25.4;
    m_painter.setPen(QPen(Qt::black));
    setFont(9);
}

// Closes a painter left open when painting threw before finish. Errors are not reported from here.
MmPainter::~MmPainter()
{
    if (!m_finished && m_painter.isActive())
        m_painter.end();
}

void MmPainter::setFont(double points, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    // No ligatures: "fi" stays two letters, for the reader and for text extracted from the PDF.
    font.setStyleStrategy(QFont::PreferNoShaping);
    m_painter.setFont(font);
}

void MmPainter::text(double x, double y, double w, double h, const QString &text, Qt::Alignment align)
{
    const QRectF box = rect(x, y, w, h);
    // Measured against the device, so widths match the page's resolution rather than the screen's.
    const QFontMetricsF metrics(m_painter.font(), &m_device);
    const QString shown = metrics.horizontalAdvance(text) > box.width()
                              ? metrics.elidedText(text, Qt::ElideRight, box.width())
                              : text;
    m_painter.drawText(box, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

void MmPainter::line(double x1, double y1, double x2, double y2, double width)
{
    // The pen is set on every call, because a previous call may have changed it.
    m_painter.setPen(QPen(Qt::black, px(width)));
    m_painter.drawLine(QPointF(px(x1), px(y1)), QPointF(px(x2), px(y2)));
}

void MmPainter::frame(double x, double y, double w, double h, double width)
{
    m_painter.setPen(QPen(Qt::black, px(width)));
    // Clears any brush left by earlier painting, so the frame is only an outline.
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(rect(x, y, w, h));
}

void MmPainter::image(double x, double y, double w, double h, const QImage &image)
{
    m_painter.drawImage(rect(x, y, w, h), image);
}

void MmPainter::newPage()
{
    if (!m_device.newPage())
        throw std::runtime_error("Pagina noua refuzata de imprimanta.");
}

void MmPainter::finish()
{
    // Set before end, so the destructor never ends a second time, even when end fails.
    m_finished = true;
    if (!m_painter.end())
        throw std::runtime_error("Documentul nu a putut fi terminat.");
}

void writePdf(const std::filesystem::path &file, const QString &title,
              const std::function<void(QPagedPaintDevice &)> &paint)
{
    auto part = file;
    part += ".part";
    {
        QPdfWriter writer(QString::fromStdString(part.string()));
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Kadrela"));
        setA4(writer);
        try {
            paint(writer);
        } catch (...) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            throw;
        }
    }
    std::error_code ec;
    // A missing or empty temporary file is treated as a failed write.
    if (!std::filesystem::exists(part, ec) || std::filesystem::file_size(part, ec) == 0) {
        std::filesystem::remove(part, ec);
        throw std::runtime_error("Nu pot scrie " + file.string() + "!");
    }
    std::filesystem::rename(part, file, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        throw std::runtime_error("Nu pot scrie " + file.string() + "!");
    }
}

} // namespace kadrela::collections::print
