#pragma once
// Connects the documents' menu entries of the main window: payment notices, the register of
// summonses, debit confirmations, garnishment address and annex, the patrimony XML, and the
// retouching of the document templates; and the collection window's buttons that issue a
// summons and a fiscal certificate.

namespace kadrela::app {
class MainWindow;
struct Session;
} // namespace kadrela::app

namespace kadrela::documents::ui {

void connectDocumentActions(app::MainWindow &window, app::Session &session);

} // namespace kadrela::documents::ui
