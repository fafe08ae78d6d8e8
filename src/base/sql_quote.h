#pragma once
// Values placed into SQL text. Every statement built from a value goes through quoteSql,
// so a value holding a double quote (a name such as SC "Ana" SRL) neither breaks the
// statement nor changes its meaning.

#include <string>
#include <string_view>

namespace kadrela::base {

// The value between double quotes, each double quote inside doubled: a"b -> "a""b".
std::string quoteSql(std::string_view value);

} // namespace kadrela::base
