/*
 * Runs the administrator window from start to close. The constructor builds one scroll-wrapped
 * page per catalogue entry, then fills the fields from the session's settings, locks them if
 * needed and records their state, so that opening the window never counts as an edit. Saving
 * copies the session settings, writes the fields into the copy and hands it to saveConstants.
 * Every close passes through done(), which reloads the settings from the data folder, so edits
 * that were never saved do not stay in memory. m_fields, filled while the pages are built, is the
 * one map every reader and writer of field values goes through.
 */
#include "storage/ui/AdministratorWindow.h"

#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "app/ui/UserAdministrationPanel.h"
#include "storage/constants_catalogue.h"
#include "storage/localities.h"
#include "storage/settings_store.h"
#include "storage/ui/AdministratorWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

// The window's frame: navigation, pages, the save and cancel buttons, what the fields show
// and store, the question about unsaved edits and the lock. The pages are built in
// AdministratorGeneralPage.cpp, AdministratorZonesPage.cpp and AdministratorConstantsPages.cpp.

namespace kadrela::storage {

using namespace admin_ui;

AdministratorWindow::AdministratorWindow(app::Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("AdministratorWindow"));
    setWindowTitle(QStringLiteral("Administrator program"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    // Under the administration lock the window says so before anyone types.
    m_lockBanner = new QLabel(QStringLiteral("Administrarea este blocata: constantele si taxele nu pot fi modificate."), this);
    m_lockBanner->setObjectName(QStringLiteral("AdministrareBlocata"));
    m_lockBanner->setStyleSheet(QStringLiteral("background: #f6d5d1; color: #7a1d12; font-weight: bold; padding: 6px 10px;"
                                               "border: 1px solid #d59a92; border-radius: 4px;"));
    m_lockBanner->setVisible(false);
    outer->addWidget(m_lockBanner);
    auto *body = new QHBoxLayout;
    m_navigation = new QListWidget(this);
    m_navigation->setObjectName(QStringLiteral("Navigare"));
    m_navigation->setStyleSheet(QStringLiteral("QListWidget::item { padding: 4px 6px; }"));
    m_pages = new QStackedWidget(this);
    // Made before the pages, whose last fields press it.
    m_savePage = new QPushButton(QStringLiteral("Salveaza pagina"), this);
    // The running index is both the navigation row and the stack position, because each entry adds
    // exactly one item and one page; showEntry and buildConstantsPage rely on that match.
    int index = 0;
    int widestPage = 0;
    for (const AdminPageInfo &info : adminPages()) {
        auto *item = new QListWidgetItem(qs(info.entry), m_navigation);
        QWidget *page = nullptr;
        // A heading entry still gets an empty page so that later rows keep matching their stacked
        // pages.
        if (!info.selectable) {
            item->setFlags(Qt::NoItemFlags);
            QFont bold = m_navigation->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setForeground(QColor(QStringLiteral("#2f4858")));
            page = new QWidget;
        } else if (info.page == AdminPage::General) {
            page = buildGeneralPage();
        } else if (info.page == AdminPage::Zones) {
            page = buildZonesPage();
        } else {
            page = buildConstantsPage(index);
        }
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // A page is as wide as the window: it scrolls down only.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(page);
        m_pages->addWidget(scroll);
        // Pages scroll down only: the window is never narrower than its widest page.
        widestPage = std::max(widestPage, page->minimumSizeHint().width());
        ++index;
    }
    // The stack is made wide enough for the widest page plus a vertical scroll bar, plus 4 pixels.
    // For example, a 600-pixel page and a 16-pixel scroll bar give 620.
    m_pages->setMinimumWidth(widestPage + m_pages->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    // The navigation list is fixed at its widest entry plus 28 pixels, so the page stack takes all
    // extra width through its stretch factor of 1.
    m_navigation->setFixedWidth(m_navigation->sizeHintForColumn(0) + 28);
    connect(m_navigation, &QListWidget::currentRowChanged, this, &AdministratorWindow::showEntry);
    body->addWidget(m_navigation);
    body->addWidget(m_pages, 1);
    outer->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    auto *escape = new QLabel(QStringLiteral("ESC - Iesire"), this);
    escape->setStyleSheet(QStringLiteral("color: #5c6f7e;"));
    buttons->addWidget(escape);
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Salveaza si inchide"), this);
    m_cancel = new QPushButton(QStringLiteral("Renunt la schimbari"), this);
    // All three buttons share the same sizing. Auto-default is turned off so Enter in a field does
    // not press whichever button last held focus; Enter on a page's last field goes to m_savePage
    // through the pages' own Enter handling.
    for (QPushButton *b : {m_savePage, m_save, m_cancel}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(b->fontMetrics().height() * 2);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 40);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(m_savePage, &QPushButton::clicked, this, &AdministratorWindow::savePage);
    connect(m_save, &QPushButton::clicked, this, &AdministratorWindow::save);
    // Cancel goes to the overridden reject(), so it asks the same unsaved-edits question as Esc
    // and the close box.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The order matters. The fields are filled before the lock makes them read-only, and the
    // snapshot is taken last so that it holds exactly what the user first sees.
    fillFields();
    showPaths();
    reloadLocalities();
    applyLock();
    m_shownState = fieldState();
    m_navigation->setCurrentRow(0);
    fitToScreen();
}

void AdministratorWindow::fitToScreen()
{
    // Resizable, and small enough for a 1366x768 screen whose taskbar the reported work area
    // may not count.
    setSizeGripEnabled(true);
    // The requested width is 1040 or the layout's minimum, whichever is larger, and the height is
    // 720. app::fitWithinScreen has the final say on the size.
    app::fitWithinScreen(this, QSize(std::max(1040, minimumSizeHint().width()), 720));
}

AdministratorWindow::~AdministratorWindow() = default;

void AdministratorWindow::showEntry(int row)
{
    // Rows outside the stack and heading rows, which carry no flags, are ignored, so clicking a
    // heading leaves the current page shown.
    if (row < 0 || row >= m_pages->count())
        return;
    if (!(m_navigation->item(row)->flags() & Qt::ItemIsSelectable))
        return;
    // This keeps the list in step when showEntry is called directly. The resulting
    // currentRowChanged re-enters with the same row, finds it already current and does not loop.
    if (m_navigation->currentRow() != row)
        m_navigation->setCurrentRow(row);
    m_pages->setCurrentIndex(row);
    // Each page reopens scrolled to its top.
    if (auto *scroll = qobject_cast<QScrollArea *>(m_pages->widget(row)))
        scroll->verticalScrollBar()->setValue(0);
}

void AdministratorWindow::fillFields()
{
    const SettingsStore &settings = m_session.settings;
    for (const ConstantDef &def : constantCatalogue()) {
        // Constants whose widget is missing, or is neither a combo nor a line edit, are skipped,
        // because qobject_cast of null gives null. A combo value not in its list makes findText
        // return -1, which leaves the combo with no selection.
        QWidget *w = field(qs(def.name));
        const QString value = qs(settings.text(def.group, def.name));
        if (auto *combo = qobject_cast<QComboBox *>(w))
            combo->setCurrentIndex(combo->findText(value));
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(value);
    }
    const Switches &s = settings.switches;
    const std::pair<const char *, bool> checks[] = {{"PreviewC", s.previewReceipt},
                                                    {"FormatPDF", s.receiptAsPdf},
                                                    {"Bonificatie50", s.bonus50},
                                                    {"BonifPJ", s.reductionLegal},
                                                    {"ActualizareRA", s.autoUpdate}};
    for (const auto &[name, on] : checks) {
        if (auto *box = qobject_cast<QCheckBox *>(field(QString::fromLatin1(name))))
            box->setChecked(on);
    }
    if (auto *folder = qobject_cast<QLineEdit *>(field(QStringLiteral("CaleAuto"))))
        folder->setText(qs(s.autoUpdateFolder));
    if (auto *time = qobject_cast<QTimeEdit *>(field(QStringLiteral("OraAuto"))))
        time->setTime(QTime::fromString(qs(s.autoUpdateTime), QStringLiteral("HH:mm:ss")));
    // There are three building rates and three annex rates, in fields CotaPJC1..3 and
    // CotaPJCA1..3. Index i fills field i + 1.
    for (int i = 0; i < 3; ++i) {
        if (auto *edit = qobject_cast<QLineEdit *>(field(QStringLiteral("CotaPJC%1").arg(i + 1))))
            edit->setText(qs(rateText(s.buildingRates[size_t(i)])));
        if (auto *edit = qobject_cast<QLineEdit *>(field(QStringLiteral("CotaPJCA%1").arg(i + 1))))
            edit->setText(qs(rateText(s.annexRates[size_t(i)])));
    }
}

void AdministratorWindow::storeFields(SettingsStore &settings, const QWidget *page) const
{
    // A field of another page, or no field at all, stores nothing.
    const auto field = [this, page](const QString &name) -> QWidget * {
        QWidget *w = this->field(name);
        return w && (!page || page->isAncestorOf(w)) ? w : nullptr;
    };
    for (const ConstantDef &def : constantCatalogue()) {
        QWidget *w = field(qs(def.name));
        if (auto *combo = qobject_cast<QComboBox *>(w))
            settings.setText(def.group, def.name, combo->currentText().toStdString());
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            settings.setText(def.group, def.name, edit->text().toStdString());
    }
    Switches &s = settings.switches;
    // A switch keeps its stored value when its check box is absent or belongs to another page.
    const auto storeChecked = [&field](const char *name, bool &on) {
        if (auto *box = qobject_cast<QCheckBox *>(field(QString::fromLatin1(name))))
            on = box->isChecked();
    };
    storeChecked("PreviewC", s.previewReceipt);
    storeChecked("FormatPDF", s.receiptAsPdf);
    storeChecked("Bonificatie50", s.bonus50);
    storeChecked("BonifPJ", s.reductionLegal);
    storeChecked("ActualizareRA", s.autoUpdate);
    if (auto *folder = qobject_cast<QLineEdit *>(field(QStringLiteral("CaleAuto"))))
        s.autoUpdateFolder = folder->text().toStdString();
    if (auto *time = qobject_cast<QTimeEdit *>(field(QStringLiteral("OraAuto"))))
        s.autoUpdateTime = time->time().toString(QStringLiteral("HH:mm:ss")).toStdString();
    for (int i = 0; i < 3; ++i) {
        // A rate left empty or unreadable keeps the value it had.
        if (auto *edit = qobject_cast<QLineEdit *>(field(QStringLiteral("CotaPJC%1").arg(i + 1))))
            if (auto rate = base::Decimal::fromString(edit->text().toStdString()))
                s.buildingRates[size_t(i)] = *rate;
        if (auto *edit = qobject_cast<QLineEdit *>(field(QStringLiteral("CotaPJCA%1").arg(i + 1))))
            if (auto rate = base::Decimal::fromString(edit->text().toStdString()))
                s.annexRates[size_t(i)] = *rate;
    }
}


QStringList AdministratorWindow::fieldState() const
{
    QStringList state;
    // The names are sorted because QHash order is arbitrary. That makes two snapshots comparable
    // line by line and lets savePage match entries by position. Each entry reads "NAME=value", and
    // a widget of another kind gives "NAME=".
    QStringList names = m_fields.keys();
    names.sort();
    for (const QString &name : names) {
        const QWidget *w = m_fields.value(name);
        QString value;
        if (auto *combo = qobject_cast<const QComboBox *>(w))
            value = combo->currentText();
        else if (auto *edit = qobject_cast<const QLineEdit *>(w))
            value = edit->text();
        else if (auto *box = qobject_cast<const QCheckBox *>(w))
            value = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        else if (auto *time = qobject_cast<const QTimeEdit *>(w))
            value = time->time().toString(QStringLiteral("HH:mm"));
        state << name + QLatin1Char('=') + value;
    }
    return state;
}

bool AdministratorWindow::hasUnsavedChanges() const
{
    // Editing a field and then restoring its first value counts as no change, because only the
    // current text is compared.
    return fieldState() != m_shownState;
}

void AdministratorWindow::applyLock()
{
    // With the lock off, fields are left as built. The lock is only applied here, never removed.
    const bool locked = m_session.settings.adminLocked();
    m_lockBanner->setVisible(locked);
    if (!locked)
        return;
    const QString why = QStringLiteral("Administrarea este blocata: valoarea nu poate fi modificata.");
    for (QWidget *w : std::as_const(m_fields)) {
        // Line edits become read-only rather than disabled, so their text can still be selected.
        // Every other field is disabled. Both kinds get the same tooltip.
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setReadOnly(true);
        else
            w->setEnabled(false);
        w->setToolTip(why);
    }
}

void AdministratorWindow::reject()
{
    // Esc, "Renunt la schimbari" and the close box: edits are not dropped without asking.
    if (!m_session.settings.adminLocked() && hasUnsavedChanges()) {
        app::QtInteraction ui(this);
        const int answer = ui.message("Date nememorate", "Ati facut modificari si nu le-ati memorat!\rDoriti sa le memorati?",
                                      ButtonsDaNuRenunt, KindWarning);
        if (answer == ResultDa) {
            save(); // closes the window when the constants were saved
            return;
        }
        // Any answer other than DA or NU, such as RENUNT or closing the message, keeps the window
        // open.
        if (answer != ResultNu)
            return; // RENUNT: the window stays, with the edits
    }
    QDialog::reject();
}
void AdministratorWindow::save()
{
    app::QtInteraction ui(this);
    // The edits go into a copy. If saveConstants fails, the window stays open and the session's
    // settings are untouched.
    SettingsStore edited = m_session.settings;
    storeFields(edited);
    if (!app::runOperation(ui, "Salvare constante", [&] { return saveConstants(ui, edited, m_session.dataFolder()); }))
        return;
    // accept() runs done(), which reloads the settings from disk. The session therefore gets the
    // saved values without an explicit assignment.
    accept();
    // The locality list in the session's startup data is rebuilt after closing. A failure there is
    // reported but does not reopen the window.
    app::runOperation(ui, "Eroare", [&] { m_session.startup.localities = buildLocalityList(m_session.dataFolder()); });
}

void AdministratorWindow::savePage()
{
    const QWidget *page = m_pages->currentWidget();
    // The progress window takes the focus; the field Enter was pressed in gets it back.
    const QPointer<QWidget> focused = focusWidget();
    app::QtInteraction ui(this);
    SettingsStore edited = m_session.settings;
    // Only fields on the current page are written into the copy. Values from other pages keep what
    // the session already held.
    storeFields(edited, page);
    if (!app::runOperation(ui, "Salvare constante", [&] { return saveConstants(ui, edited, m_session.dataFolder()); }))
        return;
    // Unlike save(), the window stays open, so the session takes the saved copy directly.
    m_session.settings = edited;
    // The page's fields now stand as stored; the other pages' edits are still unsaved.
    QStringList names = m_fields.keys();
    names.sort();
    const QStringList now = fieldState();
    // Position i names the same field in names and in m_shownState, because both are the sorted
    // keys of m_fields, which do not change once the pages are built. Only this page's entries
    // move to their current values, so the other pages still report their edits.
    for (qsizetype i = 0; i < names.size() && i < m_shownState.size(); ++i) {
        if (page->isAncestorOf(m_fields.value(names[i])))
            m_shownState[i] = now[i];
    }
    app::runOperation(ui, "Eroare", [&] { m_session.startup.localities = buildLocalityList(m_session.dataFolder()); });
    // QPointer becomes null if the focused widget was destroyed meanwhile, so focus is restored
    // only when that widget still exists.
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
}

void AdministratorWindow::done(int r)
{
    // The users panel is released on every close, whether accepted or rejected.
    if (m_users)
        m_users->release();
    // Closing always reloads the settings: what was not saved is dropped.
    app::QtInteraction ui(parentWidget());
    app::runOperation(ui, "Eroare", [&] { m_session.settings.load(m_session.dataFolder()); });
    QDialog::done(r);
}

void AdministratorWindow::showPaths()
{
    const std::string server = m_session.registry.read("SERVER");
    const std::string backup = m_session.registry.read("CALESALVARI");
    // "-" stands for an unset path. A server that was rejected at startup, while the folders are
    // not shared, is shown with a note that work goes on locally.
    if (server.empty())
        m_serverPath->setText(QStringLiteral("-"));
    else if (m_session.startup.serverRejected && !m_session.startup.folders.isShared())
        m_serverPath->setText(qs(server) + QStringLiteral("  (inaccesibil - se lucreaza pe baza de date locala)"));
    else
        m_serverPath->setText(qs(server));
    m_backupPath->setText(backup.empty() ? QStringLiteral("-") : qs(backup));
}

void AdministratorWindow::endProgram()
{
    // The base reject() skips the unsaved-edits question. It still calls the overridden done(), so
    // the users panel is released and the settings are reloaded before the session's end callback
    // runs, if one is set.
    QDialog::reject(); // the program ends: no question about the edits
    if (m_session.endProgram)
        m_session.endProgram();
}

} // namespace kadrela::storage
