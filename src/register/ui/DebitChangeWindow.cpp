/*
 * Builds the modal tax dialog, which has three parts. The top holds the date, tax group, category,
 * document number and explanation. The middle is a stacked detail area with one page per kind of
 * taxed object, and the bottom holds the tax amount. The visible page follows the selected group
 * through detailPageFor(), which also takes into account whether the owner is a legal person; on
 * the vehicle page, the capacity and count rows are shown or hidden by category. fill() copies a
 * DebitForm into every page, while form() reads back only the page the group selects, so values on
 * hidden pages are dropped. Saving checks the date and hands the form to the injected Store,
 * closing the dialog on true.
 */
#include "register/ui/DebitChangeWindow.h"

#include "app/ui/Operation.h"
#include "register/debit_changes.h"
#include "storage/startup.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "register/page_definitions.h"
#include "register/vehicle_categories.h"
#include "storage/ui/CodesWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kadrela::reg {

namespace {

// Takes the view's size explicitly, so the items need not be null-terminated, and decodes them as
// UTF-8.
QString qt(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string text(const QComboBox *box) { return box->currentText().toStdString(); }

// Builds a non-editable combo box with the given object name and the items in their given order,
// so each combo index equals the item's position in items.
QComboBox *choices(QWidget *parent, const char *name, std::span<const std::string_view> items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false);
    for (auto item : items)
        box->addItem(qt(item));
    return box;
}

// Leaves the current index unchanged when item is not in the box. An unknown stored value
// therefore shows whatever was selected before, usually the first item.
void select(QComboBox *box, const std::string &item)
{
    const int i = box->findText(qt(item));
    if (i >= 0)
        box->setCurrentIndex(i);
}

app::NumberField *numberField(QWidget *parent, const char *name, app::NumberForm form)
{
    auto *f = new app::NumberField(form, parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

base::Decimal amountOf(const QLineEdit *field)
{
    return base::Decimal::fromString(field->text().toStdString()).value_or(base::Decimal());
}

QString shown(base::Decimal d) { return QString::fromStdString(d.toString()); }

// Creates one detail page and hands back its form layout through the reference, which lets the
// constructor reuse the single pointer f for each page in turn.
QWidget *page(QWidget *parent, QFormLayout *&form)
{
    auto *w = new QWidget(parent);
    form = new QFormLayout(w);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return w;
}

} // namespace

DebitChangeWindow::DebitChangeWindow(app::Session &session, const QString &title, const DebitForm &form, bool legalPerson,
                                     Store store, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_legalPerson(legalPerson)
    , m_store(std::move(store))
{
    setObjectName(QStringLiteral("TAddImpozit"));
    setWindowTitle(QStringLiteral("Impozite"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto *top = new QFormLayout;
    top->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_date = new QLineEdit(this);
    m_date->setObjectName(QStringLiteral("DINDATA"));
    m_date->setInputMask(QStringLiteral("99.99.9999"));
    m_group = choices(this, "ImpozitBox", debitGroups());
    m_category = choices(this, "CategBox", debitCategories());
    m_number = numberField(this, "Nr", {10, 0, false});
    m_prefix = new QLabel(this);
    auto *doc = new QWidget(this);
    auto *docRow = new QHBoxLayout(doc);
    docRow->setContentsMargins(0, 0, 0, 0);
    docRow->addWidget(m_prefix);
    docRow->addWidget(new QLabel(QStringLiteral("Numarul"), doc));
    docRow->addWidget(m_number);
    docRow->addStretch(1);
    m_explanation = new QLineEdit(this);
    m_explanation->setObjectName(QStringLiteral("DOCJUS"));
    m_explanation->setMaxLength(50);
    top->addRow(QStringLiteral("Din data de"), m_date);
    top->addRow(QStringLiteral("Denumire impozit"), m_group);
    top->addRow(QStringLiteral("Categoria"), m_category);
    top->addRow(QStringLiteral("Doc. justificativ"), doc);
    top->addRow(QStringLiteral("Explicatii"), m_explanation);
    layout->addLayout(top);

    auto *detailsBox = new QGroupBox(QStringLiteral("Detalii"), this);
    detailsBox->setObjectName(QStringLiteral("Detalii"));
    auto *detailsLayout = new QVBoxLayout(detailsBox);
    // Pages are added in the order ConF, ConJ, TI, TE, ITM. followGroup() uses the DetailPage
    // value as the stack index, so this order must match the enum's numbering.
    m_details = new QStackedWidget(detailsBox);
    detailsLayout->addWidget(m_details);
    layout->addWidget(detailsBox);

    // Both building pages offer the same two kinds, and fill() and form() treat index 1 as an
    // annex.
    static constexpr std::array<std::string_view, 2> kinds{"Cladiri", "Cladiri anexe"};
    QFormLayout *f = nullptr;
    // ConF
    QWidget *conF = page(m_details, f);
    m_confKind = choices(conF, "ConFTip", kinds);
    m_area = numberField(conF, "SupCon1", {8, 2, false});
    m_year = numberField(conF, "AnCon1", {4, 0, false});
    m_material = choices(conF, "Material", materials());
    m_zone = choices(conF, "Zona", buildingZones());
    m_rank = choices(conF, "Rangul", ranks());
    f->addRow(QString(), m_confKind);
    f->addRow(QStringLiteral("Suprafata construita (mp)"), m_area);
    f->addRow(QStringLiteral("Anul darii in folosinta"), m_year);
    f->addRow(QStringLiteral("Cod material contructie"), m_material);
    f->addRow(QStringLiteral("Zona"), m_zone);
    f->addRow(QStringLiteral("Rangul"), m_rank);
    m_details->addWidget(conF);
    // ConJ
    QWidget *conJ = page(m_details, f);
    m_conjKind = choices(conJ, "ConJTip", kinds);
    m_value = numberField(conJ, "ValInvCon2", {10, 0, false});
    m_depreciated = new QCheckBox(QStringLiteral("Amortizata"), conJ);
    m_notRevalued = new QCheckBox(QStringLiteral("Neevaluata"), conJ);
    f->addRow(QString(), m_conjKind);
    f->addRow(QStringLiteral("Valoare inventar"), m_value);
    f->addRow(QString(), m_depreciated);
    f->addRow(QString(), m_notRevalued);
    m_details->addWidget(conJ);
    // TI
    QWidget *ti = page(m_details, f);
    m_tiCategory = choices(ti, "CategTI", intravilanDebitCategories());
    // Hectares with the four decimals page 4 keeps (square metres for the yard).
    m_tiArea = numberField(ti, "SupTI", {8, 4, false});
    // Its text, mp or ha, is set by the TI category handler and by fill().
    m_tiUnit = new QLabel(ti);
    auto *tiArea = new QWidget(ti);
    auto *tiRow = new QHBoxLayout(tiArea);
    tiRow->setContentsMargins(0, 0, 0, 0);
    tiRow->addWidget(m_tiArea);
    tiRow->addWidget(m_tiUnit);
    m_tiZone = choices(ti, "ZonaTI", intravilanZones());
    f->addRow(QStringLiteral("Categoria"), m_tiCategory);
    f->addRow(QStringLiteral("Suprafata -"), tiArea);
    f->addRow(QStringLiteral("Zona"), m_tiZone);
    m_details->addWidget(ti);
    // TE
    QWidget *te = page(m_details, f);
    m_teCategory = choices(te, "CategTE", extravilanCategories());
    m_teArea = numberField(te, "SupTE", {8, 4, false});
    // The extravilan page reuses the building zone list, not the intravilan zones.
    m_teZone = choices(te, "ZonaTE", buildingZones());
    f->addRow(QStringLiteral("Categoria"), m_teCategory);
    f->addRow(QStringLiteral("Suprafata - ha"), m_teArea);
    f->addRow(QStringLiteral("Zona"), m_teZone);
    m_details->addWidget(te);
    // ITM
    QWidget *itm = page(m_details, f);
    m_vehicle = new QComboBox(itm);
    m_vehicle->setObjectName(QStringLiteral("CategITM"));
    // The items are vehicle descriptions, and followVehicle() looks the selected text back up with
    // findVehicleCategory.
    for (const auto &c : vehicleCategories())
        m_vehicle->addItem(qt(c.description));
    m_capacity = numberField(itm, "Capacitatea", {8, 0, false});
    // Unlike the other row labels, these are kept as members because followVehicle() hides them
    // together with their fields.
    m_capacityLabel = new QLabel(QStringLiteral("Capacitatea"), itm);
    m_capacityUnit = new QLabel(itm);
    auto *capacity = new QWidget(itm);
    auto *capacityRow = new QHBoxLayout(capacity);
    capacityRow->setContentsMargins(0, 0, 0, 0);
    capacityRow->addWidget(m_capacity);
    capacityRow->addWidget(m_capacityUnit);
    m_count = numberField(itm, "Bucati", {4, 0, false});
    m_countLabel = new QLabel(QStringLiteral("Bucati"), itm);
    f->addRow(QStringLiteral("Categoria"), m_vehicle);
    f->addRow(m_capacityLabel, capacity);
    f->addRow(m_countLabel, m_count);
    m_details->addWidget(itm);

    auto *amountRow = new QFormLayout;
    amountRow->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_amount = numberField(this, "SUMA", {6, 0, false});
    auto *amount = new QWidget(this);
    auto *amountLayout = new QHBoxLayout(amount);
    amountLayout->setContentsMargins(0, 0, 0, 0);
    amountLayout->addWidget(m_amount);
    amountLayout->addWidget(new QLabel(QStringLiteral("lei"), amount));
    amountLayout->addStretch(1);
    amountRow->addRow(QStringLiteral("Valoare impozit"), amount);
    layout->addLayout(amountRow);

    m_save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    auto *codes = new QPushButton(QStringLiteral("Coduri clasificare"), this);
    layout->addLayout(app::dialogButtonRow({codes, m_save, cancel}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This only opens the codes window; no list in this dialog is reloaded afterwards.
    connect(codes, &QPushButton::clicked, this, [this] {
        storage::CodesWindow w(m_session, this);
        w.exec();
    });
    // The signals are connected before fill(), so the select() calls there already update the
    // page, prefix and unit whenever an index actually changes.
    connect(m_group, &QComboBox::currentIndexChanged, this, &DebitChangeWindow::followGroup);
    connect(m_category, &QComboBox::currentIndexChanged, this,
            [this] { m_prefix->setText(qt(documentPrefix(text(m_category)))); });
    connect(m_vehicle, &QComboBox::currentIndexChanged, this, &DebitChangeWindow::followVehicle);
    // Index 0 of the intravilan category list gets square metres and every other category gets
    // hectares. For example, choosing the second category switches the label to ha.
    connect(m_tiCategory, &QComboBox::currentIndexChanged, this,
            [this] { m_tiUnit->setText(m_tiCategory->currentIndex() == 0 ? QStringLiteral("mp") : QStringLiteral("ha")); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        app::QtInteraction ui(this);
        // The date is the only check made before the store; form() would otherwise replace an
        // unparsable date with today's.
        if (!base::Date::parse(m_date->text().toStdString())) {
            ui.fieldProblem("DINDATA", "Data este incorecta!");
            return;
        }
        DebitForm typed = this->form();
        // The lambda yields false when no store was passed, which keeps the dialog open. The store
        // receives typed by reference and may change it.
        const bool closes = app::runOperation(ui, "Eroare", [&] { return m_store && m_store(typed, ui); });
        m_explanation->setText(QString::fromStdString(typed.explanation)); // as squeezed
        if (closes)
            accept();
    });
    app::installEnterNavigation(this,
                                {m_date, m_group, m_category, m_number, m_explanation, m_confKind, m_area, m_year,
                                 m_material, m_zone, m_rank, m_conjKind, m_value, m_depreciated, m_notRevalued,
                                 m_tiCategory, m_tiArea, m_tiZone, m_teCategory, m_teArea, m_teZone, m_vehicle,
                                 m_capacity, m_count, m_amount},
                                m_save);
    // fill() runs once every widget and signal exists, and before offerFiscalYearDate, so that
    // call sees the stored date.
    fill(form);
    app::offerFiscalYearDate(m_date, storage::FiscalYear);
    m_date->setFocus();
}

DetailPage DebitChangeWindow::detailPage() const
{
    // A group for which detailPageFor returns no page shows the ConF page.
    return detailPageFor(text(m_group), m_legalPerson).value_or(DetailPage::ConF);
}

void DebitChangeWindow::followGroup() { m_details->setCurrentIndex(static_cast<int>(detailPage())); }

// Both the row visibility and the unit come from the selected text. For a category that
// findVehicleCategory does not know, the unit label is empty, while showsCapacity and showsCount
// still decide which rows appear.
void DebitChangeWindow::followVehicle()
{
    const std::string category = text(m_vehicle);
    const VehicleCategory *c = findVehicleCategory(category);
    const bool capacity = showsCapacity(category);
    const bool count = showsCount(category);
    m_capacity->setVisible(capacity);
    m_capacityLabel->setVisible(capacity);
    m_capacityUnit->setVisible(capacity);
    m_capacityUnit->setText(c ? qt(c->capacityUnit) : QString());
    m_count->setVisible(count);
    m_countLabel->setVisible(count);
}

void DebitChangeWindow::fill(const DebitForm &f)
{
    m_date->setText(QString::fromStdString(f.date.toString()));
    select(m_group, f.group);
    select(m_category, f.category);
    // The prefix is set directly as well as through the category signal. select() changes nothing
    // when the stored category is already the current item, and then no signal fires.
    m_prefix->setText(qt(documentPrefix(f.category)));
    m_number->setText(QString::number(f.number));
    m_explanation->setText(QString::fromStdString(f.explanation));
    m_amount->setText(shown(f.amount));
    // Both kind boxes take the annex flag, because at this point only the group decides which page
    // will be shown.
    m_confKind->setCurrentIndex(f.annex ? 1 : 0);
    m_conjKind->setCurrentIndex(f.annex ? 1 : 0);
    m_area->setText(shown(f.area));
    m_year->setText(QString::number(f.year));
    select(m_material, f.material);
    select(m_zone, f.zone);
    select(m_rank, f.rank);
    m_value->setText(shown(f.inventoryValue));
    m_depreciated->setChecked(f.depreciated);
    m_notRevalued->setChecked(f.notRevalued);
    // The page comes from the stored group itself rather than from the box, which may not contain
    // that group.
    const DetailPage page = detailPageFor(f.group, m_legalPerson).value_or(DetailPage::ConF);
    select(m_tiZone, f.landZone);
    select(m_teZone, f.landZone);
    // TI and TE share landArea. Only the page chosen by the group receives it, and the other page
    // shows a default Decimal.
    m_tiArea->setText(shown(page == DetailPage::TI ? f.landArea : base::Decimal()));
    m_teArea->setText(shown(page == DetailPage::TE ? f.landArea : base::Decimal()));
    // The TI and TE category lists differ, so landCategory is selected only in the list of its own
    // page.
    if (page == DetailPage::TI)
        select(m_tiCategory, f.landCategory);
    if (page == DetailPage::TE)
        select(m_teCategory, f.landCategory);
    // Recomputed here for the same reason as the prefix: the TI category signal does not fire when
    // the selection stays the same.
    m_tiUnit->setText(m_tiCategory->currentIndex() == 0 ? QStringLiteral("mp") : QStringLiteral("ha"));
    select(m_vehicle, f.vehicleCategory);
    m_capacity->setText(shown(f.capacity));
    m_count->setText(shown(f.count));
    // These explicit calls set the page and the vehicle rows even when no index changed during
    // fill().
    followGroup();
    followVehicle();
}

DebitForm DebitChangeWindow::form() const
{
    DebitForm f;
    f.date = base::Date::parse(m_date->text().toStdString()).value_or(base::Date::today());
    f.group = text(m_group);
    f.category = text(m_category);
    f.number = m_number->text().toLongLong();
    f.explanation = m_explanation->text().toStdString();
    f.amount = amountOf(m_amount);
    const DetailPage page = detailPage();
    // On the ConJ page the annex flag comes from that page's own kind box; on every other page it
    // comes from the ConF box. For example, a ConJ form with the second kind selected gives annex
    // true.
    f.annex = (page == DetailPage::ConJ ? m_conjKind : m_confKind)->currentIndex() == 1;
    f.area = amountOf(m_area);
    // QString::toInt gives 0 for an empty or invalid year, just as toLongLong does for the number.
    f.year = m_year->text().toInt();
    f.material = text(m_material);
    f.zone = text(m_zone);
    f.rank = text(m_rank);
    f.inventoryValue = amountOf(m_value);
    f.depreciated = m_depreciated->isChecked();
    f.notRevalued = m_notRevalued->isChecked();
    // Land fields are read from the TE widgets only when the TE page is shown. Every other page,
    // buildings and vehicles included, reads the TI widgets.
    const bool outside = page == DetailPage::TE;
    f.landCategory = text(outside ? m_teCategory : m_tiCategory);
    f.landArea = amountOf(outside ? m_teArea : m_tiArea);
    f.landZone = text(outside ? m_teZone : m_tiZone);
    f.vehicleCategory = text(m_vehicle);
    // Capacity and count are kept only for categories whose rows are shown; otherwise they become
    // a default Decimal.
    f.capacity = showsCapacity(f.vehicleCategory) ? amountOf(m_capacity) : base::Decimal();
    f.count = showsCount(f.vehicleCategory) ? amountOf(m_count) : base::Decimal();
    return f;
}

// Defined out of line because the conversion from NumberField* to QLineEdit* needs the complete
// type, which the header only forward-declares.
QLineEdit *DebitChangeWindow::amountField() const { return m_amount; }

// findChild searches every descendant of the stack, hidden pages included, and returns null when
// no widget has that object name.
QWidget *DebitChangeWindow::detailField(const QString &name) const { return m_details->findChild<QWidget *>(name); }

} // namespace kadrela::reg
