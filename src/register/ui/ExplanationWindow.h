#pragma once
// "Calcul detaliat": the explanation of one household's assessment, to read at the desk,
// print or save as PDF. It shows what the headless explanation holds; nothing is computed here.

// moc cannot read <compare>, which the domain headers include; it needs none of their types.
#ifndef Q_MOC_RUN
#include "register/assessment_explanation.h"
#include "storage/data_folder.h"
#endif

#include <QDialog>

class QTextBrowser;

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::reg::ui {

class ExplanationWindow : public QDialog {
    Q_OBJECT
public:
    ExplanationWindow(AssessmentExplanation explanation, storage::Interaction &ui, QWidget *parent = nullptr);

    // The explanation as the window shows and prints it.
    static QString html(const AssessmentExplanation &explanation);
    QTextBrowser *view() const { return m_view; }

    // Writes the explanation as a PDF file.
    void savePdf(const QString &file) const;
    // The program's folders, where a chosen PDF is never written.
    void setProgramFolders(const storage::Folders &folders) { m_folders = folders; }

private:
    void print();
    void askPdf();

    AssessmentExplanation m_explanation;
    storage::Interaction &m_ui;
    storage::Folders m_folders;
    QTextBrowser *m_view = nullptr;
};

} // namespace kadrela::reg::ui
