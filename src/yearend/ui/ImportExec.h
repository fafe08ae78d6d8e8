#pragma once
// The new year's import at work: a line telling the step (Descr, "Initializare..." at first)
// and a bar (Bar). The import starts by itself once the window is on screen (a one-shot
// timer), runs on a worker thread while the window repaints, and the window closes when it
// ends; the report or the failure is kept for the caller. The window is the import's
// interaction: progress on its own bar, messages through the program's message dialog.

#ifndef Q_MOC_RUN
#include "storage/interaction.h"
#include "yearend/new_year.h"
#endif

#include <QDialog>

#include <filesystem>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;

namespace kadrela::yearend::ui {

class ImportExec : public QDialog, public storage::Interaction {
    Q_OBJECT
public:
    ImportExec(std::filesystem::path oldDataFolder, std::filesystem::path applicationFolder, NewYearOptions options,
               QWidget *parent = nullptr);
    ~ImportExec() override;

    // After exec(): the report of a finished import, or the failure's text.
    const std::optional<NewYearReport> &report() const { return m_report; }
    const std::string &failure() const { return m_failure; }

    QLabel *descriptionLabel() const { return m_description; }
    QProgressBar *bar() const { return m_bar; }

    // storage::Interaction
    int message(const std::string &title, const std::string &text, int buttons, int kind) override;
    void fieldProblem(const std::string &field, const std::string &text) override;
    void progressShow() override {}
    void progressDescribe(const std::string &text) override;
    void progressSetMaximum(int maximum) override;
    void progressSetPosition(int position) override;
    void progressStep() override;
    void progressHide() override {}
    std::optional<std::filesystem::path> chooseOpenFile(const std::string &, const std::string &) override { return {}; }
    std::optional<std::filesystem::path> chooseSaveFile(const std::string &, const std::string &,
                                                        const std::filesystem::path &) override
    {
        return {};
    }
    std::optional<std::filesystem::path> chooseFolder(const std::string &, const std::filesystem::path &) override
    {
        return {};
    }
    void openWithAssociatedProgram(const std::filesystem::path &) override {}

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc: not while the import runs

private:
    void run();

    std::filesystem::path m_old, m_application;
    NewYearOptions m_options;
    QLabel *m_description = nullptr;
    QProgressBar *m_bar = nullptr;
    bool m_started = false;
    bool m_running = false;
    std::optional<NewYearReport> m_report;
    std::string m_failure;
};

} // namespace kadrela::yearend::ui
