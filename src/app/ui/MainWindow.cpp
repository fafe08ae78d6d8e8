/*
 * Builds the program's main window. A top band holds the title, today's date and the user; below
 * it a stacked area shows the login panel as page 0 and the button menu as page 1, and the status
 * bar carries a database label. Buttons, drop-down menus and submenus are laid out from
 * storage::mainMenu(); each leaf starts disabled until setHandler supplies a handler, which its
 * click or trigger looks up by caption. tryLogin asks the m_login callback for a grade, applyGrade
 * then hides what that grade may not see, and logout returns to page 0. Closing runs m_onClose,
 * guarded against a second close.
 */
#include "app/ui/MainWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Hints.h"
#include "base/date.h"
#include "base/text.h"
#include "storage/menu_access.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kadrela::app {

namespace {

// Rules are chosen by the object names set below and by the dynamic properties bigButton and
// keyHint, so a widget takes a style by setting the property.
const char *const windowStyle = R"(
#MainCentral { background: #e9eef2; }
#TopBand { background: #2f4858; }
#TopBand QLabel { color: #f2f5f7; }
#LoginBox, #MenuBox { background: #ffffff; border: 1px solid #b8c4ce; border-radius: 8px; }
#LoginBox QLabel { color: #2f3b45; }
QPushButton[bigButton="true"] {
    background: #f7f9fb; color: #1f2d38; border: 1px solid #9fb0bf; border-radius: 6px;
    padding: 6px 18px;
}
QPushButton[bigButton="true"]:hover { background: #e4eef6; }
QPushButton[bigButton="true"]:focus { border: 2px solid #2f7bbf; background: #eaf3fb; }
QPushButton[bigButton="true"]:disabled { color: #9aa6b0; background: #f1f3f5; }
QPushButton[bigButton="true"]::menu-indicator { subcontrol-position: right center; right: 12px; }
QLabel[keyHint="true"] { color: #5c6f7e; }
)";

// The font is taken by value and the changed copy returned; bold is always set, so a call without
// bold turns bold off.
QFont scaled(QFont font, double factor, bool bold = false)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(versionText());
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainCentral"));
    central->setStyleSheet(QString::fromLatin1(windowStyle));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *band = new QFrame(central);
    band->setObjectName(QStringLiteral("TopBand"));
    auto *bandLayout = new QGridLayout(band);
    bandLayout->setContentsMargins(24, 12, 24, 12);
    auto *title = new QLabel(versionText(), band);
    title->setFont(scaled(title->font(), 1.6, true));
    auto *subtitle = new QLabel(QStringLiteral("Evidenta taxelor si impozitelor locale."), band);
    m_date = new QLabel(band);
    m_date->setObjectName(QStringLiteral("TodayLabel"));
    m_date->setFont(scaled(m_date->font(), 1.3, true));
    m_date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_user = new QLabel(band);
    m_user->setObjectName(QStringLiteral("UserLabel"));
    m_user->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bandLayout->addWidget(title, 0, 0);
    bandLayout->addWidget(subtitle, 1, 0);
    bandLayout->addWidget(m_date, 0, 1);
    bandLayout->addWidget(m_user, 1, 1);
    bandLayout->setColumnStretch(0, 1);
    layout->addWidget(band);

    m_pages = new QStackedWidget(central);
    m_pages->addWidget(buildLoginPanel());
    m_pages->addWidget(buildMenuPanel());
    layout->addWidget(m_pages, 1);
    setCentralWidget(central);

    m_database = new QLabel(this);
    m_database->setObjectName(QStringLiteral("BazaDeDate"));
    m_database->setContentsMargins(8, 0, 8, 0);
    statusBar()->addPermanentWidget(m_database);
    statusBar()->setSizeGripEnabled(false);

    // F1 clicks the cash button and F2 opens the lists menu, both only while the menu page shows.
    // F1 also needs the button to be visible and enabled, so a grade that hides it cannot reach it
    // by key.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        QPushButton *cash = button(QStringLiteral("Incasari"));
        if (loggedIn() && cash && cash->isVisible() && cash->isEnabled())
            cash->click();
    });
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] {
        if (loggedIn())
            openMenu(QStringLiteral("Liste si Formulare"));
    });

    refreshDate();
    auto *midnight = new QTimer(this); // the date stays right when the program runs over midnight
    connect(midnight, &QTimer::timeout, this, &MainWindow::refreshDate);
    midnight->start(60 * 1000);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The window takes the full width of the free screen area, and three quarters of its
        // height but at least 660 and never more than the area. Example: 1040 free pixels give
        // 780, 768 give 660 and 600 give 600.
        resize(area.width(), std::min(area.height(), std::max(660, area.height() * 3 / 4)));
        move(area.topLeft());
    } else {
        resize(1024, 700);
    }
    // The window starts on the login page with empty fields and grade 3, as after a logout.
    logout();
}

