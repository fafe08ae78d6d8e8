// Starting and finishing a free-form list: the working name, the fonts by index, the
// lists' margins, and the finished file handed over to be opened.

#include "reports/free_form_list.h"
#include "scripted_interaction.h"
#include "temp_dir.h"
#include "xlrd_check.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kadrela::reports;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// The same steps run for both font sets. Bord0.xls already exists before the list starts, yet the
// list is still expected to use that name. The read-back then finds only the new fonts and text,
// so the old file is overwritten.
TEST(FreeFormList, FontsByIndexMarginsAndOpening)
{
    struct Case {
        ListFonts fonts;
        const char *expected; // (height in twips, bold) of fonts 1, 2, 3
    };
    for (const Case &c : {Case{ListFonts::Lists, "[(180, 0), (180, 1), (240, 1)]"},
                          Case{ListFonts::Registers, "[(160, 0), (200, 0), (200, 1)]"}}) {
        TempDir dir;
        std::ofstream(dir / "Bord0.xls") << "an older list, not in use: replaced";
        auto list = startFreeFormList(dir.path(), "Bord", c.fonts);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->file(), dir / "Bord0.xls");
        // Font n's text is read back at row 0, column n - 1, so writeText takes its row and column
        // from 1. Font 3's text is expected at v(0, 2).
        for (int font = 1; font <= 3; ++font) {
            list->setFont(font);
            list->writeText(1, font, "ăîşţ " + std::to_string(font));
        }
        // Finishing must ask to open exactly one file, the list itself.
        ScriptedInteraction interaction;
        finishFreeFormList(*list, interaction);
        EXPECT_EQ(interaction.opened, (std::vector<std::filesystem::path>{dir / "Bord0.xls"}));
        // A pass is reported as an empty string, so the script's checks (font heights and bold,
        // Arial, margins, empty header and footer) must all hold.
        EXPECT_EQ(xlrdCheck(dir / "Bord0.xls", std::string(R"(
got = [(font(0, c).height, font(0, c).bold) for c in range(3)]
check(got == )") + c.expected + R"(, got)
check(all(font(0, c).name == 'Arial' for c in range(3)) and v(0, 2) == 'ăîşţ 3', 'Arial')
check(margins() == (0.6, 0.4, 0.3, 0.4) and header_footer() == (b'', b''), 'page setup')
)"),
                  "");
    }
}

} // namespace
