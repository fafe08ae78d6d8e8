#pragma once
// The engine's one exception type. Its message is meant for the clerk: it names the table,
// field or token at fault ("Table does not exist: C:\\Date\\Gospodar.dbf").

#include <stdexcept>
#include <string>

namespace kadrela::engine {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kadrela::engine
