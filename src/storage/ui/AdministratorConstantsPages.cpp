/*
 * Builds the tax-level pages of the administrator window from the constants catalogue.
 * buildConstantsPage picks the catalogue entries of one page, groups each run of equal sections
 * into a grid block and creates every input through constantField. constantField records each
 * input in m_fields under its upper-cased name. The building pages then get the three-rate row
 * from addRateRow, whose inputs are registered the same way. Every created input is added in
 * visual order to the Enter navigation that ends at m_savePage.
 */
#include "storage/ui/AdministratorWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "storage/settings_store.h"
#include "storage/ui/AdministratorWidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The pages of the council's tax levels, laid out from the constants' catalogue.

namespace kadrela::storage {

using namespace admin_ui;

// Returns nullptr for a name not in the catalogue. The caller adds the returned widget to its own
// layout.
QWidget *AdministratorWindow::constantField(const std::string &name, QWidget *parent)
{
    const ConstantDef *def = findConstant(name);
    if (!def)
        return nullptr;
    QWidget *field = nullptr;
    switch (def->form.kind) {
    case NumberForm::Kind::Choice: {
        auto *combo = new QComboBox(parent);
        for (const auto &choice : def->choices)
            combo->addItem(qs(choice));
        field = combo;
        break;
    }
    case NumberForm::Kind::Text: {
        auto *edit = new QLineEdit(parent);
        edit->setMaxLength(def->form.maxLength);
        // The width follows the allowed length, capped at 30 average characters, plus 12 pixels
        // for the frame.
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * std::min(def->form.maxLength, 30) + 12);
        field = edit;
        break;
    }
    case NumberForm::Kind::Number: {
        auto *edit = new QLineEdit(parent);
        edit->setValidator(new FormValidator(def->form, edit));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Leaves room for the digits, the point and a sign or grouping mark. For example, 4
        // integer digits and 2 decimals give 9 widths of '0' plus 14 pixels, and the width is
        // never under 5 digits.
        const int digits = def->form.integerDigits + def->form.decimals + 3;
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * std::max(digits, 5) + 14);
        field = edit;
        break;
    }
    }
    field->setObjectName(qs(def->name));
    if (!def->hint.empty())
        field->setToolTip(qs(def->hint));
    // Registered under the upper-cased name, so later lookups by name are not case-sensitive.
    m_fields.insert(qs(def->name).toUpper(), field);
    return field;
}

