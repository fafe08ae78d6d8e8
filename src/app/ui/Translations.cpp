/*
 * Loads the translation carried in the program as bytes and installs it. A static pointer
 * remembers success, so later calls return true at once. A failed load deletes the translator and
 * leaves the pointer null, so a later call tries again.
 */
#include "app/ui/Translations.h"

#include <QCoreApplication>
#include <QTranslator>

extern const unsigned char kadrelaQtRo[];
extern const unsigned int kadrelaQtRoSize;

namespace kadrela::app {

bool installTranslations(QCoreApplication &application)
{
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(&application);
    if (!translator->load(kadrelaQtRo, int(kadrelaQtRoSize))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace kadrela::app
