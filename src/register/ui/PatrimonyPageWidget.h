#pragma once
// One patrimony page of the register window: a control per value of the page definition,
// named as the definition names it, laid out with the page's labels. The page shows the
// values the page editor holds and forwards every edit to it; the editor's changed mark is
// shown as the panel "Modi{n}" with "Memoreaza modificarile" and "Anuleaza modificarile".

// moc cannot read <compare>, which the domain headers include; it needs none of their types.
#ifndef Q_MOC_RUN
#include "register/page_editor.h"
#include "register/page_values.h"
#endif

#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QGridLayout;
class QVBoxLayout;

namespace kadrela::reg::ui {

class PatrimonyPageWidget : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> edited;  // a value changed: the window shows the mark
        std::function<void()> store;   // "Memoreaza modificarile"
        std::function<void()> discard; // "Anuleaza modificarile"
    };
    PatrimonyPageWidget(int page, PageEditor &editor, ConstantLookup constants, Actions actions,
                        QWidget *parent = nullptr);

    int page() const { return m_page; }
    // Shows the editor's values and its changed mark.
    void showValues();
    QWidget *control(const QString &name) const { return m_controls.value(name); }
    QWidget *changedMark() const { return m_mark; }
    // Page 5 puts its vehicle details under the values, across the page's width.
    void addBelow(QWidget *widget);
    // The fields in the order Enter walks them (the hidden panel's fields are skipped then).
    const QList<QWidget *> &entryOrder() const { return m_entryOrder; }

private:
    QWidget *makeControl(const PageField &field);
    void edited(const PageField &field);
    void refreshTaxableValues();
    void showMark();
    void refuseTyped(const PageField &field);
    QWidget *buildLayout();
    QWidget *c(const QString &name) const;

    int m_page;
    PageEditor &m_editor;
    ConstantLookup m_constants;
    Actions m_actions;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, QLabel *> m_taxable; // ValImp1..4, ValImpA1..2
    QStackedWidget *m_panels = nullptr; // pages 2 and 3: natural / legal person
    QWidget *m_mark = nullptr;
    QPushButton *m_store = nullptr;
    QList<QWidget *> m_entryOrder;
    QWidget *m_body = nullptr;
    bool m_showing = false;
};

} // namespace kadrela::reg::ui
