#include "engine/storage/compact_cells.h"

#include <bit>
#include <cmath>

namespace kadrela::engine {

namespace {

// The top 16 bits of a cell that is not a number. Doubles with these bits are negative
// NaNs, which are never kept as numbers (a NaN goes to the pool).
constexpr uint64_t kTagDate = 0xFFFAULL << 48;
constexpr uint64_t kTagBoolean = 0xFFFBULL << 48;
constexpr uint64_t kNull = 0xFFFCULL << 48;
constexpr uint64_t kTagPool = 0xFFFDULL << 48;
constexpr uint64_t kTagMask = 0xFFFFULL << 48;
constexpr uint64_t kFirstTag = kTagDate;

constexpr size_t kSlotsPerBlock = 4096;

} // namespace

CompactCells::CompactCells(size_t fieldCount) : m_fieldCount(fieldCount)
{
    m_pool.push_back(Value::text(std::string()));
}

void CompactCells::setFieldCount(size_t fieldCount)
{
    m_fieldCount = fieldCount;
}

uint32_t CompactCells::addSlot()
{
    if (m_slots % kSlotsPerBlock == 0) {
        m_blocks.emplace_back();
        // The first block grows as a small table needs; the next ones are made whole.
        if (m_blocks.size() > 1)
            m_blocks.back().reserve(kSlotsPerBlock * m_fieldCount);
    }
    std::vector<uint64_t> &block = m_blocks.back();
    block.resize(block.size() + m_fieldCount, kNull);
    return static_cast<uint32_t>(m_slots++);
}

void CompactCells::clearSlot(uint32_t slot)
{
    for (size_t f = 0; f < m_fieldCount; ++f)
        at(slot, f) = kNull;
}

uint64_t &CompactCells::at(uint32_t slot, size_t field)
{
    return m_blocks[slot / kSlotsPerBlock][(slot % kSlotsPerBlock) * m_fieldCount + field];
}

uint64_t CompactCells::at(uint32_t slot, size_t field) const
{
    return m_blocks[slot / kSlotsPerBlock][(slot % kSlotsPerBlock) * m_fieldCount + field];
}

Value CompactCells::get(uint32_t slot, size_t field) const
{
    Value held;
    const Value &v = get(slot, field, held);
    return &v == &held ? held : v;
}

const Value &CompactCells::get(uint32_t slot, size_t field, Value &held) const
{
    const uint64_t c = at(slot, field);
    if (c < kFirstTag) {
        held = Value::number(std::bit_cast<double>(c));
        return held;
    }
    switch (c & kTagMask) {
    case kTagPool:
        return m_pool[static_cast<uint32_t>(c)];
    case kTagDate:
        held = Value::date(base::Date::fromDayNumber(static_cast<int32_t>(static_cast<uint32_t>(c))));
        return held;
    case kTagBoolean:
        held = Value::boolean((c & 1) != 0);
        return held;
    default:
        held = Value();
        return held;
    }
}

void CompactCells::set(uint32_t slot, size_t field, const Value &v)
{
    at(slot, field) = encode(v);
}

void CompactCells::setText(uint32_t slot, size_t field, uint32_t place)
{
    at(slot, field) = kTagPool | place;
}

uint32_t CompactCells::internText(std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    if (auto it = m_textPlace.find(utf8); it != m_textPlace.end())
        return it->second;
    const auto place = static_cast<uint32_t>(m_pool.size());
    m_pool.push_back(Value::text(std::string(utf8)));
    m_textPlace.emplace(m_pool.back().textView(), place);
    return place;
}

uint64_t CompactCells::encode(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Null:
        return kNull;
    case Value::Type::Number: {
        const double d = v.asNumber();
        if (!std::isnan(d))
            return std::bit_cast<uint64_t>(d);
        m_pool.push_back(v);
        return kTagPool | (m_pool.size() - 1);
    }
    case Value::Type::Date:
        return kTagDate | static_cast<uint32_t>(v.asDate().dayNumber());
    case Value::Type::Boolean:
        return kTagBoolean | (v.asBoolean() ? 1U : 0U);
    case Value::Type::Text: {
        const std::string_view t = v.textView();
        if (t.empty())
            return kTagPool;
        if (auto it = m_textPlace.find(t); it != m_textPlace.end())
            return kTagPool | it->second;
        // The value's own characters join the pool (they are never changed).
        const auto place = static_cast<uint32_t>(m_pool.size());
        m_pool.push_back(v);
        m_textPlace.emplace(m_pool.back().textView(), place);
        return kTagPool | place;
    }
    }
    return kNull;
}

} // namespace kadrela::engine
