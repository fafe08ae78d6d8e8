#pragma once
// How headless operations talk to the person at the workstation. Domain code never shows
// a window itself: it calls this interface. The windows implement it with real widgets
// (src/app/ui), the command line with the console, and the tests with a scripted fake
// that records every call and answers from a queue (tests/support/scripted_interaction.h).

#include <filesystem>
#include <optional>
#include <string>

namespace kadrela::storage {

// The message dialog's kinds: 0 "Atentie !", 1 (and any other) "Eroare", 2 "Informatie",
// 3 "Confirmare".
enum MessageKind : int {
    KindWarning = 0,
    KindError = 1,
    KindInformation = 2,
    KindConfirmation = 3,
};

// Button bits, shown in the order DA, NU, RENUNT, OK. The first button shown is the default
// (Enter), except with DefaultNu.
//
// Habit: a question whose DA destroys or replaces data (delete a user, a code, a locality, a
// household; restore over the current data; replace an archive) adds DefaultNu, or calls
// confirmDestructive(), so that Enter answers NU. A harmless question ("save changes?")
// keeps DA the default.
enum MessageButtons : int {
    ButtonDa = 1,
    ButtonNu = 2,
    ButtonOk = 4,
    ButtonRenunt = 8,
    DefaultNu = 16, // no button: makes NU the default button
    ButtonsDaNu = ButtonDa | ButtonNu,
    ButtonsDaNuRenunt = ButtonDa | ButtonNu | ButtonRenunt,
};

// What the message dialog returns; closing it (Esc, close box) or showing no button gives
// ResultRenunt.
enum MessageResult : int {
    ResultOk = 1,
    ResultRenunt = 2,
    ResultDa = 6,
    ResultNu = 7,
};

class Interaction {
public:
    virtual ~Interaction() = default;

    // The message dialog: title shown as a heading, text split into centred lines at "\r"
    // (characters 1 and 2 start and end bold). `buttons` holds MessageButtons bits (DefaultNu
    // included). Returns a MessageResult; with no button bit nothing is shown and the result
    // is ResultRenunt.
    virtual int message(const std::string &title, const std::string &text, int buttons, int kind) = 0;

    // A validation problem of one field, shown as a balloon titled "Problema !" at the
    // field whose control name is given.
    virtual void fieldProblem(const std::string &field, const std::string &text) = 0;

    // The progress window: show, describe (position back to 0), maximum, position, step, hide.
    virtual void progressShow() = 0;
    virtual void progressDescribe(const std::string &text) = 0;
    virtual void progressSetMaximum(int maximum) = 0;
    virtual void progressSetPosition(int position) = 0;
    virtual void progressStep() = 0;
    virtual void progressHide() = 0;

    // File and folder choices; std::nullopt when the person gives up.
    virtual std::optional<std::filesystem::path> chooseOpenFile(const std::string &title, const std::string &filter) = 0;
    virtual std::optional<std::filesystem::path> chooseSaveFile(const std::string &title, const std::string &filter,
                                                                const std::filesystem::path &suggested) = 0;
    virtual std::optional<std::filesystem::path> chooseFolder(const std::string &title, const std::filesystem::path &start) = 0;

    // Opens a finished document or list with the program associated with its kind.
    virtual void openWithAssociatedProgram(const std::filesystem::path &file) = 0;

    // Shorthands for the calls the operations make most: an error, a notice, a yes/no question.
    void error(const std::string &title, const std::string &text) { message(title, text, ButtonOk, KindError); }
    void information(const std::string &title, const std::string &text) { message(title, text, ButtonOk, KindInformation); }
    bool confirm(const std::string &title, const std::string &text) { return message(title, text, ButtonsDaNu, KindConfirmation) == ResultDa; }
    // DA/NU with NU the default: for questions whose DA destroys something.
    bool confirmDestructive(const std::string &title, const std::string &text, int kind = KindConfirmation)
    {
        return message(title, text, ButtonsDaNu | DefaultNu, kind) == ResultDa;
    }
};

} // namespace kadrela::storage
