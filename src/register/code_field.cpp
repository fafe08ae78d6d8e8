/*
 * Edits the field's text in place, keeping the caret inside the text and the selection within it;
 * every editing key removes a selection first, and a digit goes in only after its length and "-"
 * checks pass.
 */
#include "register/code_field.h"

#include <algorithm>

namespace kadrela::reg {

void CodeField::setText(std::string text)
{
    m_text = std::move(text);
    m_caret = m_text.size();
    m_selLength = 0;
}

void CodeField::select(size_t caret, size_t length)
{
    m_caret = std::min(caret, m_text.size());
    // The caret is clamped first, so this subtraction cannot wrap: with a text of 5, caret 3 and
    // length 10, 2 characters are selected.
    m_selLength = std::min(length, m_text.size() - m_caret);
}

bool CodeField::removeSelection()
{
    if (m_selLength == 0)
        return false;
    m_text.erase(m_caret, m_selLength);
    m_selLength = 0;
    return true;
}

bool CodeField::typeDigit(char digit)
{
    if (digit < '0' || digit > '9')
        return false;
    if (m_text == "0") {
        m_text.clear();
        m_caret = 0;
        m_selLength = 0;
    }
    const size_t after = m_caret + m_selLength;
    // The length counts the text minus the selection, which the digit replaces: 13 characters with
    // 2 selected still accept a digit.
    if (m_text.size() - m_selLength >= kMaxLength || (after < m_text.size() && m_text[after] == '-'))
        return false;
    removeSelection();
    m_text.insert(m_caret, 1, digit);
    ++m_caret;
    return true;
}

bool CodeField::backspace()
{
    if (removeSelection())
        return true;
    if (m_caret == 0)
        return false;
    m_text.erase(--m_caret, 1);
    return true;
}

bool CodeField::deleteForward()
{
    if (removeSelection())
        return true;
    if (m_caret >= m_text.size())
        return false;
    m_text.erase(m_caret, 1);
    return true;
}

} // namespace kadrela::reg