QWidget *AdministratorWindow::buildConstantsPage(int pageIndex)
{
    const AdminPageInfo &info = adminPages()[size_t(pageIndex)];
    auto *page = new QWidget;
    page->setObjectName(qs(info.entry).trimmed());
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 12, 18, 12);
    for (const auto &heading : info.headings)
        layout->addWidget(headingLabel(qs(heading), page, heading == info.headings.front() ? 1.25 : 1.05));

    std::vector<const ConstantDef *> constants;
    for (const ConstantDef &def : constantCatalogue()) {
        if (def.page == info.page)
            constants.push_back(&def);
    }
    QList<QWidget *> order;
    // One block per run of constants of one section, in the catalogue's order: a grid of
    // rows by columns when the constants name columns, else one labelled field per line. A
    // section that comes back after another one starts a new block, so the items keep
    // their numbered order ("7. Vapoare" between the tugs and the barges).
    std::vector<std::pair<size_t, size_t>> runs; // [first, last) in `constants`
    // Splits the page's constants into runs of equal section. Sections A, A, B, A give the runs
    // [0,2), [2,3) and [3,4).
    for (size_t i = 0; i < constants.size(); ++i) {
        if (runs.empty() || constants[i]->section != constants[runs.back().first]->section)
            runs.emplace_back(i, i + 1);
        else
            runs.back().second = i + 1;
    }
    // Blocks of one field column line up: their labels share the widest label's width,
    // and a block under the same column captions as the one above it, with no title between,
    // does not repeat them.
    std::vector<QGridLayout *> grids;
    int widestLabel = 0;
    std::vector<std::string> previousColumns;
    for (const auto &[first, last] : runs) {
        const std::vector<const ConstantDef *> block(constants.begin() + long(first), constants.begin() + long(last));
        const std::string &section = block.front()->section;
        // A section titled like the page is not titled twice.
        const bool titled = !section.empty() && std::find(info.headings.begin(), info.headings.end(), section) == info.headings.end();
        if (titled) {
            auto *title = headingLabel(qs(section), page, 1.0);
            title->setWordWrap(true);
            layout->addSpacing(6);
            layout->addWidget(title);
        }
        // Rows are the distinct labels and columns the distinct column captions, each in order of
        // first appearance, so the grid follows the catalogue order.
        std::vector<std::string> rows;
        std::vector<std::string> columns;
        for (const ConstantDef *def : block) {
            if (std::find(rows.begin(), rows.end(), def->label) == rows.end())
                rows.push_back(def->label);
            if (std::find(columns.begin(), columns.end(), def->column) == columns.end())
                columns.push_back(def->column);
        }
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(4);
        // A block whose only column has an empty caption gets no header. Otherwise the header is
        // shown when the block has its own title or its columns differ from the block just above.
        // previousColumns is updated for every block, headed or not.
        const bool hasHeader = !(columns.size() == 1 && columns.front().empty()) && (titled || columns != previousColumns);
        previousColumns = columns;
        if (hasHeader) {
            for (size_t c = 0; c < columns.size(); ++c) {
                auto *caption = new QLabel(qs(columns[c]), page);
                caption->setAlignment(Qt::AlignCenter);
                caption->setStyleSheet(QStringLiteral("color: #2f4858; font-weight: bold;"));
                grid->addWidget(caption, 0, int(c) + 1);
            }
        }
        // Fields in the window's order: row by row.
        for (size_t r = 0; r < rows.size(); ++r) {
            auto *label = new QLabel(qs(rows[r]), page);
            label->setWordWrap(false);
            // Only single-column blocks add to the shared label width, because only they are
            // aligned below.
            if (columns.size() == 1)
                widestLabel = std::max(widestLabel, label->sizeHint().width());
            grid->addWidget(label, int(r) + 1, 0);
            for (const ConstantDef *def : block) {
                if (def->label != rows[r])
                    continue;
                const auto col = size_t(std::find(columns.begin(), columns.end(), def->column) - columns.begin());
                // Several fields sharing a label are placed in one row. The label's buddy ends up
                // being the last of them.
                QWidget *field = constantField(def->name, page);
                label->setBuddy(field);
                grid->addWidget(field, int(r) + 1, int(col) + 1, Qt::AlignLeft);
                order << field;
            }
        }
        // The stretch goes to the column after the last field column, so the fields stay packed to
        // the left.
        grid->setColumnStretch(int(columns.size()) + 1, 1);
        layout->addLayout(grid);
        if (columns.size() == 1)
            grids.push_back(grid);
    }
    for (QGridLayout *grid : grids)
        grid->setColumnMinimumWidth(0, widestLabel);

    if (info.page == AdminPage::Buildings || info.page == AdminPage::AnnexBuildings) {
        addRateRow(page, info.page == AdminPage::Buildings ? "CotaPJC" : "CotaPJCA");
        // The rate inputs come after the grid fields in the Enter order, looked up by the names
        // addRateRow registered.
        for (int i = 1; i <= 3; ++i)
            order << field(QString::fromLatin1(info.page == AdminPage::Buildings ? "CotaPJC%1" : "CotaPJCA%1").arg(i));
    }
    // Every page except General and Zones gets an "Explicatii" button. autoDefault is off so that
    // Enter is left to the field navigation.
    if (info.page != AdminPage::General && info.page != AdminPage::Zones) {
        auto *explain = new QPushButton(QStringLiteral("Explicatii"), page);
        explain->setAutoDefault(false);
        connect(explain, &QPushButton::clicked, this, [this] {
            app::QtInteraction ui(this);
            explainTaxLevels(ui);
        });
        auto *row = new QHBoxLayout;
        row->addWidget(explain);
        row->addStretch(1);
        layout->addSpacing(8);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    app::installEnterNavigation(page, order, m_savePage);
    return page;
}

void AdministratorWindow::addRateRow(QWidget *page, const char *prefix)
{
    auto *row = new QHBoxLayout;
    row->addWidget(headingLabel(QStringLiteral("Persoane juridice:"), page, 1.0));
    for (int i = 1; i <= 3; ++i) {
        const std::string name = std::string(prefix) + std::to_string(i);
        // When the name has no catalogue entry, the input still appears but with an empty caption
        // and no hint.
        const SwitchDef *def = switchOf(name.c_str());
        auto *edit = new QLineEdit(page);
        edit->setObjectName(qs(name));
        edit->setValidator(new FormValidator(NumberForm::number(RateIntegerDigits, RateDecimals), edit));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Seven widths of '0' plus 14 pixels, the same as constantField gives for 2 integer
        // digits, 2 decimals and the 3 extra places.
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 7 + 14);
        if (def)
            edit->setToolTip(qs(def->hint));
        // "0-3 ani" [1] "%,   3-5 ani" [10] "%,   peste 5 ani" [30] "%"
        row->addWidget(new QLabel(def ? qs(def->label) : QString(), page));
        row->addWidget(edit);
        m_fields.insert(qs(name).toUpper(), edit);
    }
    row->addWidget(new QLabel(QStringLiteral("%"), page));
    row->addStretch(1);
    // Relies on the page's layout being the QVBoxLayout that buildConstantsPage installs, so this
    // must be called after that layout exists.
    static_cast<QVBoxLayout *>(page->layout())->addSpacing(8);
    static_cast<QVBoxLayout *>(page->layout())->addLayout(row);
}

} // namespace kadrela::storage
