#pragma once
// Whole lei read from the amount fields (DECIMAL(6,0) and DECIMAL(10,0) hold no fraction;
// a fraction written by another program is dropped toward zero).

#include "base/decimal.h"

#include <cstdint>

namespace kadrela::collections {

inline int64_t lei(base::Decimal amount) { return amount.scaled() / base::Decimal::kScale; }

} // namespace kadrela::collections
