#pragma once
// The interaction interface of the headless operations, answered with the program's real
// windows: the message dialog, the field balloon, the progress window and the file dialogs
// (Qt's own, with Romanian labels; see Translations.h).

#include "storage/interaction.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace kadrela::app {

class QtInteraction : public storage::Interaction {
public:
    // The owner is the window the operation runs from: messages are centred on it, field
    // problems are looked up among its children, and the progress window disables it.
    explicit QtInteraction(QWidget *owner);

    int message(const std::string &title, const std::string &text, int buttons, int kind) override;
    void fieldProblem(const std::string &field, const std::string &text) override;
    void progressShow() override;
    void progressDescribe(const std::string &text) override;
    void progressSetMaximum(int maximum) override;
    void progressSetPosition(int position) override;
    void progressStep() override;
    void progressHide() override;
    std::optional<std::filesystem::path> chooseOpenFile(const std::string &title, const std::string &filter) override;
    std::optional<std::filesystem::path> chooseSaveFile(const std::string &title, const std::string &filter,
                                                        const std::filesystem::path &suggested) override;
    std::optional<std::filesystem::path> chooseFolder(const std::string &title, const std::filesystem::path &start) override;
    // Hands the file to its associated program; when none can open it, says so with the
    // file's full path and offers to open the folder that holds it.
    void openWithAssociatedProgram(const std::filesystem::path &file) override;

    // How a file or folder reaches the program associated with it: QDesktopServices by
    // default; tests stand in for a machine where nothing can open it. Returns whether the
    // program could be started. An empty function restores the default.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);

    QWidget *owner() const { return m_owner; }

    // "Arhiva taxe si impozite 2012|*.kdr" (description|pattern pairs) as a Qt file filter.
    static QString qtFilter(const std::string &filter);
    static QString toQt(const std::string &utf8) { return QString::fromStdString(utf8); }
    static std::filesystem::path toPath(const QString &path);

private:
    QPointer<QWidget> m_owner;
};

} // namespace kadrela::app
