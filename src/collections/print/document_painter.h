#pragma once
// What the printed documents share: a painter measuring in millimetres on an A4 page,
// text boxes with alignment and eliding, ruled cells, and writing a PDF file whole.

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>

namespace kadrela::collections::print {

QString qs(const std::string &utf8);

class MmPainter {
public:
    // Begins painting on the device (A4 portrait, no margins). Throws std::runtime_error
    // when the device cannot be painted on (a PDF file that cannot be written, a printer
    // that is not ready).
    explicit MmPainter(QPagedPaintDevice &device);
    ~MmPainter();

    QPainter &painter() { return m_painter; }
    double px(double mm) const { return mm * m_dotsPerMm; }
    QRectF rect(double x, double y, double w, double h) const { return QRectF(px(x), px(y), px(w), px(h)); }

    void setFont(double points, bool bold = false);
    // Text in a box; too long a text is elided on the right.
    void text(double x, double y, double w, double h, const QString &text, Qt::Alignment align = Qt::AlignLeft);
    void line(double x1, double y1, double x2, double y2, double width = 0.2);
    void frame(double x, double y, double w, double h, double width = 0.2);
    void image(double x, double y, double w, double h, const QImage &image);
    // The next page; throws when the device refuses one.
    void newPage();
    // Ends painting; throws when the device reports a failure.
    void finish();

private:
    QPagedPaintDevice &m_device;
    QPainter m_painter;
    double m_dotsPerMm = 1;
    bool m_finished = false;
};

// Writes a PDF file by painting it: first to a file beside it, then renamed over it, so a
// failure leaves no half-written file. Throws std::runtime_error.
void writePdf(const std::filesystem::path &file, const QString &title,
              const std::function<void(QPagedPaintDevice &)> &paint);

// Sets the device to A4 portrait without margins.
void setA4(QPagedPaintDevice &device);

} // namespace kadrela::collections::print
