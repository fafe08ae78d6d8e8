/*
 * Checks how applicationFolder picks the program's folder: a --home option wins over the
 * environment value, which wins over the program folder passed in. A relative --home is resolved
 * against the current directory.
 */
#include "base/home.h"

#include <gtest/gtest.h>

#include <stdexcept>

using kadrela::base::applicationFolder;

namespace {

TEST(ApplicationFolderTest, OptionThenEnvironmentThenProgramFolder)
{
    struct Case {
        std::vector<std::string> arguments;
        const char *environment;
        const char *expected;
    };
    // A null or empty environment value falls back to the program folder. Both "--home x" and
    // "--home=x" are accepted, other options are skipped, and the last --home wins.
    const Case cases[] = {
        {{}, nullptr, "/opt/kadrela"},
        {{}, "", "/opt/kadrela"},
        {{}, "/srv/env", "/srv/env"},
        {{"--home", "/srv/opt"}, "/srv/env", "/srv/opt"},
        {{"-platform", "offscreen", "--home=/srv/eq/"}, nullptr, "/srv/eq/"},
        {{"--home", "/a", "--home", "/b"}, nullptr, "/b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(applicationFolder(c.arguments, c.environment, "/opt/kadrela"), std::filesystem::path(c.expected))
            << (c.arguments.empty() ? "" : c.arguments.back());
    EXPECT_EQ(applicationFolder({"--home", "rel/dir"}, nullptr, "/x"), std::filesystem::current_path() / "rel/dir");
    // --home with no value after it, or with an empty value after "=", throws invalid_argument
    // instead of falling back.
    EXPECT_THROW(applicationFolder({"--home"}, nullptr, "/x"), std::invalid_argument);
    EXPECT_THROW(applicationFolder({"--home="}, nullptr, "/x"), std::invalid_argument);
}

} // namespace
