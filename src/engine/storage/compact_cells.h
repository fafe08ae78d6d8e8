#pragma once
// Private to the table store: the cells of a table's cached contents, eight bytes each.
// A number is kept as its double; a date, a logical and NULL in bit patterns no stored
// double uses (negative NaNs); a text as its place in the table's pool of distinct texts,
// so a text that repeats (a locality, a claim group) costs its characters once. Rows
// live in slots of fieldCount cells, held in blocks of a fixed number of slots: growing a
// large table never copies it whole.

#include "engine/value.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kadrela::engine {

class CompactCells {
public:
    explicit CompactCells(size_t fieldCount = 0);

    // Only while there are no slots.
    void setFieldCount(size_t fieldCount);
    size_t fieldCount() const { return m_fieldCount; }
    size_t slots() const { return m_slots; }
    // A new slot of NULL cells; its number.
    uint32_t addSlot();
    // Every cell of the slot NULL again (a removed row's).
    void clearSlot(uint32_t slot);

    // The cell's value (a text shares its characters with the pool).
    Value get(uint32_t slot, size_t field) const
    {
        const uint64_t c = at(slot, field);
        if (c < kFirstTag)
            return Value::number(std::bit_cast<double>(c));
        if ((c & kTagMask) == kTagPool)
            return m_pool[static_cast<uint32_t>(c)];
        return special(c);
    }
    // The same without a copy: a text from the pool, valid while these cells live;
    // any other value made in held.
    const Value &get(uint32_t slot, size_t field, Value &held) const;
    void set(uint32_t slot, size_t field, const Value &v);
    // Every cell of the slot, from fieldCount values in field order.
    void setRow(uint32_t slot, const Value *values);

    // The pool's place of a text, added when new ("" is always place 0).
    uint32_t internText(std::string_view utf8);
    // Sets a text cell to a place internText gave.
    void setText(uint32_t slot, size_t field, uint32_t place);

private:
    // The top 16 bits of a cell that is not a number. Doubles with these bits are negative
    // NaNs, which are never kept as numbers (a NaN goes to the pool).
    static constexpr uint64_t kTagDate = 0xFFFAULL << 48;
    static constexpr uint64_t kTagBoolean = 0xFFFBULL << 48;
    static constexpr uint64_t kNull = 0xFFFCULL << 48;
    static constexpr uint64_t kTagPool = 0xFFFDULL << 48;
    static constexpr uint64_t kTagMask = 0xFFFFULL << 48;
    static constexpr uint64_t kFirstTag = kTagDate;
    static constexpr size_t kSlotsPerBlock = 4096;

    uint64_t encode(const Value &v, size_t field);
    // A date, a logical or NULL.
    static Value special(uint64_t cell);
    uint64_t &at(uint32_t slot, size_t field)
    {
        return m_blocks[slot / kSlotsPerBlock][(slot % kSlotsPerBlock) * m_fieldCount + field];
    }
    uint64_t at(uint32_t slot, size_t field) const
    {
        return m_blocks[slot / kSlotsPerBlock][(slot % kSlotsPerBlock) * m_fieldCount + field];
    }

    size_t m_fieldCount = 0;
    size_t m_slots = 0;
    std::vector<std::vector<uint64_t>> m_blocks;
    std::vector<Value> m_pool; // texts, and the rare NaN, that cells point to
    std::unordered_map<std::string_view, uint32_t> m_textPlace; // views into m_pool's texts
    // Per field, the place of the text last set: rows written together mostly repeat it
    // (a household's locality, roll, group), which spares looking it up.
    std::vector<uint32_t> m_lastText;
};

} // namespace kadrela::engine
