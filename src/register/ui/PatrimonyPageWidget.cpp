/*
 * One page (1 to 11) of a household's patrimony record as a widget, bound to a shared PageEditor.
 * The constructor creates one control per field of the page's definition, keyed by control name. A
 * page-specific PageLayout then arranges the controls in grids, records the Enter order and adds
 * read-only taxable-value labels. Edits flow from a control through edited into the editor's
 * setters, then refresh the taxable values, the unsaved-changes mark and the edited callback.
 * showValues goes the other way, writing the editor's values into the controls while m_showing
 * blocks the echo. Both directions act only while the editor holds this page.
 */
#include "register/ui/PatrimonyPageWidget.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Fields.h"
#include "register/page_entry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kadrela::reg::ui {

namespace {

// Uses the view's explicit size, so the view does not need a terminating null.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QString n(int v) { return QString::number(v); }

// The number form of a page field: the digits its DECIMAL(p,s) column holds, no minus.
app::NumberForm formOf(const PageDefinition &def, const PageField &field)
{
    const NumberCapacity c = numberCapacity(def, field);
    // At least one integer digit: a column with no integer digits and 2 decimals becomes {1, 2,
    // false}, so the field still takes a leading digit.
    return app::NumberForm{std::max(1, c.integerDigits), c.decimals, false};
}

QLabel *label(const QString &text, QWidget *parent, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// Rows of labelled controls under column headings: rows[i] = {label, control names}.
struct GridRow {
    QString label;
    QStringList controls;
};

// The order Enter walks a grid's controls: along each row, or (houses and annexes, one
// column each) down each column.
enum class EntryOrder { ByRow, ByColumn };

// The zones' letters, as the land pages head their columns.
const QStringList &zones()
{
    // Built once on first use and shared by every page.
    static const QStringList letters{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                     QStringLiteral("E")};
    return letters;
}

// Lays one page's controls out in labelled grids and titled groups, one builder per page.
// Each grid adds its controls to the order Enter walks them, and its taxable values' labels
// (ValImp...) to the page's.
class PageLayout {
public:
    // The layout keeps references to the control hash, the taxable labels and the Enter order, so
    // these must outlive it. The new QVBoxLayout becomes box's layout.
    PageLayout(QWidget *box, const QHash<QString, QWidget *> &controls, QHash<QString, QLabel *> &taxable,
               QList<QWidget *> &entryOrder)
        : m_box(box), m_outer(new QVBoxLayout(box)), m_controls(controls), m_taxable(taxable), m_entryOrder(entryOrder)
    {
        m_outer->setContentsMargins(0, 0, 0, 0);
    }

    // Page 1: extravilan land by category and zone.
    void extravilanLand();
    // Page 2: four houses of a natural person, one column each, or twelve buildings of a legal one.
    QStackedWidget *buildings();
    // Page 3: two annexes of a natural person, one column each, or of a legal one.
    QStackedWidget *annexes();
    // Page 4: the yard and the other intravilan categories by zone.
    void intravilanLand();
    // Page 5: cars by engine size, other vehicles, trailers, tractors and buses.
    void vehicles();
    // Page 6: vehicles without registration, by engine size.
    void unregisteredVehicles();
    // Page 7: the other local taxes.
    void otherLocalTaxes();
    // Pages 8 and 9: goods vehicles and combinations over 12 tonnes, by axles and mass.
    void heavyVehicles(int page);
    // Page 10: vehicles on water.
    void waterVehicles();
    // Page 11: arrears, increases and credits brought from earlier records.
    void arrears();

private:
    // A grid: heading row, then one row per label with its controls.
    QGridLayout *grid(const QStringList &heads, const std::vector<GridRow> &rows, QWidget *parent,
                      EntryOrder order = EntryOrder::ByRow);
    QGroupBox *group(const QString &title, QLayout *content);
    QWidget *c(const QString &name) const;

    QWidget *m_box;
    QVBoxLayout *m_outer;
    const QHash<QString, QWidget *> &m_controls;
    QHash<QString, QLabel *> &m_taxable;
    QList<QWidget *> &m_entryOrder;
};

QGridLayout *PageLayout::grid(const QStringList &heads, const std::vector<GridRow> &rows, QWidget *parent,
                              EntryOrder order)
{
    // Row 0 holds the headings. Each later row has its label in column 0 and control k in column
    // k+1. An empty name leaves its cell empty. A name starting with ValImp gets a new "0.00"
    // label recorded in m_taxable; any other name must already be in the controls.
    auto *g = new QGridLayout;
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(4);
    for (int i = 0; i < heads.size(); ++i)
        g->addWidget(label(heads[i], parent, true), 0, i, Qt::AlignLeft | Qt::AlignBottom);
    for (size_t r = 0; r < rows.size(); ++r) {
        g->addWidget(label(rows[r].label, parent), int(r) + 1, 0);
        for (int k = 0; k < rows[r].controls.size(); ++k) {
            const QString &name = rows[r].controls[k];
            if (name.isEmpty())
                continue;
            if (name.startsWith(QStringLiteral("ValImp"))) {
                auto *l = label(QStringLiteral("0.00"), parent);
                l->setObjectName(name);
                l->setFrameShape(QFrame::StyledPanel);
                l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_taxable.insert(name, l);
                g->addWidget(l, int(r) + 1, k + 1);
            } else {
                g->addWidget(c(name), int(r) + 1, k + 1);
            }
        }
    }
    // The widest row sets how many columns the Enter order walks.
    int columns = 0;
    for (const auto &row : rows)
        columns = std::max(columns, int(row.controls.size()));
    // ByRow walks each row left to right; ByColumn walks each column top to bottom. On page 2 the
    // first house gives NumericEdit2, NumericEdit3, ComboBox3, ComboBox4, ComboBox5, Nr1C, and
    // then the second house starts. ValImp labels and empty names are not in m_controls, so they
    // are skipped.
    const int lines = order == EntryOrder::ByRow ? int(rows.size()) : columns;
    const int across = order == EntryOrder::ByRow ? columns : int(rows.size());
    for (int a = 0; a < lines; ++a)
        for (int b = 0; b < across; ++b) {
            const auto &row = rows[size_t(order == EntryOrder::ByRow ? a : b)];
            const int k = order == EntryOrder::ByRow ? b : a;
            // Rows shorter than the widest one are skipped at the missing columns.
            if (k < row.controls.size() && m_controls.contains(row.controls[k]))
                m_entryOrder << m_controls.value(row.controls[k]);
        }
    // The column after the last heading and the row after the last row take the spare space, so
    // the grid stays packed at the top left.
    g->setColumnStretch(int(heads.size()), 1);
    g->setRowStretch(int(rows.size()) + 1, 1);
    return g;
}

QGroupBox *PageLayout::group(const QString &title, QLayout *content)
{
    // An empty title gives an untitled frame. The group box is parented on the page's box and
    // takes ownership of the layout.
    auto *g = new QGroupBox(title, m_box);
    g->setLayout(content);
    return g;
}

QWidget *PageLayout::c(const QString &name) const
{
    QWidget *w = m_controls.value(name);
    Q_ASSERT(w);
    return w;
}

void PageLayout::extravilanLand()
{
    std::vector<GridRow> rows;
    const auto cats = extravilanCategories();
    // Eleven categories by five zones give EC1ZA to EC11ZE; for example, category 3 in zone B is
    // EC3ZB. extravilanCategories must have at least eleven entries, since each is indexed by i-1.
    for (int i = 1; i <= 11; ++i) {
        QStringList ctl;
        for (const auto &z : zones())
            ctl << QStringLiteral("EC%1Z%2").arg(i).arg(z);
        QString text = q(cats[size_t(i - 1)]);
        if (i == 7)
            text += QStringLiteral(" cu vegetatie forestiera");
        rows.push_back({QStringLiteral("%1. ").arg(i) + text, ctl});
    }
    // The first heading sits over the label column, followed by one heading per zone letter.
    QStringList heads{QStringLiteral("Suprafata detinuta - ha")};
    for (const auto &z : zones())
        heads << QStringLiteral("in ZONA ") + z;
    m_outer->addWidget(group(QString(), grid(heads, rows, m_box)));
}

QStackedWidget *PageLayout::buildings()
{
    auto *panels = new QStackedWidget(m_box);
    auto *houses = new QWidget(panels);
    // House h uses NumericEdit 2h and 2h+1 and ComboBox 3h to 3h+2. House 1 is NumericEdit2/3 with
    // ComboBox3/4/5; house 4 is NumericEdit8/9 with ComboBox12/13/14.
    std::vector<GridRow> rows(7);
    const QStringList labels{QStringLiteral("Suprafata construita (mp)"), QStringLiteral("Anul darii in folosinta"),
                             QStringLiteral("Cod material constructie"), QStringLiteral("Zona"),
                             QStringLiteral("Rangul"), QStringLiteral("A cata casa este"),
                             QStringLiteral("Val. impozab.")};
    for (int r = 0; r < 7; ++r)
        rows[size_t(r)].label = labels[r];
    for (int h = 1; h <= 4; ++h) {
        rows[0].controls << QStringLiteral("NumericEdit%1").arg(2 * h);
        rows[1].controls << QStringLiteral("NumericEdit%1").arg(2 * h + 1);
        rows[2].controls << QStringLiteral("ComboBox%1").arg(3 * h);
        rows[3].controls << QStringLiteral("ComboBox%1").arg(3 * h + 1);
        rows[4].controls << QStringLiteral("ComboBox%1").arg(3 * h + 2);
        rows[5].controls << QStringLiteral("Nr%1C").arg(h);
        rows[6].controls << QStringLiteral("ValImp%1").arg(h);
    }
    auto *hl = new QVBoxLayout(houses);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addLayout(grid({QString(), QStringLiteral("Cladirea 1"), QStringLiteral("Cladirea 2"),
                        QStringLiteral("Cladirea 3"), QStringLiteral("Cladirea 4")},
                       rows, houses, EntryOrder::ByColumn));
    hl->addStretch(1);
    auto *legal = new QWidget(panels);
    std::vector<GridRow> lrows;
    // Twelve legal-person buildings, each with CladJur, DataEval and Amor numbered 1 to 12.
    for (int b = 1; b <= 12; ++b)
        lrows.push_back({QStringLiteral("Cladirea %1").arg(b),
                         {QStringLiteral("CladJur%1").arg(b), QStringLiteral("DataEval%1").arg(b),
                          QStringLiteral("Amor%1").arg(b)}});
    auto *ll = new QVBoxLayout(legal);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addLayout(grid({QString(), QStringLiteral("Valoare inventar"), QStringLiteral("Data evaluarii"),
                        QStringLiteral("Amortizata")},
                       lrows, legal));
    ll->addStretch(1);
    // The houses panel is index 0 and the legal panel index 1, matching the index showValues picks
    // from legalPersonPanel.
    panels->addWidget(houses);
    panels->addWidget(legal);
    m_outer->addWidget(panels);
    return panels;
}

QStackedWidget *PageLayout::annexes()
{
    auto *panels = new QStackedWidget(m_box);
    auto *annexes = new QWidget(panels);
    // The annex names follow no formula: annex 1 is NumericEdit11/10 with ComboBox16/15/17, and
    // annex 2 is NumericEdit1/16 with ComboBox1/2/18.
    const std::vector<GridRow> rows{
        {QStringLiteral("Suprafata construita (mp)"), {QStringLiteral("NumericEdit11"), QStringLiteral("NumericEdit1")}},
        {QStringLiteral("Anul darii in folosinta"), {QStringLiteral("NumericEdit10"), QStringLiteral("NumericEdit16")}},
        {QStringLiteral("Cod material contructie"), {QStringLiteral("ComboBox16"), QStringLiteral("ComboBox1")}},
        {QStringLiteral("Zona"), {QStringLiteral("ComboBox15"), QStringLiteral("ComboBox2")}},
        {QStringLiteral("Rangul"), {QStringLiteral("ComboBox17"), QStringLiteral("ComboBox18")}},
        {QStringLiteral("Val. impozab."), {QStringLiteral("ValImpA1"), QStringLiteral("ValImpA2")}},
    };
    auto *al = new QVBoxLayout(annexes);
    al->setContentsMargins(0, 0, 0, 0);
    al->addLayout(grid({QString(), QStringLiteral("Anexa 1"), QStringLiteral("Anexa 2")}, rows, annexes,
                       EntryOrder::ByColumn));
    al->addStretch(1);
    auto *legal = new QWidget(panels);
    const std::vector<GridRow> lrows{
        {QStringLiteral("Anexa 1"), {QStringLiteral("ValInvCAPJ1"), QStringLiteral("DataECA1"), QStringLiteral("AmoCA1")}},
        {QStringLiteral("Anexa 2"), {QStringLiteral("ValInvCAPJ2"), QStringLiteral("DataECA2"), QStringLiteral("AmoCA2")}},
    };
    auto *ll = new QVBoxLayout(legal);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addLayout(grid({QString(), QStringLiteral("Valoare inventar"), QStringLiteral("Data evaluarii"),
                        QStringLiteral("Amortizata")},
                       lrows, legal));
    ll->addStretch(1);
    // Same panel order as the buildings page: natural person at 0, legal person at 1.
    panels->addWidget(annexes);
    panels->addWidget(legal);
    m_outer->addWidget(panels);
    return panels;
}

void PageLayout::intravilanLand()
{
    // Both grids share these headings. The yard uses the zone letters (ICCA to ICCE).
    QStringList heads{QString()};
    QStringList yard;
    for (const auto &z : zones()) {
        heads << QStringLiteral("Zona ") + z;
        yard << QStringLiteral("ICC") + z;
    }
    m_outer->addWidget(group(QStringLiteral("Curti - constructii  - suprafata in mp"),
                           grid(heads, {{QStringLiteral("Suprafata"), yard}}, m_box)));
    std::vector<GridRow> rows;
    const auto cats = intravilanCategories();
    for (int i = 1; i <= 8; ++i) {
        QStringList ctl;
        // The other categories number zones 1 to 5 instead of by letter; for example, category 2
        // in zone C is IA23.
        for (int z = 1; z <= 5; ++z)
            ctl << QStringLiteral("IA%1%2").arg(i).arg(z);
        rows.push_back({q(cats[size_t(i - 1)]), ctl});
    }
    m_outer->addWidget(group(QStringLiteral("Alte categorii de folosinta - suprafata in ha"), grid(heads, rows, m_box)));
}

void PageLayout::vehicles()
{
    auto *cols = new QHBoxLayout;
    std::vector<GridRow> cars;
    const char *bands[] = {"pana in  200 cmc", "  201 -   400 cmc", "  401 -   600 cmc", "  601 -   800 cmc",
                           "  801 - 1000 cmc", "1001 - 1200 cmc"};
    // The six lowest bands run downward from AUTO23 to AUTO18.
    for (int i = 0; i < 6; ++i)
        cars.push_back({QString::fromLatin1(bands[i]), {QStringLiteral("AUTO%1").arg(23 - i)}});
    // Nine 200 cm³ bands follow: k=1 gives 1201-1400 (AUTO1) and k=9 gives 2801-3000 (AUTO9);
    // above 3000 is AUTO10.
    for (int k = 1; k <= 9; ++k)
        cars.push_back({QStringLiteral("%1 - %2 cmc").arg(1001 + 200 * k).arg(1200 + 200 * k),
                        {QStringLiteral("AUTO%1").arg(k)}});
    cars.push_back({QStringLiteral("peste 3000 cmc: Cap.(cmc)"), {QStringLiteral("AUTO10")}});
    auto *left = new QVBoxLayout;
    left->addWidget(group(QStringLiteral("Autoturisme, motociclete"),
                          grid({QStringLiteral("Capacitate cilindrica"), QStringLiteral("Bucati")}, cars, m_box)));
    left->addStretch(1);
    cols->addLayout(left);
    auto *right = new QVBoxLayout;
    // Enter follows the order of grid() calls: the cars, then AUTO11, the trailers (AUTO14 to
    // AUTO17), the tractors and the buses.
    right->addWidget(group(QStringLiteral("Alte autovehicule"),
                           grid({}, {{QStringLiteral("Alte autovehicule cu masa totala maxima\nautorizata de pana la 12 "
                                                     "tone inclusiv,\nprecum si autoturisme de teren din\nproductia "
                                                     "interna:  CAPACITATEA"),
                                      {QStringLiteral("AUTO11")}}},
                                m_box)));
    right->addWidget(group(QStringLiteral(" Remorci, semiremorci, rulote "),
                           grid({QStringLiteral("Masa totala max.")},
                                {{QStringLiteral("pana la 1 tona inclusiv"), {QStringLiteral("AUTO14")}},
                                 {QStringLiteral("peste 1 tona - pana la 3 tone"), {QStringLiteral("AUTO15")}},
                                 {QStringLiteral("peste 3 tone - pana la 5 tone"), {QStringLiteral("AUTO16")}},
                                 {QStringLiteral("peste 5 tone"), {QStringLiteral("AUTO17")}}},
                                m_box)));
    std::vector<GridRow> tractors;
    // Each tractor row has a capacity and a count: TRACCAP1/TRACBUC1 to TRACCAP4/TRACBUC4.
    for (int i = 1; i <= 4; ++i)
        tractors.push_back({QStringLiteral("%1.").arg(i), {QStringLiteral("TRACCAP%1").arg(i), QStringLiteral("TRACBUC%1").arg(i)}});
    // Tractors and buses side by side: the right column no taller than the cars', so that
    // the vehicle details below both columns have the page's width without scrolling.
    auto *pair = new QHBoxLayout;
    pair->addWidget(group(QStringLiteral("  Tractoare inamtriculate "),
                          grid({QString(), QStringLiteral("Capacit. cilindrica cmc"), QStringLiteral("Bucati")},
                               tractors, m_box)));
    std::vector<GridRow> buses;
    // Each bus row has a capacity and a count: ATBCAP1/ATBCANT1 and ATBCAP2/ATBCANT2.
    for (int i = 1; i <= 2; ++i)
        buses.push_back({QStringLiteral("%1.").arg(i), {QStringLiteral("ATBCAP%1").arg(i), QStringLiteral("ATBCANT%1").arg(i)}});
    pair->addWidget(group(QStringLiteral("Autobuze, autocare,microbuze"),
                          grid({QString(), QStringLiteral("Capacit. cilindrica cmc"), QStringLiteral("Bucati")}, buses,
                               m_box)),
                    0, Qt::AlignTop);
    right->addLayout(pair);
    right->addStretch(1);
    cols->addLayout(right);
    m_outer->addLayout(cols);
}

void PageLayout::unregisteredVehicles()
{
    std::vector<GridRow> low, high;
    // VN1 to VN5 sit in the lower-capacity column and VN6 to VN10 in the higher one; VN11 holds a
    // count. Enter walks them in that order.
    for (int i = 1; i <= 5; ++i) {
        low.push_back({QStringLiteral("Nr. vehicul %1.").arg(i), {QStringLiteral("VN%1").arg(i)}});
        high.push_back({QStringLiteral("Nr. vehicul %1.").arg(i), {QStringLiteral("VN%1").arg(i + 5)}});
    }
    auto *cols = new QHBoxLayout;
    cols->addWidget(group(QStringLiteral("cu capacitatea cilindrica pana la 4800 cmc"),
                          grid({QString(), QStringLiteral("Cap. cilindrica (cmc)")}, low, m_box)));
    cols->addWidget(group(QStringLiteral("peste 4800 cmc"),
                          grid({QString(), QStringLiteral("Cap. cilindrica (cmc)")}, high, m_box)));
    m_outer->addLayout(cols);
    m_outer->addWidget(group(QStringLiteral("cu capacitatea cilindrica neevidentiata"),
                           grid({}, {{QStringLiteral("Numar de bucati"), {QStringLiteral("VN11")}}}, m_box)));
}

void PageLayout::otherLocalTaxes()
{
    std::vector<GridRow> rows;
    const auto taxes = otherTaxes();
    // otherTaxes must supply at least six names, one for each of Alte1 to Alte6.
    for (int i = 1; i <= 6; ++i)
        rows.push_back({q(taxes[size_t(i - 1)]), {QStringLiteral("Alte%1").arg(i)}});
    m_outer->addWidget(group(QString(), grid({QString(), QStringLiteral("Cantitate")}, rows, m_box)));
}

void PageLayout::heavyVehicles(int page)
{
    struct Block {
        const char *axles;
        std::vector<int> bounds;
    };
    // Any page other than 8 gets the page-9 blocks. Page 8 has 4+6+5 = 15 rows (G1 to G15), and
    // page 9 has 8+8+2+3+3 = 24 rows (GC1 to GC24).
    const std::vector<Block> blocks = page == 8
        ? std::vector<Block>{{"Vehicule cu doua axe", {12, 13, 14, 15}},
                             {"Vehicule cu trei axe", {15, 17, 19, 21, 23, 25}},
                             {"Vehicule cu patru axe", {23, 25, 27, 29, 31}}}
        : std::vector<Block>{{"Vehicule cu 2+1 axe", {12, 14, 16, 18, 20, 22, 23, 25}},
                             {"Vehicule cu 2+2 axe", {23, 25, 26, 28, 29, 31, 33, 36}},
                             {"Vehicule cu 2+3 axe", {36, 38}},
                             {"Vehicule cu 3+2 axe", {36, 38, 40}},
                             {"Vehicule cu 3+3 axe", {36, 38, 40}}};
    const QString prefix = page == 8 ? QStringLiteral("G") : QStringLiteral("GC");
    const QStringList heads = page == 8
        ? QStringList{QString(), QStringLiteral("Cu sistem de\nde suspensie\npneumatic"),
                      QStringLiteral("Fara suspensie\npneumatica")}
        : QStringList{QString(), QStringLiteral("Axa motoare\ncu suspensie\npneumatica"),
                      QStringLiteral("Axa motoare\nfara suspensie\npneumatica")};
    // line counts across all blocks, so numbering continues from one block to the next while each
    // block's row labels restart at 1.
    int line = 0;
    auto *cols = new QGridLayout;
    int b = 0;
    for (const auto &block : blocks) {
        std::vector<GridRow> rows;
        for (size_t k = 0; k < block.bounds.size(); ++k) {
            ++line;
            // Each row spans from one bound to the next, and the last row is open-ended. For the
            // two-axle bounds {12, 13, 14, 15}, the rows are 12-13, 13-14, 14-15 and "over 15".
            QString text = k + 1 < block.bounds.size()
                ? QStringLiteral("%1. Masa peste %2 tone, dar nu mai mult de %3 tone")
                      .arg(k + 1)
                      .arg(block.bounds[k])
                      .arg(block.bounds[k + 1])
                : QStringLiteral("%1. Masa peste %2 tone").arg(k + 1).arg(block.bounds[k]);
            rows.push_back({text, {prefix + n(line) + QLatin1Char('A'), prefix + n(line) + QLatin1Char('B')}});
        }
        // Two blocks side by side, so that the page shows whole at 1366x768.
        cols->addWidget(group(QString::fromLatin1(block.axles), grid(heads, rows, m_box)), b / 2, b % 2,
                        Qt::AlignTop);
        ++b;
    }
    m_outer->addLayout(cols);
}

void PageLayout::waterVehicles()
{
    // APA1 to APA13, one count per row.
    const std::vector<GridRow> rows{
        {QStringLiteral("1. Luntre, barci fara motor, scutere de apa, folosite\npentru uz si agrement personal"), {QStringLiteral("APA1")}},
        {QStringLiteral("2. Barci fara motor, folosite in alte scopuri"), {QStringLiteral("APA2")}},
        {QStringLiteral("3. Barci cu motor"), {QStringLiteral("APA3")}},
        {QStringLiteral("4. Nave de sport si agrement"), {QStringLiteral("APA4")}},
        {QStringLiteral("5. Scutere de apa"), {QStringLiteral("APA5")}},
        {QStringLiteral("6. Remorchere si impingatoare\n    a) Pana la 500 CP inclusiv"), {QStringLiteral("APA6")}},
        {QStringLiteral("    b) Peste 500 CP, dar nu peste 2.000 CP"), {QStringLiteral("APA7")}},
        {QStringLiteral("    c) Peste 2.000 CP, dar nu peste 4.000 CP"), {QStringLiteral("APA8")}},
        {QStringLiteral("    d) Peste 4.000 CP"), {QStringLiteral("APA9")}},
        {QStringLiteral("7. Vapoare - total tdw"), {QStringLiteral("APA10")}},
        {QStringLiteral("8. Ceamuri, slepuri si barje fluviale:\n    a) Cu cap.de incarcare pana la 1.500 t inclusiv"), {QStringLiteral("APA11")}},
        {QStringLiteral("    b) Cu cap.de incarcare peste 1.500 t, dar nu peste 3.000 t"), {QStringLiteral("APA12")}},
        {QStringLiteral("    c) Cu capacitate de incarcare de peste 3.000 tone"), {QStringLiteral("APA13")}},
    };
    m_outer->addWidget(group(QString(), grid({QString(), QStringLiteral("Bucati")}, rows, m_box)));
}

void PageLayout::arrears()
{
    m_outer->addWidget(label(QStringLiteral("Valoare totala restante, majorari si solduri la initializarea programului"), m_box));
    const char *groups[] = {"Teren extravilan", "Cladiri", "Teren intravilan", "Mijloace de transport"};
    std::vector<GridRow> rows;
    // Row k holds Sold k, NumericEdit k+11 and Pen k+11; for example, k=1 gives Sold1,
    // NumericEdit12 and Pen12.
    for (int k = 1; k <= 4; ++k)
        rows.push_back({QString::fromLatin1(groups[k - 1]),
                        {QStringLiteral("Sold%1").arg(k), QStringLiteral("NumericEdit%1").arg(k + 11),
                         QStringLiteral("Pen%1").arg(k + 11)}});
    m_outer->addWidget(group(QString(), grid({QString(), QStringLiteral("Plus"), QStringLiteral("Restanta"),
                                            QStringLiteral("Majorari")},
                                           rows, m_box)));
    const char *taxes[] = {"Vehicule lente", "Taxa pe pasune", "Concesionari", "Iluminat", "Salubritate", "PSI", "Paza"};
    std::vector<GridRow> other;
    // The other arrears are NumericEdit17 to NumericEdit23. These names are looked up only in this
    // page's own controls.
    for (int k = 0; k < 7; ++k)
        other.push_back({QString::fromLatin1(taxes[k]), {QStringLiteral("NumericEdit%1").arg(17 + k)}});
    m_outer->addWidget(group(QStringLiteral("Restante taxe"), grid({QString(), QStringLiteral("Restanta")}, other, m_box)));
}

} // namespace

PatrimonyPageWidget::PatrimonyPageWidget(int page, PageEditor &editor, ConstantLookup constants, Actions actions,
                                         QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_editor(editor)
    , m_constants(std::move(constants))
    , m_actions(std::move(actions))
{
    // m_page is already set when makeControl runs below, because it reads the page definition
    // through m_page.
    setObjectName(QStringLiteral("Pagina") + n(page));
    const auto &def = pageDefinition(page);
    for (const auto &f : def.fields)
        m_controls.insert(q(f.control), makeControl(f));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = label(q(def.title), this, true);
    QFont tf = title->font();
    // The title is drawn at 1.2 times the page's font size.
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    title->setFont(tf);
    // The unsaved-changes mark stands in the title's row, so that showing it moves nothing on
    // the page (the vehicle details' buttons at its foot stay in sight).
    auto *head = new QHBoxLayout;
    head->addWidget(title);
    head->addStretch(1);
    layout->addLayout(head);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // buildLayout fills m_entryOrder and m_taxable, which the Enter navigation and
    // refreshTaxableValues use later.
    bodyLayout->addWidget(buildLayout());
    bodyLayout->addStretch(1);
    scroll->setWidget(m_body);
    layout->addWidget(scroll, 1);

    m_mark = new QWidget(this);
    m_mark->setObjectName(QStringLiteral("Modi") + n(page));
    m_mark->setAutoFillBackground(true);
    QPalette p = m_mark->palette();
    p.setColor(QPalette::Window, QColor(255, 244, 196));
    m_mark->setPalette(p);
    auto *markRow = new QHBoxLayout(m_mark);
    markRow->addWidget(label(QStringLiteral("Pagina are modificari nememorate."), m_mark));
    markRow->addStretch(1);
    auto *store = new QPushButton(QStringLiteral("Memoreaza modificarile"), m_mark);
    m_store = store;
    store->setObjectName(QStringLiteral("Memorare") + n(page));
    auto *discard = new QPushButton(QStringLiteral("Anuleaza modificarile"), m_mark);
    discard->setObjectName(QStringLiteral("Anulare") + n(page));
    // With auto-default off, neither button becomes the default button that Enter could press.
    for (auto *b : {store, discard})
        b->setAutoDefault(false);
    markRow->addWidget(store);
    markRow->addWidget(discard);
    connect(store, &QPushButton::clicked, this, [this] { m_actions.store(); });
    connect(discard, &QPushButton::clicked, this, [this] { m_actions.discard(); });
    markRow->setContentsMargins(6, 0, 0, 0);
    head->addWidget(m_mark);
    // The row keeps one height whether the mark shows or not.
    const int rowHeight = std::max(title->sizeHint().height(), m_mark->sizeHint().height());
    title->setFixedHeight(rowHeight);
    m_mark->setFixedHeight(rowHeight);
    // The mark starts hidden unless the editor already holds this page with changes.
    showMark();
    // Enter moves to the next field; on the last one it stores the page (when changed).
    app::installEnterNavigation(this, m_entryOrder, store);
}

void PatrimonyPageWidget::showMark()
{
    // Only the page the editor currently holds can show the mark or enable storing.
    const bool changed = m_editor.page() == m_page && m_editor.changed();
    m_mark->setVisible(changed);
    m_store->setEnabled(changed);
}

void PatrimonyPageWidget::refuseTyped(const PageField &field)
{
    // The refusal text names the household, the page and the field, and the balloon points at the
    // refused control.
    const auto household = householdName(m_editor.pages().dataDir(), m_editor.household());
    app::FieldBalloon::ShowFieldProblem(q(typedValueRefusalText(household, m_page, field)), c(q(field.control)));
}

void PatrimonyPageWidget::addBelow(QWidget *widget)
{
    // Between the page's values and the stretch that keeps them at the top.
    auto *l = static_cast<QVBoxLayout *>(m_body->layout());
    // The last item is the stretch added in the constructor. Inserting at count()-1 keeps that
    // stretch at the bottom.
    l->insertWidget(l->count() - 1, widget);
}

QWidget *PatrimonyPageWidget::c(const QString &name) const
{
    QWidget *w = m_controls.value(name);
    Q_ASSERT(w);
    return w;
}

QWidget *PatrimonyPageWidget::makeControl(const PageField &field)
{
    const QString name = q(field.control);
    QWidget *w = nullptr;
    switch (field.kind) {
    case ControlKind::Number: {
        auto *e = new app::NumberField(formOf(pageDefinition(m_page), field), this);
        // Width is the width of '9' times (integer digits + decimals + 2) plus 12, with a minimum
        // of 70. For example, with a 7-pixel '9', the form {6, 2} gives 7×10+12 = 82.
        e->setMaximumWidth(std::max(70, e->fontMetrics().horizontalAdvance(QLatin1Char('9')) * (e->form().integerDigits + e->form().decimals + 2) + 12));
        e->setAlignment(Qt::AlignRight);
        // textEdited fires only on typing, not on setText, so showValues does not feed its own
        // writes back.
        connect(e, &QLineEdit::textEdited, this, [this, field] { edited(field); });
        // A key the field cannot take (a letter, a minus, a digit too many) is refused visibly.
        connect(e, &QLineEdit::inputRejected, this, [this, field] { refuseTyped(field); });
        w = e;
        break;
    }
    case ControlKind::Zone:
    case ControlKind::Rank:
    case ControlKind::Material:
    case ControlKind::HouseOrder: {
        auto *box = new QComboBox(this);
        for (auto item : itemsOf(field.kind))
            box->addItem(q(item));
        // activated fires only on the person's choice, not on setCurrentIndex.
        connect(box, &QComboBox::activated, this, [this, field] { edited(field); });
        w = box;
        break;
    }
    case ControlKind::Flag: {
        auto *box = new QCheckBox(QStringLiteral("Amortizata"), this);
        // toggled and dateChanged also fire on programmatic changes; m_showing stops those from
        // reaching the editor.
        connect(box, &QCheckBox::toggled, this, [this, field] { edited(field); });
        w = box;
        break;
    }
    case ControlKind::Date: {
        auto *d = new QDateEdit(this);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        d->setMinimumDate(QDate(1899, 12, 30));
        connect(d, &QDateEdit::dateChanged, this, [this, field] { edited(field); });
        w = d;
        break;
    }
    }
    w->setObjectName(name);
    return w;
}

void PatrimonyPageWidget::edited(const PageField &field)
{
    // Ignored while showValues writes the controls, and while the editor holds another page.
    if (m_showing || m_editor.page() != m_page)
        return;
    const std::string control = field.control;
    QWidget *w = c(q(control));
    switch (field.kind) {
    case ControlKind::Number: {
        // The trimmed text is parsed; empty or unparsable text is stored as a default-constructed
        // Decimal.
        const auto value = base::Decimal::fromString(static_cast<QLineEdit *>(w)->text().trimmed().toStdString());
        m_editor.setNumber(control, value.value_or(base::Decimal()));
        break;
    }
    case ControlKind::Zone:
    case ControlKind::Rank:
    case ControlKind::Material:
    case ControlKind::HouseOrder:
        m_editor.setPosition(control, static_cast<QComboBox *>(w)->currentIndex());
        break;
    case ControlKind::Flag:
        m_editor.setChecked(control, static_cast<QCheckBox *>(w)->isChecked());
        break;
    case ControlKind::Date: {
        const QDate d = static_cast<QDateEdit *>(w)->date();
        // A date that fromYmd rejects leaves the editor's value unchanged.
        if (auto date = base::Date::fromYmd(d.year(), d.month(), d.day()))
            m_editor.setDate(control, *date);
        break;
    }
    }
    // The taxable values are recomputed from the editor's state after the update, then the mark is
    // shown, then the optional callback runs.
    refreshTaxableValues();
    showMark();
    if (m_actions.edited)
        m_actions.edited();
}

void PatrimonyPageWidget::showValues()
{
    if (m_editor.page() != m_page)
        return;
    // Set for the whole pass, so the toggled and dateChanged signals raised below reach edited and
    // are dropped.
    m_showing = true;
    const PageValues &v = m_editor.values();
    for (const auto &f : v.definition().fields) {
        QWidget *w = c(q(f.control));
        switch (f.kind) {
        case ControlKind::Number:
            static_cast<QLineEdit *>(w)->setText(q(v.number(f.control).toString()));
            break;
        case ControlKind::Zone:
        case ControlKind::Rank:
        case ControlKind::Material:
        case ControlKind::HouseOrder:
            static_cast<QComboBox *>(w)->setCurrentIndex(v.position(f.control));
            break;
        case ControlKind::Flag:
            static_cast<QCheckBox *>(w)->setChecked(v.checked(f.control));
            break;
        case ControlKind::Date: {
            const base::Date d = v.date(f.control);
            static_cast<QDateEdit *>(w)->setDate(QDate(d.year(), d.month(), d.day()));
            break;
        }
        }
    }
    // m_panels is set only on pages 2 and 3.
    if (m_panels)
        m_panels->setCurrentIndex(v.legalPersonPanel() ? 1 : 0);
    refreshTaxableValues();
    showMark();
    m_showing = false;
}

void PatrimonyPageWidget::refreshTaxableValues()
{
    if (m_editor.page() != m_page || m_taxable.isEmpty())
        return;
    const PageValues &v = m_editor.values();
    for (auto it = m_taxable.begin(); it != m_taxable.end(); ++it) {
        const bool annex = it.key().startsWith(QStringLiteral("ValImpA"));
        // The key's last character is the house or annex number: ValImp3 is house 3 and ValImpA2
        // is annex 2. This relies on single-digit numbers.
        const int k = it.key().right(1).toInt();
        const base::Decimal value = annex ? annexTaxableValue(v, k, m_constants) : houseTaxableValue(v, k, m_constants);
        // Shown with two decimals.
        it.value()->setText(q(value.toString(2)));
    }
}

QWidget *PatrimonyPageWidget::buildLayout()
{
    auto *box = new QWidget(this);
    // The layout object lasts only for this call, while the widgets and layouts it creates stay
    // owned by box.
    PageLayout layout(box, m_controls, m_taxable, m_entryOrder);
    switch (m_page) {
    case 1:
        layout.extravilanLand();
        break;
    case 2:
        m_panels = layout.buildings();
        break;
    case 3:
        m_panels = layout.annexes();
        break;
    case 4:
        layout.intravilanLand();
        break;
    case 5:
        layout.vehicles();
        break;
    case 6:
        layout.unregisteredVehicles();
        break;
    case 7:
        layout.otherLocalTaxes();
        break;
    case 8:
    case 9:
        layout.heavyVehicles(m_page);
        break;
    case 10:
        layout.waterVehicles();
        break;
    case 11:
        layout.arrears();
        break;
    // A page outside 1 to 11 gets an empty box, even though its controls were already created.
    default:
        break;
    }
    return box;
}

} // namespace kadrela::reg::ui
