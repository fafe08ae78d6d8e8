#pragma once
// The program's main window: first a login panel, then a column of large buttons, two of
// them with drop-down menus. Which buttons and menu items a user sees follows the grade;
// an entry without a window behind it yet stays disabled.

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace kadrela::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    static QString versionText() { return QStringLiteral("Kadrela ver.2.45"); }

    // What a successful login hands back; grade 3 means the login failed.
    struct LoginResult {
        int grade = 3;
        QString name;      // the user's name from the users file
        QString nameField; // what the name field shows afterwards (the squeezed name)
    };
    // Runs the login for the typed name and password (already squeezed and cut).
    using Login = std::function<LoginResult(const QString &name, const QString &password)>;
    void setLogin(Login login) { m_login = std::move(login); }
    // The action behind a button or menu item; entries without one stay disabled.
    void setHandler(const QString &entry, std::function<void()> handler);
    // Asked when the window closes (the automatic backup); the program ends afterwards.
    void setCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

    // Login panel shown (logged out) or the menu (logged in).
    bool loggedIn() const;
    int grade() const { return m_grade; }
    QString userName() const { return m_userName; }
    void logout();

signals:
    void loggedOut();
public:

    // The button or the menu item of that caption, for tests and for the handlers.
    QPushButton *button(const QString &caption) const;
    QAction *menuItem(const QString &caption) const;
    QMenu *menuOf(const QString &buttonCaption) const;
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *startButton() const { return m_start; }

    // Opens the drop-down menu of the button (F2 does this for "Liste si Formulare").
    void openMenu(const QString &buttonCaption);

    // The status line's database indicator: which database is in use, marked as a warning
    // when the program works on another one than it was set up for.
    void setDatabaseInUse(const QString &text, bool warning, const QString &hint);
    QLabel *databaseIndicator() const { return m_database; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildLoginPanel();
    QWidget *buildMenuPanel();
    QPushButton *addButton(QWidget *parent, const QString &caption, const QString &key);
    QMenu *newMenu(QWidget *parent, const QString &caption);
    void addItem(QMenu *menu, const QString &caption);
    QMenu *addSubmenu(QMenu *menu, const QString &caption);
    void tryLogin();
    void applyGrade();
    bool visibleFor(const QString &entry) const;
    void refreshDate();

    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_start = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_user = nullptr;
    QLabel *m_database = nullptr;
    QHash<QString, QPushButton *> m_buttons;
    QHash<QString, QAction *> m_items;
    QHash<QString, QMenu *> m_submenus;
    QHash<QString, std::function<void()>> m_handlers;
    Login m_login;
    QHash<QString, std::vector<std::string>> m_paths; // caption -> path in the menu's description
    std::function<void()> m_onClose;
    bool m_closing = false;
    int m_grade = 3;
    QString m_userName;
};

} // namespace kadrela::app