// A warning turns the text red and bold; the hint becomes the label's tooltip.
void MainWindow::setDatabaseInUse(const QString &text, bool warning, const QString &hint)
{
    m_database->setText(text);
    m_database->setToolTip(hint);
    m_database->setStyleSheet(warning ? QStringLiteral("color: #8a1f11; font-weight: bold;") : QStringLiteral("color: #2f4858;"));
}

void MainWindow::refreshDate()
{
    m_date->setText(QString::fromStdString(base::Date::today().toString()));
}

QWidget *MainWindow::buildLoginPanel()
{
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto *box = new QFrame(page);
    box->setObjectName(QStringLiteral("LoginBox"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(32, 24, 32, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    auto *heading = new QLabel(QStringLiteral("Autentificare"), box);
    heading->setFont(scaled(heading->font(), 1.3, true));
    grid->addWidget(heading, 0, 0, 1, 2);

    auto *nameLabel = new QLabel(QStringLiteral("Nume utilizator"), box);
    m_name = new UpperField(32, box);
    m_name->setObjectName(QStringLiteral("NumeEd"));
    auto *passwordLabel = new QLabel(QStringLiteral("Parola"), box);
    m_password = new UpperField(32, box);
    m_password->setObjectName(QStringLiteral("ParolaEd"));
    m_password->setEchoMode(QLineEdit::Password);
    for (QLineEdit *field : {m_name, m_password}) {
        field->setFont(scaled(field->font(), 1.2));
        // About 18 'M' widths keep the fields usable at the enlarged font.
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 18);
    }
    nameLabel->setBuddy(m_name);
    passwordLabel->setBuddy(m_password);
    for (QLabel *label : {nameLabel, passwordLabel}) {
        label->setFont(scaled(label->font(), 1.15));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(m_password, 2, 1);

    m_start = new QPushButton(QStringLiteral("START"), box);
    m_start->setObjectName(QStringLiteral("LogBut"));
    m_start->setProperty("bigButton", true);
    m_start->setFont(scaled(m_start->font(), 1.3, true));
    m_start->setMinimumHeight(m_start->fontMetrics().height() * 2);
    // START is not an auto-default button, so Enter is left to the navigation installed below.
    m_start->setAutoDefault(false);
    grid->addWidget(m_start, 3, 1);
    connect(m_start, &QPushButton::clicked, this, &MainWindow::tryLogin);
    installEnterNavigation(this, {m_name, m_password}, m_start);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(box);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    return page;
}

// Puts the button and its key label in the next free row of the parent's grid layout, so the
// parent must already have a QGridLayout. The button's object name is its caption, and the label
// is named "hint:" plus the caption so that applyGrade can find it and hide it with the button.
// Each button is registered in m_buttons and watched by eventFilter for the arrow keys.
QPushButton *MainWindow::addButton(QWidget *parent, const QString &caption, const QString &key)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(caption);
    button->setProperty("bigButton", true);
    button->setFont(scaled(button->font(), 1.35, true));
    button->setMinimumHeight(button->fontMetrics().height() * 2 + 8);
    // Twice the width of this caption gives every button the same minimum width.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("Gospodarii -Roluri-")) * 2);
    button->setAutoDefault(true);
    auto *hint = new QLabel(key, parent);
    hint->setObjectName(QStringLiteral("hint:") + caption);
    hint->setProperty("keyHint", true);
    hint->setFont(scaled(hint->font(), 1.1, true));
    hint->setMinimumWidth(hint->fontMetrics().horizontalAdvance(QStringLiteral("F2")) + 8);
    auto *grid = static_cast<QGridLayout *>(parent->layout());
    const int row = grid->rowCount();
    grid->addWidget(button, row, 0);
    grid->addWidget(hint, row, 1);
    m_buttons.insert(caption, button);
    button->installEventFilter(this);
    return button;
}

// The column is rebuilt on each key press from the menu's order, so buttons hidden or disabled at
// that moment are skipped. Up adds size-1 to wrap backwards: with 4 buttons, Up from the first
// goes to the fourth and Down from the fourth to the first. A button not in the column leaves the
// key to the default handling.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Up and Down move between the visible, enabled buttons of the column.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *current = qobject_cast<QPushButton *>(watched);
        if (current && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            QList<QPushButton *> column;
            for (const storage::MenuEntry &entry : storage::mainMenu()) {
                QPushButton *b = entry.path.size() == 1 ? m_buttons.value(QString::fromStdString(entry.path.front())) : nullptr;
                if (b && !b->isHidden() && b->isEnabled())
                    column << b;
            }
            const int at = column.indexOf(current);
            if (at >= 0 && !column.isEmpty()) {
                const int next = (at + (key == Qt::Key_Down ? 1 : column.size() - 1)) % column.size();
                column[next]->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The item starts disabled with the not-in-this-program reason. Its handler is looked up when it
// is triggered, so a handler set later takes effect without reconnecting.
void MainWindow::addItem(QMenu *menu, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(caption);
    setEnabledFor(action, false, notInThisProgram());
    connect(action, &QAction::triggered, this, [this, caption] {
        if (auto handler = m_handlers.value(caption))
            handler();
    });
    m_items.insert(caption, action);
}

// The submenu's action is kept in m_items so that applyGrade and setHandler reach it by caption,
// and the menu in m_submenus for the enabling passes.
QMenu *MainWindow::addSubmenu(QMenu *menu, const QString &caption)
{
    QMenu *sub = menu->addMenu(caption);
    sub->setObjectName(caption);
    sub->menuAction()->setObjectName(caption);
    sub->setEnabled(false); // a QMenu keeps its action's state in step with its own
    m_items.insert(caption, sub->menuAction());
    m_submenus.insert(caption, sub);
    return sub;
}

// The font size written into the style sheet is the menu's own point size times 1.15, with one
// decimal.
QMenu *MainWindow::newMenu(QWidget *parent, const QString &caption)
{
    auto *menu = new QMenu(parent);
    menu->setToolTipsVisible(true); // a disabled item may say why (Hints.h)
    menu->setObjectName(caption);
    // The item under the mouse or the keyboard stands out; a disabled one is greyed.
    menu->setStyleSheet(QStringLiteral("QMenu { font-size: %1pt; background: #ffffff; border: 1px solid #9fb0bf; padding: 3px; }"
                                       "QMenu::item { padding: 5px 30px 5px 22px; color: #1f2d38; border-radius: 3px; }"
                                       "QMenu::item:selected { background: #2f7bbf; color: #ffffff; }"
                                       "QMenu::item:disabled { color: #9aa6b0; }"
                                       "QMenu::item:disabled:selected { background: #e4eaf0; color: #7d8a95; }"
                                       "QMenu::separator { height: 1px; background: #d5dde4; margin: 4px 8px; }")
                            .arg(QFontInfo(menu->font()).pointSizeF() * 1.15, 0, 'f', 1));
    return menu;
}

// Top-level entries become buttons, and deeper entries join the menu of the caption one level
// above. An entry whose parent caption has no menu yet is skipped. "Iesire" is wired straight to
// logout and stays enabled; other leaf buttons wait for a handler.
QWidget *MainWindow::buildMenuPanel()
{
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->addStretch(1);
    auto *column = new QVBoxLayout;
    column->addStretch(1);
    auto *box = new QFrame(page);
    box->setObjectName(QStringLiteral("MenuBox"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(28, 22, 20, 22);
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(12);

    // The buttons, menus and submenus come from the menu's description, in its order; an
    // entry with entries below it is a drop-down menu (a button) or a submenu (an item).
    const auto &entries = storage::mainMenu();
    // True when some entry is exactly one level deeper and starts with path. Example: {"A"} has
    // children if {"A","B"} is listed, but {"A","B","C"} alone does not count.
    auto hasChildren = [&entries](const std::vector<std::string> &path) {
        for (const auto &e : entries) {
            if (e.path.size() == path.size() + 1 && std::equal(path.begin(), path.end(), e.path.begin()))
                return true;
        }
        return false;
    };
    QHash<QString, QMenu *> menus; // by the caption of the button or submenu
    for (const storage::MenuEntry &entry : entries) {
        const QString caption = QString::fromStdString(entry.path.back());
        QStringList path;
        for (const auto &part : entry.path)
            path << QString::fromStdString(part);
        // Each caption's full path is kept for the grade checks in visibleFor.
        m_paths.insert(caption, entry.path);
        if (entry.path.size() == 1) {
            QPushButton *b = addButton(box, caption, QString::fromStdString(entry.shortcut));
            if (hasChildren(entry.path)) {
                QMenu *menu = newMenu(b, caption);
                b->setMenu(menu);
                menus.insert(caption, menu);
            } else if (caption == QLatin1String("Iesire")) {
                connect(b, &QPushButton::clicked, this, &MainWindow::logout);
            } else {
                setEnabledFor(b, false, notInThisProgram());
                connect(b, &QPushButton::clicked, this, [this, caption] {
                    if (auto handler = m_handlers.value(caption))
                        handler();
                });
            }
            continue;
        }
        QMenu *parentMenu = menus.value(path[path.size() - 2]);
        if (!parentMenu)
            continue;
        if (hasChildren(entry.path)) {
            QMenu *sub = addSubmenu(parentMenu, caption);
            menus.insert(caption, sub);
        } else {
            addItem(parentMenu, caption);
        }
    }

    column->addWidget(box);
    column->addStretch(2);
    outer->addLayout(column);
    outer->addStretch(1);
    return page;
}

// An empty handler disables the entry with the not-in-this-program reason, and a non-empty one
// enables it. A button and a menu item under the same caption are both updated.
void MainWindow::setHandler(const QString &entry, std::function<void()> handler)
{
    const bool enabled = static_cast<bool>(handler);
    m_handlers.insert(entry, std::move(handler));
    if (QPushButton *b = m_buttons.value(entry))
        setEnabledFor(b, enabled, notInThisProgram());
    if (QAction *item = m_items.value(entry))
        setEnabledFor(item, enabled, notInThisProgram());
    // A submenu is enabled while one of its items is (innermost submenus first: they come
    // after their parents in the menu's order, so two passes settle every level).
    for (int pass = 0; pass < 2; ++pass) {
        // A submenu's own action is among its parent's actions, so enabling an inner submenu lets
        // the next pass enable the menu around it. Separators never count as enabled items.
        for (auto it = m_submenus.cbegin(); it != m_submenus.cend(); ++it) {
            bool any = false;
            for (QAction *action : it.value()->actions())
                any = any || (action->isEnabled() && !action->isSeparator());
            it.value()->setEnabled(any);
        }
    }
}

// Page 1, the button menu, is set only by a successful tryLogin.
bool MainWindow::loggedIn() const
{
    return m_pages->currentIndex() == 1;
}

QPushButton *MainWindow::button(const QString &caption) const
{
    return m_buttons.value(caption);
}

QAction *MainWindow::menuItem(const QString &caption) const
{
    return m_items.value(caption);
}

QMenu *MainWindow::menuOf(const QString &buttonCaption) const
{
    QPushButton *b = button(buttonCaption);
    return b ? b->menu() : nullptr;
}

// The menu opens only when its button is visible, so a grade that hides the button cannot open its
// menu with F2.
void MainWindow::openMenu(const QString &buttonCaption)
{
    QPushButton *b = button(buttonCaption);
    if (b && b->isVisible() && b->menu()) {
        b->setFocus();
        b->showMenu();
    }
}

// A caption not in the menu gives an empty path to storage::isVisible.
bool MainWindow::visibleFor(const QString &entry) const
{
    return storage::isVisible(m_paths.value(entry), static_cast<storage::Grade>(m_grade));
}

// Only visibility follows the grade, for each button, its key label and each menu item; enabling
// is left to setHandler.
void MainWindow::applyGrade()
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        const bool visible = visibleFor(it.key());
        it.value()->setVisible(visible);
        if (auto *hint = it.value()->parentWidget()->findChild<QLabel *>(QStringLiteral("hint:") + it.key()))
            hint->setVisible(visible);
    }
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        it.value()->setVisible(visibleFor(it.key()));
}

// The name is passed through base::Squeeze, and both texts are cut to 32 characters. The grade is
// set to 3 first, which counts as logged out; only a result grade of 0, 1 or 2 opens the menu
// page. Without a login callback, only the squeezed name is written back. A name the callback
// returns replaces the name field and the shown user name; otherwise the typed name is used.
void MainWindow::tryLogin()
{
    const QString name = QString::fromStdString(base::Squeeze(m_name->text().toStdString())).left(32);
    const QString password = m_password->text().left(32);
    m_grade = 3;
    if (!m_login) {
        m_name->setText(name);
        return;
    }
    const LoginResult result = m_login(name, password);
    m_name->setText(result.nameField.isEmpty() ? name : result.nameField);
    if (result.grade < 0 || result.grade > 2)
        return; // a wrong name or password: the panel stays, without a message
    m_grade = result.grade;
    m_userName = result.name.isEmpty() ? name : result.name;
    applyGrade();
    setWindowTitle(versionText() + QStringLiteral("  >> ") + m_userName);
    m_user->setText(m_userName);
    m_pages->setCurrentIndex(1);
    // Focus goes to the first of the cash and lists buttons that the grade shows and a handler has
    // enabled.
    for (const QString &caption : {QStringLiteral("Incasari"), QStringLiteral("Liste si Formulare")}) {
        QPushButton *b = button(caption);
        if (b && b->isVisible() && b->isEnabled()) {
            b->setFocus();
            break;
        }
    }
}

// User and fields are cleared and page 0 is shown before loggedOut is emitted, so receivers find
// the login page already in place.
void MainWindow::logout()
{
    setWindowTitle(versionText());
    m_grade = 3;
    m_userName.clear();
    m_user->clear();
    // The next user starts from an empty panel with the cursor on the name, so that nobody
    // types his name into the password field under the previous user's name.
    m_name->clear();
    m_password->clear();
    m_pages->setCurrentIndex(0);
    emit loggedOut();
    m_name->setFocus();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close handler may run long work with the events going on (the automatic backup);
    // a second close meanwhile waits for the first instead of starting it again.
    if (m_closing) {
        event->ignore();
        return;
    }
    // The flag is cleared once m_onClose returns, and the close is then accepted whatever the
    // handler did.
    m_closing = true;
    if (m_onClose)
        m_onClose();
    m_closing = false;
    event->accept();
}

} // namespace kadrela::app
