#pragma once
// Helpers for the window tests: act on the next modal window once it is on screen (the
// code under test blocks in exec() meanwhile), record every message dialog shown, and
// drive the windows by keyboard as a person does.

#include "app/ui/MainWindow.h"
#include "app/ui/MessageDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QMap>
#include <QSignalSpy>
#include <QTableView>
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

// The child of `w` of that object name, of type T; a test without it cannot go on.
template <typename T = QWidget>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Presses a button from the keyboard: the focus on it, then the space bar.
inline void press(QWidget *w, const char *button)
{
    QWidget *b = child(w, button);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
}

// Name and password typed into the main window's login panel; Enter in the password field
// logs in.
inline void typeLogin(app::MainWindow &window, const QString &name, const QString &password)
{
    window.nameField()->clear();
    window.passwordField()->clear();
    QTest::keyClicks(window.nameField(), name);
    QTest::keyClicks(window.passwordField(), password);
    QTest::keyClick(window.passwordField(), Qt::Key_Return);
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

// An entry window's keyboard road: Enter pressed in each field of `road` in turn must land
// on the next one, and Enter in the last must click `save`. Returns what went wrong ("" when
// the road holds). The fields' window must be shown (hidden fields are stepped over).
inline QString enterRoadFault(const QList<QWidget *> &road, QAbstractButton *save)
{
    const auto named = [](const QWidget *w) {
        if (!w)
            return QStringLiteral("nowhere");
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    QSignalSpy saved(save, &QAbstractButton::clicked);
    for (int i = 0; i < road.size(); ++i) {
        QWidget *field = road[i];
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        if (i + 1 == road.size())
            break;
        QWidget *now = field->window()->focusWidget();
        if (saved.count() > 0)
            return QStringLiteral("Enter in %1 saved before the last field").arg(named(field));
        if (now != road[i + 1] && !road[i + 1]->isAncestorOf(now))
            return QStringLiteral("Enter in %1 went to %2, not %3").arg(named(field), named(now), named(road[i + 1]));
    }
    if (saved.count() != 1)
        return QStringLiteral("Enter in the last field, %1, did not save").arg(named(road.last()));
    return {};
}

// The cells of the first screenful (and the captions) that their column cuts, in every grid
// shown in `window`: "grid/caption: text" for each, empty when every column shows its widest
// cell whole.
inline QStringList cutGridCells(QWidget *window)
{
    QStringList cut;
    for (QTableView *grid : window->findChildren<QTableView *>()) {
        QAbstractItemModel *model = grid->model();
        if (!model || !grid->isVisible())
            continue;
        QHeaderView *header = grid->horizontalHeader();
        const int firstRow = std::max(0, grid->rowAt(0));
        int lastRow = grid->rowAt(grid->viewport()->height() - 1);
        if (lastRow < 0)
            lastRow = model->rowCount() - 1;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            const QString caption = grid->objectName() + QLatin1Char('/') + model->headerData(c, Qt::Horizontal).toString();
            if (header->isVisible() && header->sectionSizeHint(c) > header->sectionSize(c))
                cut << caption + QStringLiteral(": (caption)");
            for (int r = firstRow; r <= lastRow; ++r) {
                const QModelIndex index = model->index(r, c);
                if (grid->sizeHintForIndex(index).width() > grid->columnWidth(c))
                    cut << caption + QStringLiteral(": ") + index.data().toString();
            }
        }
    }
    return cut;
}

// Waits until no button of the program is held down: a button's Alt+letter presses it and
// clicks it a moment later (whatever that click opens has run when this returns).
inline bool waitForMnemonicClicks()
{
    return QTest::qWaitFor(
        [] {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isDown())
                    return false;
            return true;
        },
        30000);
}

// The window made active as a person's click or the window manager would make it.
inline void activate(QWidget *window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window);
}

// One key at a time to the widget that has the focus then, as a keyboard does: the first
// digit typed on a grid opens its editor, which takes the rest.
inline void typeText(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
}

// A key pressed on the widget that has the focus. An amount typed in a grid is committed
// from the event loop; a button's Alt key clicks it a moment later, and what that click
// opens has run when this returns.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    if (modifiers & Qt::AltModifier)
        QVERIFY(waitForMnemonicClicks());
    else if (key == Qt::Key_Return)
        QTest::qWait(50);
}

// The Alt+letter mnemonics of a shown window, tried as a person types them: each letter
// belongs to one caption only, and Alt+letter on a label's caption puts the cursor in its
// field. Returns what went wrong. Buttons are only counted (pressing them would act).
inline QStringList mnemonicFaults(QWidget *window)
{
    const auto letterOf = [](const QString &text) -> QChar {
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&'))
                continue;
            if (text[i + 1] != QLatin1Char('&'))
                return text[i + 1].toUpper();
            ++i;
        }
        return {};
    };
    QStringList faults;
    QMap<QChar, QStringList> owners;
    QList<QPair<QChar, QWidget *>> buddies;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        const QChar letter = letterOf(label->text());
        if (letter.isNull() || !label->isVisible())
            continue;
        owners[letter] << label->text();
        if (!label->buddy())
            faults << label->text() + QStringLiteral(": no field");
        else if (label->buddy()->isEnabled() && label->buddy()->isVisible())
            buddies.append({letter, label->buddy()});
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const QChar letter = letterOf(button->text());
        if (!letter.isNull() && button->isVisible())
            owners[letter] << button->text();
    }
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            faults << QStringLiteral("Alt+%1 for ").arg(it.key()) + it.value().join(QStringLiteral(", "));
    for (const auto &[letter, field] : buddies) {
        if (owners[letter].size() > 1)
            continue;
        activate(window);
        QWidget *start = QApplication::focusWidget();
        QTest::keyClick(start ? start : window, letter.toLatin1(), Qt::AltModifier);
        QWidget *now = QApplication::focusWidget();
        if (now != field && !field->isAncestorOf(now))
            faults << QStringLiteral("Alt+%1 went to %2").arg(letter, now ? now->objectName() : QStringLiteral("nowhere"));
    }
    return faults;
}

} // namespace kadrela::testing
