#pragma once
// The editing rules of the personal/company code field: a read-only text of at most 13
// characters whose keys the field handles itself. Digits go in at the caret (replacing a
// selection), Backspace and Delete remove, everything else is ignored. The widget keeps
// one of these and shows its text, caret and selection.

#include <string>

namespace kadrela::reg {

class CodeField {
public:
    static constexpr size_t kMaxLength = 13;

    const std::string &text() const { return m_text; }
    size_t caret() const { return m_caret; }
    size_t selectionLength() const { return m_selLength; }

    // Replaces the text (as loading the dialog does) with the caret at its end.
    void setText(std::string text);
    // Moves the caret, selecting `length` characters from it (navigation keys, the mouse).
    void select(size_t caret, size_t length = 0);

    // A digit key of either keyboard part. A field holding only "0" is emptied first;
    // nothing goes in when the field would grow past 13 characters or the character just
    // after the caret (or the selection) is "-". Returns whether the text changed.
    bool typeDigit(char digit);
    bool backspace();      // the selection, else the character before the caret
    bool deleteForward();  // the selection, else the character after the caret

private:
    bool removeSelection();

    std::string m_text;
    size_t m_caret = 0;
    size_t m_selLength = 0;
};

} // namespace kadrela::reg
