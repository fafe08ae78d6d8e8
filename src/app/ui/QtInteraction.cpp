/*
 * Answers storage::Interaction for the headless operations with the program's own windows.
 * Messages go to MessageDialog, field problems to a balloon on the named widget, progress calls to
 * the shared ProgressWindow, and file choices to a non-native QFileDialog with Romanian labels.
 * Text crosses as UTF-8 std::string and paths as UTF-16, so non-ASCII names survive both ways. A
 * document is opened through a replaceable URL opener; when that fails, the folder is offered and
 * then an error message follows.
 */
#include "app/ui/QtInteraction.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/MessageDialog.h"
#include "app/ui/ProgressWindow.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace kadrela::app {

QtInteraction::QtInteraction(QWidget *owner)
    : m_owner(owner)
{
}

std::filesystem::path QtInteraction::toPath(const QString &path)
{
    // Going through UTF-16 keeps non-ASCII characters in the path, whatever the platform's narrow
    // encoding.
    return std::filesystem::path(path.toStdU16String());
}

QString QtInteraction::qtFilter(const std::string &filter)
{
    // The filter alternates description and pattern, split on '|'. For example,
    // "Arhive|*.kdr;*.bak" becomes "Arhive (*.kdr *.bak)", and several pairs are joined with ";;".
    // A last description without a pattern is dropped.
    const QStringList parts = toQt(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    // A filter containing no '|' is passed through whole as Qt filter text.
    if (out.isEmpty() && !filter.empty())
        out << toQt(filter);
    return out.join(QStringLiteral(";;"));
}

int QtInteraction::message(const std::string &title, const std::string &text, int buttons, int kind)
{
    return MessageDialog::Mesaj(m_owner, toQt(title), toQt(text), buttons, kind);
}

void QtInteraction::fieldProblem(const std::string &field, const std::string &text)
{
    // The field is looked up by object name, first the owner itself, then its children. A visible
    // match replaces a hidden one. With no match the balloon points at the owner, and with no
    // owner it gets null.
    QWidget *target = nullptr;
    if (m_owner) {
        const QString name = toQt(field);
        if (m_owner->objectName() == name)
            target = m_owner;
        const auto candidates = m_owner->findChildren<QWidget *>(name);
        for (QWidget *candidate : candidates) {
            if (!target || (candidate->isVisible() && !target->isVisible()))
                target = candidate;
        }
        if (!target)
            target = m_owner;
    }
    FieldBalloon::ShowFieldProblem(toQt(text), target);
}

void QtInteraction::progressShow()
{
    // Every progress call forwards to the single program-wide window, so two interactions in use
    // at once would drive the same bar.
    ProgressWindow::instance().Arata(m_owner);
}

void QtInteraction::progressDescribe(const std::string &text)
{
    ProgressWindow::instance().describe(toQt(text));
}

void QtInteraction::progressSetMaximum(int maximum)
{
    ProgressWindow::instance().setMaximum(maximum);
}

void QtInteraction::progressSetPosition(int position)
{
    ProgressWindow::instance().setPosition(position);
}

void QtInteraction::progressStep()
{
    ProgressWindow::instance().step();
}

void QtInteraction::progressHide()
{
    ProgressWindow::instance().Distruge(m_owner);
}

namespace {

// The program's own file dialog (not the desktop's), in Romanian whatever Qt's translations.
std::optional<std::filesystem::path> runFileDialog(QWidget *owner, const QString &title, QFileDialog::AcceptMode acceptMode,
                                                   QFileDialog::FileMode mode, const QString &start, const QString &filter)
{
    QFileDialog dialog(owner, title, start, filter);
    // Qt's own dialog is used rather than the desktop's, so that the label texts set below appear.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(acceptMode);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The caller asks before replacing an existing file, so the dialog does not ask again.
    if (acceptMode == QFileDialog::AcceptSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Cauta in:"));
    dialog.setLabelText(QFileDialog::FileName, mode == QFileDialog::Directory ? QStringLiteral("Folder:") : QStringLiteral("Nume fisier:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Fisiere de tipul:"));
    dialog.setLabelText(QFileDialog::Accept, acceptMode == QFileDialog::AcceptSave ? QStringLiteral("Salveaza")
                                             : mode == QFileDialog::Directory     ? QStringLiteral("Alege")
                                                                                  : QStringLiteral("Deschide"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Renunta"));
    // A cancelled dialog, no selection and an empty first selection all give nullopt, which means
    // nothing was chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty())
        return std::nullopt;
    return QtInteraction::toPath(chosen);
}

} // namespace

std::optional<std::filesystem::path> QtInteraction::chooseOpenFile(const std::string &title, const std::string &filter)
{
    // Any name is accepted: the operation checks that the file exists and says so in its own
    // words ("Salvarea ... nu exista !").
    return runFileDialog(m_owner, toQt(title), QFileDialog::AcceptOpen, QFileDialog::AnyFile, QString(), qtFilter(filter));
}

std::optional<std::filesystem::path> QtInteraction::chooseSaveFile(const std::string &title, const std::string &filter,
                                                                   const std::filesystem::path &suggested)
{
    // The suggested path seeds both the starting folder and the file name shown.
    return runFileDialog(m_owner, toQt(title), QFileDialog::AcceptSave, QFileDialog::AnyFile,
                         QString::fromStdU16String(suggested.u16string()), qtFilter(filter));
}

std::optional<std::filesystem::path> QtInteraction::chooseFolder(const std::string &title, const std::filesystem::path &start)
{
    return runFileDialog(m_owner, toQt(title), QFileDialog::AcceptOpen, QFileDialog::Directory,
                         QString::fromStdU16String(start.u16string()), QString());
}

namespace {

// The function-local static exists before first use. It is empty by default, and then openUrl goes
// to QDesktopServices.
QtInteraction::UrlOpener &urlOpener()
{
    static QtInteraction::UrlOpener opener;
    return opener;
}

bool openUrl(const QUrl &url)
{
    return urlOpener() ? urlOpener()(url) : QDesktopServices::openUrl(url);
}

} // namespace

void QtInteraction::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

void QtInteraction::openWithAssociatedProgram(const std::filesystem::path &file)
{
    // Made absolute so that the message and the folder to open both show a full path, even when
    // the caller passed a relative one.
    const std::filesystem::path full = std::filesystem::absolute(file);
    if (openUrl(QUrl::fromLocalFile(QString::fromStdU16String(full.u16string()))))
        return;
    // The document is written; the clerk must learn where, to open or print it by hand.
    const int answer = message("Deschidere document",
                               "Documentul nu a putut fi deschis cu programul asociat fisierelor de acest tip.\r"
                               "Il gasiti in fisierul " + full.string() + "\rDoriti sa deschideti folderul lui?",
                               storage::ButtonsDaNu, storage::KindWarning);
    // The folder is opened only on a Da answer. If that fails too, a second message names the
    // folder.
    if (answer == storage::ResultDa
        && !openUrl(QUrl::fromLocalFile(QString::fromStdU16String(full.parent_path().u16string()))))
        message("Deschidere document", "Nici folderul " + full.parent_path().string() + " nu a putut fi deschis.",
                storage::ButtonOk, storage::KindError);
}

} // namespace kadrela::app
