#pragma once
// Helpers for the window tests: act on the next modal window once it is on screen (the
// code under test blocks in exec() meanwhile), and record every message dialog shown.

#include "app/ui/MessageDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace kadrela::testing {

// Pollers belong to the test function that started them: its cleanup() ends them, so a
// poller left waiting by one test function never answers a dialog of the next.
inline int &pollerGeneration()
{
    static int generation = 0;
    return generation;
}
inline void cancelPendingPollers() { ++pollerGeneration(); }

// Polls until a modal window of type T other than `notThis` is active, then runs `act` on it.
// Gives up after about thirty seconds (a loaded machine may take seconds to bring a window up,
// the more so when a worker thread asks for it) so that a missing window fails the test
// instead of hanging.
template <typename T>
void whenModal(std::function<void(T *)> act, QWidget *notThis = nullptr)
{
    // Only the pending timer owns the poller: it holds itself weakly, so it is freed once it
    // has acted or given up.
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    const int generation = pollerGeneration();
    *poll = [act, tries, self, notThis, generation] {
        if (generation != pollerGeneration())
            return;
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        if (modal && modal != notThis && modal->isVisible()) {
            act(modal);
            return;
        }
        if (++*tries < 1500) {
            if (auto again = self.lock())
                QTimer::singleShot(20, [again] { (*again)(); });
        }
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Chooses `path` in an open file dialog and presses its accept button, as a person typing
// the name would. selectFile() alone leaves the name field as it was when that field has
// the focus, so the name is typed into the field too.
inline void chooseInFileDialog(QFileDialog *dialog, const QString &path)
{
    dialog->selectFile(path);
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
}

// Answers the next message dialog with the button of that caption ("DA", "NU", "OK",
// "RENUNT") after storing what it showed; an empty caption presses Esc, "Enter" presses
// Enter (the default button answers).
struct ShownMessage {
    QString caption;
    QString heading;
    QStringList lines;
    QString defaultButton; // the caption of the button Enter presses
    bool shown = false;
};

inline std::shared_ptr<ShownMessage> answerMessage(const QString &button,
                                                   std::shared_ptr<ShownMessage> shown = std::make_shared<ShownMessage>())
{
    whenModal<app::MessageDialog>([shown, button](app::MessageDialog *dialog) {
        shown->shown = true;
        shown->caption = dialog->windowTitle();
        shown->heading = dialog->heading();
        for (auto *label : dialog->lineLabels())
            shown->lines << label->text();
        for (auto *b : dialog->buttonList()) {
            if (b->isDefault())
                shown->defaultButton = b->text();
        }
        if (button.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        if (button == QLatin1String("Enter")) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
            return;
        }
        for (auto *b : dialog->buttonList()) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
        dialog->reject();
    });
    return shown;
}

} // namespace kadrela::testing
