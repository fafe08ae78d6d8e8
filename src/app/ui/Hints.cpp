#include "app/ui/Hints.h"

#include <QAction>
#include <QVariant>
#include <QWidget>

namespace kadrela::app {

namespace {

// The entry's own hint is kept aside while the reason stands in its place.
constexpr const char *UsualHint = "kadrelaUsualHint";

template <typename Entry>
void apply(Entry *entry, bool enabled, const QString &whyDisabled)
{
    if (!entry)
        return;
    const QVariant kept = entry->property(UsualHint);
    if (!kept.isValid())
        entry->setProperty(UsualHint, entry->toolTip());
    const QString usual = entry->property(UsualHint).toString();
    entry->setEnabled(enabled);
    entry->setToolTip(enabled || whyDisabled.isEmpty() ? usual : whyDisabled);
}

} // namespace

void setEnabledFor(QWidget *entry, bool enabled, const QString &whyDisabled)
{
    apply(entry, enabled, whyDisabled);
}

void setEnabledFor(QAction *entry, bool enabled, const QString &whyDisabled)
{
    apply(entry, enabled, whyDisabled);
}

} // namespace kadrela::app
