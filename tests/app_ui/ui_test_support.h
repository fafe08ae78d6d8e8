#pragma once
// Helpers for the window tests: act on the next modal window once it is on screen (the
// code under test blocks in exec() meanwhile), and record every message dialog shown.

#include "app/ui/MessageDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace kadrela::testing {

// Polls until a modal window of type T other than `notThis` is active, then runs `act` on it.
// Gives up after about five seconds so that a missing window fails the test instead of hanging.
template <typename T>
void whenModal(std::function<void(T *)> act, QWidget *notThis = nullptr)
{
    // The poller is a timer owned by the application, so it is freed when it has acted or
    // given up (a lambda holding a pointer to itself would never be freed).
    auto *timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), tries, notThis] {
        timer->setInterval(20);
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        const bool found = modal && modal != notThis && modal->isVisible();
        if (found || ++*tries >= 250) {
            timer->stop();
            timer->deleteLater();
        }
        if (found)
            act(modal);
    });
    timer->start(0);
}

// Answers the next message dialog with the button of that caption ("DA", "NU", "OK",
// "RENUNT") after storing what it showed; an empty caption presses Esc.
struct ShownMessage {
    QString caption;
    QString heading;
    QStringList lines;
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
        if (button.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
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
