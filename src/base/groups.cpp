/*
 * Maps a claim group's name to its place among the first four tax groups, or to 5.
 */
#include "base/groups.h"

#include "base/text.h"

namespace kadrela::base {

int groupIndex(std::string_view group)
{
    const std::string name = trimRight(group);
    for (size_t i = 0; i < 4; ++i)
        if (equalsIgnoreCase(name, kTaxGroups[i]))
            return static_cast<int>(i) + 1;
    return 5;
}

} // namespace kadrela::base
