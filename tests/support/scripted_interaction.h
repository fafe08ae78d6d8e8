#pragma once
// A scripted Interaction for tests: records every call in order and answers message
// dialogs and file choices from queues. An unexpected question (empty answer queue)
// answers ResultRenunt, as closing the window would, and is recorded like the others.

#include "storage/interaction.h"

#include <deque>
#include <string>
#include <vector>

namespace kadrela::testing {

class ScriptedInteraction : public storage::Interaction {
public:
    struct Message {
        std::string title;
        std::string text;
        int buttons = 0;
        int kind = 0;
    };

    std::vector<Message> messages;                 // every message dialog, in order
    std::vector<std::pair<std::string, std::string>> fieldProblems; // (field, text)
    std::vector<std::string> progressLog;          // "show", "describe:TEXT", "max:N", "pos:N", "step", "hide"
    std::vector<std::filesystem::path> opened;     // files opened with their associated program

    std::deque<int> answers;                       // results for message dialogs that have buttons
    std::deque<std::optional<std::filesystem::path>> fileChoices; // answers for the three choosers

    int message(const std::string &title, const std::string &text, int buttons, int kind) override
    {
        messages.push_back({title, text, buttons, kind});
        if (buttons == 0)
            return storage::ResultRenunt;
        if (answers.empty())
            return buttons == storage::ButtonOk ? storage::ResultOk : storage::ResultRenunt;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void fieldProblem(const std::string &field, const std::string &text) override { fieldProblems.emplace_back(field, text); }
    void progressShow() override { progressLog.push_back("show"); }
    void progressDescribe(const std::string &text) override { progressLog.push_back("describe:" + text); }
    void progressSetMaximum(int maximum) override { progressLog.push_back("max:" + std::to_string(maximum)); }
    void progressSetPosition(int position) override { progressLog.push_back("pos:" + std::to_string(position)); }
    void progressStep() override { progressLog.push_back("step"); }
    void progressHide() override { progressLog.push_back("hide"); }
    std::optional<std::filesystem::path> chooseOpenFile(const std::string &, const std::string &) override { return nextChoice(); }
    std::optional<std::filesystem::path> chooseSaveFile(const std::string &, const std::string &, const std::filesystem::path &) override { return nextChoice(); }
    std::optional<std::filesystem::path> chooseFolder(const std::string &, const std::filesystem::path &) override { return nextChoice(); }
    void openWithAssociatedProgram(const std::filesystem::path &file) override { opened.push_back(file); }

    // The texts of the recorded messages, for compact expectations.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto &m : messages)
            out.push_back(m.text);
        return out;
    }

private:
    std::optional<std::filesystem::path> nextChoice()
    {
        if (fileChoices.empty())
            return std::nullopt;
        auto c = fileChoices.front();
        fileChoices.pop_front();
        return c;
    }
};

} // namespace kadrela::testing
