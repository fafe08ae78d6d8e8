/*
 * Binds menu captions of the main window, and two buttons of the collection window, to the
 * document actions. Most handlers open a modal dialog and, once it is accepted, run the work
 * through runOperation with a QtInteraction on the main window. The garnishment helper is shared
 * by two entries that differ only in caption and template file. One handler is added for each
 * entry that retouchEntries returns.
 */
#include "documents/ui/DocumentActions.h"

#include "app/ui/MainWindow.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "documents/confirmations.h"
#include "documents/patrimony_xml.h"
#include "documents/payment_notices.h"
#include "documents/template_retouch.h"
#include "collections/ui/CollectionWindow.h"
#include "documents/ui/CertificateWindow.h"
#include "documents/ui/ChooseRollWindow.h"
#include "documents/ui/ConfirmationsWindow.h"
#include "documents/ui/DocumentWidgets.h"
#include "documents/ui/NoticeSelectionWindow.h"
#include "documents/ui/PatrimonyXmlWindow.h"
#include "documents/ui/SummonsApprovalWindow.h"
#include "documents/ui/SummonsRegisterWindow.h"
#include "storage/startup.h"

namespace kadrela::documents::ui {

namespace {

// Asks for a taxpayer with ChooseRollWindow in Taxpayer mode, then prints the given RTF template
// for that taxpayer. Nothing is printed when the dialog is cancelled or is accepted without a
// taxpayer.
void garnishment(app::MainWindow *w, app::Session *s, const QString &caption, const std::string &templateFile)
{
    ChooseRollWindow dialog(s->dataFolder(), ChooseRollWindow::Mode::Taxpayer, caption, w);
    if (dialog.exec() != QDialog::Accepted || !dialog.taxpayer())
        return;
    app::QtInteraction ui(w);
    app::runOperation(ui, caption.toStdString(), [&] {
        printGarnishment(ui, s->dataFolder(), s->folders().application, s->settings, templateFile, *dialog.taxpayer());
    });
}

} // namespace

void connectDocumentActions(app::MainWindow &window, app::Session &session)
{
    // The handlers capture these raw pointers and dereference them each time they run, so the
    // window and the session must outlive every handler connected here.
    app::MainWindow *w = &window;
    app::Session *s = &session;

    window.setHandler(QStringLiteral("Instiintari de plata"), [w, s] {
        app::QtInteraction ui(w);
        app::runOperation(ui, "Instiintari de plata", [&] {
            // The localities are read, and the selection dialog is shown, inside the operation
            // together with the generation. A rejected dialog simply ends the operation without
            // generating anything.
            NoticeSelectionWindow dialog(noticeLocalities(s->dataFolder()), w);
            if (dialog.exec() != QDialog::Accepted)
                return;
            generatePaymentNotices(ui, s->dataFolder(), s->folders().application, s->settings, storage::FiscalYear,
                                   dialog.selection());
        });
    });
    window.setHandler(QStringLiteral("Confirmare de primire debite"), [w, s] {
        ConfirmationsWindow dialog(*s, w);
        dialog.exec();
    });
    window.setHandler(QStringLiteral("Centralizator Somatii- Titluri"), [w, s] {
        SummonsRegisterWindow dialog(*s, w);
        dialog.exec();
    });
    // The cashier's desk issues the summons and the certificate of the household it shows.
    collections::ui::setCollectionWindowAction(QStringLiteral("Emitere Somatie si Titlu"),
                                               [](collections::ui::CollectionWindow &desk) {
                                                   app::Session &owner = desk.session();
                                                   // The callback lets the issuing code make the desk
                                                   // recompute itself on the date it is given.
                                                   issueSummonsFromWindow(
                                                       &desk, owner.dataFolder(), owner.applicationFolder,
                                                       owner.settings, owner.user.name,
                                                       desk.desk().household().idgos,
                                                       [&desk](base::Date today) { desk.recomputeOn(today); });
                                               });
    collections::ui::setCollectionWindowAction(QStringLiteral("Certificat Fiscal PF"),
                                               [](collections::ui::CollectionWindow &desk) {
                                                   const auto &h = desk.desk().household();
                                                   // Both values come from the household currently
                                                   // shown on the desk, so the certificate follows
                                                   // whatever the cashier has open.
                                                   issueCertificateFromWindow(&desk, desk.session(), h.idgos, h.tip,
                                                                              qs(h.numep), qs(desk.locality()));
                                               });
    window.setHandler(QStringLiteral("Adresa de infiintare poprire"),
                      [w, s] { garnishment(w, s, QStringLiteral("Adresa infiintare poprire"), "AIP.rtf"); });
    window.setHandler(QStringLiteral("Aferent adresei de infiintare poprire"),
                      [w, s] { garnishment(w, s, QStringLiteral("Aferent adresa infiintare poprire"), "Aferent.rtf"); });
    window.setHandler(QStringLiteral("XML PatrimVen - ANAF"), [w, s] {
        app::QtInteraction ui(w);
        // When the fiscal-code check fails, the declarant dialog is never opened.
        if (!checkPatrimonyFiscalCode(ui, s->settings))
            return;
        PatrimonyXmlWindow dialog(*s, w);
        dialog.exec();
    });
    for (const RetouchEntry &entry : retouchEntries()) {
        // The file name is copied into a string owned by the lambda, so the handler does not rely
        // on the entry outliving the loop.
        const std::string file = entry.file;
        window.setHandler(qs(entry.caption), [w, s, file] {
            app::QtInteraction ui(w);
            app::runOperation(ui, "Modele listare - Retusare", [&] { openTemplateForRetouch(ui, s->dataFolder(), file); });
        });
    }
}

} // namespace kadrela::documents::ui
