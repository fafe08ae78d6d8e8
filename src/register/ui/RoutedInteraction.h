#pragma once
// The register window's interaction with the person: the program's message dialog, field
// balloon and progress window, owned by the window, except while one of its dialogs is open:
// then the dialog owns them, so a field problem points at the dialog's field and not at the
// window's field of the same name.

#include "app/ui/QtInteraction.h"

#include <memory>

namespace kadrela::reg::ui {

class RoutedInteraction : public storage::Interaction {
public:
    explicit RoutedInteraction(QWidget *owner) : m_inner(std::make_unique<app::QtInteraction>(owner)) {}

    // The owner for the life of the returned object (a dialog while it is shown).
    class Scope {
    public:
        Scope(RoutedInteraction &r, QWidget *owner) : m_r(r), m_previous(std::move(r.m_inner))
        {
            r.m_inner = std::make_unique<app::QtInteraction>(owner);
        }
        ~Scope() { m_r.m_inner = std::move(m_previous); }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        RoutedInteraction &m_r;
        std::unique_ptr<app::QtInteraction> m_previous;
    };

    int message(const std::string &title, const std::string &text, int buttons, int kind) override
    {
        return m_inner->message(title, text, buttons, kind);
    }
    void fieldProblem(const std::string &field, const std::string &text) override { m_inner->fieldProblem(field, text); }
    void progressShow() override { m_inner->progressShow(); }
    void progressDescribe(const std::string &text) override { m_inner->progressDescribe(text); }
    void progressSetMaximum(int maximum) override { m_inner->progressSetMaximum(maximum); }
    void progressSetPosition(int position) override { m_inner->progressSetPosition(position); }
    void progressStep() override { m_inner->progressStep(); }
    void progressHide() override { m_inner->progressHide(); }
    std::optional<std::filesystem::path> chooseOpenFile(const std::string &title, const std::string &filter) override
    {
        return m_inner->chooseOpenFile(title, filter);
    }
    std::optional<std::filesystem::path> chooseSaveFile(const std::string &title, const std::string &filter,
                                                        const std::filesystem::path &suggested) override
    {
        return m_inner->chooseSaveFile(title, filter, suggested);
    }
    std::optional<std::filesystem::path> chooseFolder(const std::string &title, const std::filesystem::path &start) override
    {
        return m_inner->chooseFolder(title, start);
    }
    void openWithAssociatedProgram(const std::filesystem::path &file) override { m_inner->openWithAssociatedProgram(file); }

private:
    std::unique_ptr<app::QtInteraction> m_inner;
};

} // namespace kadrela::reg::ui
