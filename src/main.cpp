// kadrela: the desktop program.
//   kadrela [--home DIR]   DIR is the application folder (default: the program's folder,
//                          or KADRELA_HOME); DIR/Data is the local data folder.

#include "app/ui/FrameActions.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MessageDialog.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/StartupWindow.h"
#include "app/ui/Translations.h"
#include "base/home.h"
#include "storage/interaction.h"
#include "register/ui/RegisterWindow.h"
#include "documents/ui/DocumentActions.h"
#include "reports/ui/CollectionListActions.h"
#include "reports/ui/BorderouActions.h"
#include "reports/ui/RegisterListActions.h"
#include "storage/busy_tables.h"
#include "collections/ui/CashDeskActions.h"
#include "collections/ui/DeskLoop.h"
#include "storage/ui/AdministratorWindow.h"
#include "yearend/ui/NewYearActions.h"
#include "yearend/ui/RaActions.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <QToolTip>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Hints stay visible five seconds: every widget showing one gets that duration unless it
// chose its own.
class HintDuration : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->toolTipDuration() < 0)
                widget->setToolTipDuration(5000);
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kadrela"));
    kadrela::app::installTranslations(application);
    // Numbers and dates are written the same way whatever the system's settings.
    QLocale::setDefault(QLocale::c());

    std::vector<std::string> arguments;
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    std::filesystem::path home;
    try {
        home = kadrela::base::applicationFolder(arguments, std::getenv("KADRELA_HOME"),
                                                QCoreApplication::applicationDirPath().toStdString());
    } catch (const std::invalid_argument &e) {
        // Started from a desktop there is no console: the person sees a message window.
        std::cerr << "kadrela: " << e.what() << "\nusage: kadrela [--home DIR]\n";
        kadrela::app::MessageDialog::Mesaj(nullptr, QStringLiteral("Pornire program"),
                                           QStringLiteral("Dupa --home scrieti folderul aplicatiei.\rUtilizare: kadrela [--home FOLDER]"),
                                           kadrela::storage::ButtonOk, kadrela::storage::KindError);
        return 2;
    }
    if (!std::filesystem::is_directory(home)) {
        const QString folder = QString::fromStdU16String(home.u16string());
        std::cerr << "kadrela: folderul aplicatiei " << home.string() << " nu exista !\n";
        kadrela::app::MessageDialog::Mesaj(nullptr, QStringLiteral("Pornire program"),
                                           QStringLiteral("Folderul aplicatiei ") + folder + QStringLiteral(" nu exista !"),
                                           kadrela::storage::ButtonOk, kadrela::storage::KindError);
        return 2;
    }
    application.setProperty("kadrelaHome", QString::fromStdString(home.string()));

    // One copy per application folder: a second start brings the first one forward and ends.
    kadrela::app::SingleInstance instance(QString::fromStdString(home.string()));
    if (instance.forwardToRunningCopy())
        return 0;

    // Hints stay visible five seconds on a white background.
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, Qt::white);
    hints.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(hints);
    HintDuration hintDuration;
    application.installEventFilter(&hintDuration);

    kadrela::app::Session session(home);
    session.endProgram = [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); };
    session.openAdministrator = [](QWidget *parent, kadrela::app::Session &s) {
        kadrela::storage::AdministratorWindow window(s, parent);
        window.exec();
    };

    kadrela::app::MainWindow window;
    kadrela::app::connectMainWindow(window, session);
    window.setHandler(QStringLiteral("Gospodarii -Roluri-"),
                      [&window, &session] { kadrela::reg::ui::openRegister(session, &window); });
    kadrela::documents::ui::connectDocumentActions(window, session);
    kadrela::yearend::ui::connectNewYear(&window, session);
    kadrela::reports::ui::connectCollectionListActions(window, session);
    kadrela::reports::ui::connectBorderouActions(window, session);
    kadrela::reports::ui::connectRegisterListActions(window, session);
    // A table kept busy by another workstation: the person decides whether to keep waiting.
    kadrela::app::QtInteraction busyQuestions(&window);
    kadrela::storage::AskWhenTablesAreBusy askWhenBusy(busyQuestions);
    window.setHandler(QStringLiteral("Incasari"), [&window, &session] { kadrela::collections::ui::runCashierDesk(&window, session); });
    kadrela::yearend::ui::connectRaActions(window, session, [&session](QWidget *parent) { kadrela::reg::ui::RegisterWindow(session, parent, true).exec(); });
    kadrela::collections::ui::connectCashDeskActions(window, session);
    instance.setWindow(&window);
    kadrela::app::StartupWindow startup(session, [&window, &session] {
        kadrela::app::showDatabaseInUse(window, session);
        window.show();
        window.raise();
        window.activateWindow();
    });
    startup.show();
    return QApplication::exec();
}
