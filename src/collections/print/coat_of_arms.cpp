// A shield with a cross and a crown above it, drawn in black on white.

#include "collections/print/coat_of_arms.h"

#include "base/folder_files.h"

#include <QPainter>
#include <QPainterPath>

#include <stdexcept>

namespace kadrela::collections::print {

std::filesystem::path coatOfArmsFile(const std::filesystem::path &dataDir)
{
    for (const char *name : {"Stema.png", "Stema.bmp"}) {
        // The folder's own file, or a copy of the one its server keeps.
        std::filesystem::path file;
        try {
            file = base::fetchFile(dataDir, name);
        } catch (const std::runtime_error &) {
            continue; // a server out of reach: the receipt carries the drawn emblem
        }
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec))
            return file;
    }
    return {};
}

QImage drawnEmblem()
{
    QImage image(ArmsWidth, ArmsHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);

    // Crown: a band with three points.
    QPolygonF crown;
    crown << QPointF(14, 18) << QPointF(14, 8) << QPointF(22, 14) << QPointF(30, 4) << QPointF(38, 14)
          << QPointF(46, 8) << QPointF(46, 18);
    p.setBrush(Qt::black);
    p.drawPolygon(crown);

    // Shield.
    QPainterPath shield;
    shield.moveTo(8, 22);
    shield.lineTo(52, 22);
    shield.lineTo(52, 50);
    shield.quadTo(52, 68, 30, 77);
    shield.quadTo(8, 68, 8, 50);
    shield.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(shield);

    // A cross dividing the shield, and a small disc in each upper quarter.
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(30, 24), QPointF(30, 74));
    p.drawLine(QPointF(10, 44), QPointF(50, 44));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(19, 33), 4, 4);
    p.drawEllipse(QPointF(41, 33), 4, 4);
    p.drawRect(QRectF(16, 52, 7, 7));
    p.drawRect(QRectF(37, 52, 7, 7));
    p.end();
    return image.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
}

QImage coatOfArms(const std::filesystem::path &dataDir)
{
    const auto file = coatOfArmsFile(dataDir);
    if (!file.empty()) {
        QImage image(QString::fromStdString(file.string()));
        if (!image.isNull()) {
            QImage canvas(ArmsWidth, ArmsHeight, QImage::Format_RGB32);
            canvas.fill(Qt::white);
            const QImage scaled = image.scaled(ArmsWidth, ArmsHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter p(&canvas);
            p.drawImage((ArmsWidth - scaled.width()) / 2, (ArmsHeight - scaled.height()) / 2, scaled);
            p.end();
            return canvas.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
        }
    }
    return drawnEmblem();
}

} // namespace kadrela::collections::print
