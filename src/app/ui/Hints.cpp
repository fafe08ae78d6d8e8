#include "app/ui/Hints.h"

#include <QAction>
#include <QVariant>
#include <QWidget>

namespace kadrela::app {

namespace {

// The entry's own hint is kept aside while the reason stands in its place.
constexpr const char *UsualHint = "kadrelaUsualHint";

// The hint an entry was given. An action without one answers toolTip() with its caption,
// which must not become a hint of its own: a menu would show every caption again.
QString givenHint(const QWidget *entry)
{
    return entry->toolTip();
}
QString givenHint(const QAction *entry)
{
    QString caption = entry->text();
    caption.remove(QLatin1Char('&'));
    return entry->toolTip() == caption ? QString() : entry->toolTip();
}

template <typename Entry>
void apply(Entry *entry, bool enabled, const QString &whyDisabled)
{
    if (!entry)
        return;
    const QVariant kept = entry->property(UsualHint);
    if (!kept.isValid())
        entry->setProperty(UsualHint, givenHint(entry));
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
