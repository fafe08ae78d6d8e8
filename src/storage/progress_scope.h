#pragma once
// The progress window for the length of a scope: shown (and described, when a text is given)
// when the scope opens, hidden on every way out of it, an exception's included.

#include "storage/interaction.h"

#include <string>

namespace kadrela::storage {

class ProgressScope {
public:
    explicit ProgressScope(Interaction &ui, const std::string &text = {}) : ProgressScope(&ui, text) {}
    // Without an interaction (nullptr) nothing is shown.
    explicit ProgressScope(Interaction *ui, const std::string &text = {}) : m_ui(ui)
    {
        if (!m_ui)
            return;
        m_ui->progressShow();
        if (!text.empty())
            m_ui->progressDescribe(text);
    }
    ~ProgressScope()
    {
        if (m_ui)
            m_ui->progressHide();
    }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    Interaction *m_ui;
};

} // namespace kadrela::storage
