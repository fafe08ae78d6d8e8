// The code field's own key handling.

#include "register/code_field.h"

#include <gtest/gtest.h>

namespace kadrela::reg {
namespace {

struct Edit {
    std::string text;
    size_t caret, selection;
    std::string keys; // digits, 'B' Backspace, 'D' Delete, anything else ignored
    std::string result;
    size_t caretAfter;
};

TEST(CodeField, KeysEditAtTheCaret)
{
    const Edit cases[] = {
        {"", 0, 0, "1800", "1800", 4},
        {"0", 1, 0, "5", "5", 1},                       // a lone 0 gives way
        {"180", 1, 0, "2", "1280", 2},                  // inserted at the caret
        {"1234", 1, 2, "9", "194", 2},                  // replaces the selection
        {"1234567890123", 13, 0, "4", "1234567890123", 13}, // full
        {"1234567890123", 0, 13, "7", "7", 1},          // a selection makes room
        {"12-34", 2, 0, "9", "12-34", 2},               // "-" just after the caret
        {"12-34", 3, 0, "9", "12-934", 4},
        {"1234", 2, 0, "B", "134", 1},
        {"1234", 2, 0, "D", "124", 2},
        {"1234", 0, 0, "B", "1234", 0},
        {"1234", 4, 0, "D", "1234", 4},
        {"1234", 1, 2, "B", "14", 1},
        {"1234", 1, 2, "D", "14", 1},
        {"12", 2, 0, "a-. 3", "123", 3},                // other keys are ignored
    };
    for (const auto &c : cases) {
        CodeField field;
        field.setText(c.text);
        field.select(c.caret, c.selection);
        for (char k : c.keys) {
            if (k == 'B')
                field.backspace();
            else if (k == 'D')
                field.deleteForward();
            else
                field.typeDigit(k);
        }
        EXPECT_EQ(field.text(), c.result) << c.text << " keys " << c.keys;
        EXPECT_EQ(field.caret(), c.caretAfter) << c.text << " keys " << c.keys;
    }
}

} // namespace
} // namespace kadrela::reg
