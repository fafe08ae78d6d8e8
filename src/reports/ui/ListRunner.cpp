#include "reports/ui/ListRunner.h"

#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "base/files.h"

#include <QApplication>
#include <QKeyEvent>

namespace kadrela::reports::ui {

namespace {

// While a list runs, Esc pressed anywhere in the program asks it to stop; the list sees it
// between two records, when the progress window lets the events run.
class EscapeStops : public QObject {
public:
    EscapeStops() { qApp->installEventFilter(this); }
    ~EscapeStops() override { qApp->removeEventFilter(this); }
    bool pressed() const { return m_pressed; }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_pressed = true;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_pressed = false;
};

} // namespace

void runLongList(QWidget *owner, const app::Session &session, const std::string &title, const std::string &progressText,
                 const std::function<std::filesystem::path(const ListContext &, const ListProgress &)> &list)
{
    app::QtInteraction ui(owner);
    const ListContext context{session.dataFolder(), session.folders().application, &ui};
    EscapeStops escape;
    const ListProgress progress{&ui, [&escape] { return escape.pressed(); }};
    std::filesystem::path file;
    ui.progressShow();
    ui.progressDescribe(progressText);
    try {
        file = list(context, progress);
    } catch (const ListCancelled &) {
        ui.progressHide();
        return;
    } catch (const std::exception &e) {
        ui.progressHide();
        ui.error(title, e.what());
        return;
    }
    ui.progressHide();
    if (!file.empty())
        ui.openWithAssociatedProgram(file);
}

std::filesystem::path listResultFile(const app::Session &session, std::string_view stem)
{
    const auto file = base::workingName(session.folders().application, stem, ".xls");
    if (file.empty())
        throw std::runtime_error("Inchideti listele deschise din " + session.folders().application.string() + "!");
    return file;
}

} // namespace kadrela::reports::ui
