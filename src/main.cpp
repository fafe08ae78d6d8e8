// kadrela: the desktop program.
//   kadrela [--home DIR]   DIR is the application folder (default: the program's folder,
//                          or KADRELA_HOME); DIR/Data is the local data folder.

#include "app/ui/MainWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kadrela"));
    kadrela::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
