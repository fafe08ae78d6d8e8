// kadrela: the desktop program.
//   kadrela [--home DIR]   DIR is the application folder (default: the program's folder,
//                          or KADRELA_HOME); DIR/Data is the local data folder.

#include "app/ui/MainWindow.h"
#include "base/home.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kadrela"));

    std::vector<std::string> arguments;
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    std::filesystem::path home;
    try {
        home = kadrela::base::applicationFolder(arguments, std::getenv("KADRELA_HOME"),
                                                QCoreApplication::applicationDirPath().toStdString());
    } catch (const std::invalid_argument &e) {
        std::cerr << "kadrela: " << e.what() << "\nusage: kadrela [--home DIR]\n";
        return 2;
    }
    if (!std::filesystem::is_directory(home)) {
        std::cerr << "kadrela: the application folder does not exist: " << home.string() << "\n";
        return 2;
    }
    application.setProperty("kadrelaHome", QString::fromStdString(home.string()));

    kadrela::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
