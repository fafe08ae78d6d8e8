#include "app/ui/MainWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kadrela::app {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kadrela ver.2.45"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *caption = new QLabel(QStringLiteral("Kadrela ver.2.45"), central);
    caption->setAlignment(Qt::AlignCenter);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    caption->setFont(font);
    layout->addWidget(caption);
    setCentralWidget(central);
    resize(480, 640);
}

} // namespace kadrela::app
