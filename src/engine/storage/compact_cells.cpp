/*
 * Encodes each cell of a table's cached rows as one 64-bit word and decodes it back. Values go in
 * through encode (used by set and setRow), which puts texts and NaNs in m_pool. They come out
 * through get and special. internText with setText lets a caller store a text by its pool place.
 * The constructor puts the empty text at place 0, so an empty text cell is the pool tag alone.
 */
#include "engine/storage/compact_cells.h"

#include <bit>
#include <cmath>

namespace kadrela::engine {

CompactCells::CompactCells(size_t fieldCount) : m_fieldCount(fieldCount), m_lastText(fieldCount, 0)
{
    m_pool.push_back(Value::text(std::string()));
}

void CompactCells::setFieldCount(size_t fieldCount)
{
    m_fieldCount = fieldCount;
    m_lastText.assign(fieldCount, 0);
}

uint32_t CompactCells::addSlot()
{
    // When m_slots is a multiple of kSlotsPerBlock, for example slot 4096, a new block starts. The
    // slot's cells are then appended as m_fieldCount NULLs.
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

Value CompactCells::special(uint64_t c)
{
    switch (c & kTagMask) {
    case kTagDate:
        // The day number is in the low 32 bits. Casting through uint32_t to int32_t restores a
        // negative day that encode kept as its 32-bit two's complement.
        return Value::date(base::Date::fromDayNumber(static_cast<int32_t>(static_cast<uint32_t>(c))));
    case kTagBoolean:
        return Value::boolean((c & 1) != 0);
    default:
        return Value();
    }
}

// Returns a reference into m_pool for pooled cells (texts and NaNs), and otherwise the value built
// in held, so the caller must keep held alive while using the result.
const Value &CompactCells::get(uint32_t slot, size_t field, Value &held) const
{
    const uint64_t c = at(slot, field);
    if (c < kFirstTag) {
        held = Value::number(std::bit_cast<double>(c));
        return held;
    }
    if ((c & kTagMask) == kTagPool)
        return m_pool[static_cast<uint32_t>(c)];
    held = special(c);
    return held;
}

void CompactCells::set(uint32_t slot, size_t field, const Value &v)
{
    at(slot, field) = encode(v, field);
}

void CompactCells::setRow(uint32_t slot, const Value *values)
{
    if (m_fieldCount == 0)
        return;
    uint64_t *row = &at(slot, 0); // a new text goes to the pool, never moving the blocks
    for (size_t f = 0; f < m_fieldCount; ++f)
        row[f] = encode(values[f], f);
}

void CompactCells::setText(uint32_t slot, size_t field, uint32_t place)
{
    at(slot, field) = kTagPool | place;
}

uint32_t CompactCells::internText(std::string_view utf8)
{
    // The empty text is place 0 and is never put in m_textPlace, which holds only non-empty texts.
    if (utf8.empty())
        return 0;
    if (auto it = m_textPlace.find(utf8); it != m_textPlace.end())
        return it->second;
    const auto place = static_cast<uint32_t>(m_pool.size());
    m_pool.push_back(Value::text(std::string(utf8)));
    m_textPlace.emplace(m_pool.back().textView(), place);
    return place;
}

uint64_t CompactCells::encode(const Value &v, size_t field)
{
    switch (v.type()) {
    case Value::Type::Null:
        return kNull;
    case Value::Type::Number: {
        const double d = v.asNumber();
        if (!std::isnan(d))
            return std::bit_cast<uint64_t>(d);
        // Each NaN gets a new pool place, not shared with others.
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
        // m_lastText starts at 0, the empty text, which a non-empty t never matches, so a field's
        // first text falls through to the map lookup.
        uint32_t &last = m_lastText[field];
        if (m_pool[last].textView() == t)
            return kTagPool | last;
        if (auto it = m_textPlace.find(t); it != m_textPlace.end()) {
            last = it->second;
            return kTagPool | last;
        }
        // The value's own characters join the pool (they are never changed).
        last = static_cast<uint32_t>(m_pool.size());
        m_pool.push_back(v);
        m_textPlace.emplace(m_pool.back().textView(), last);
        return kTagPool | last;
    }
    }
    return kNull;
}

} // namespace kadrela::engine
