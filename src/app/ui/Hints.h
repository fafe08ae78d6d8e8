#pragma once
// Hints of entries that may be disabled.
//
// Habit: a button or menu item disabled for a reason the person can understand (the grade
// that may use it, a state of the data) says why in its hint while it is disabled, and
// shows its usual hint again once enabled. Call setEnabledFor() instead of setEnabled()
// wherever such a reason exists; a menu shows the hints of its items (setToolTipsVisible).

#include <QString>

class QAction;
class QWidget;

namespace kadrela::app {

void setEnabledFor(QWidget *entry, bool enabled, const QString &whyDisabled);
void setEnabledFor(QAction *entry, bool enabled, const QString &whyDisabled);

// The reason for an entry only ADMIN may use.
inline QString onlyForAdmin() { return QStringLiteral("Doar utilizatorul cu rangul ADMIN poate folosi aceasta optiune."); }
// The reason for an entry that changes data while the administration is locked.
inline QString lockedByAdministration() { return QStringLiteral("Administrarea este blocata: nu se pot face modificari."); }
// The reason for an entry whose window this program does not hold.
inline QString notInThisProgram() { return QStringLiteral("Optiunea nu este disponibila in acest program."); }

} // namespace kadrela::app
