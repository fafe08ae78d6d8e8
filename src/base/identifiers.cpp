/*
 * Hands out numbers from counters kept as keys of a settings file. IdentifierAllocator makes each
 * change through IniFile::update, so the counter is read and its new value written under one lock,
 * and a change that throws writes nothing. IdentifierBlock reserves a run of numbers through the
 * allocator and deals them out from memory. When it needs a new block or is released, it returns
 * the unused tail with giveBack, which succeeds only if the counter has not moved since.
 */
#include "base/identifiers.h"

#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace kadrela::base {

namespace {

// A missing or blank value counts as 1. A leading '+' is accepted, so " +42 " gives 42. Trailing
// text, an empty value after the sign, or a value too large for int64 throws IniError naming the
// file's path.
int64_t counterValue(const IniFile &ini, std::string_view section, std::string_view key,
                     const std::optional<std::string> &stored)
{
    const std::string text = stored ? trim(*stored) : std::string();
    if (text.empty())
        return 1;
    std::string_view digits = text;
    if (digits.front() == '+')
        digits.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw IniError("The value of " + std::string(key) + " in section [" + std::string(section) + "] of " +
                       ini.path().string() + " is not a whole number: \"" + text + "\"");
    return value;
}

} // namespace

int64_t IdentifierAllocator::allocate(std::string_view section, std::string_view key)
{
    return allocate(section, key, 1);
}

int64_t IdentifierAllocator::allocate(std::string_view section, std::string_view key, int64_t count)
{
    if (count < 1)
        throw std::invalid_argument("Cannot allocate " + std::to_string(count) + " identifiers");
    int64_t allocated = 0;
    m_ini.update(section, key, [&](const std::optional<std::string> &current) {
        allocated = counterValue(m_ini, section, key, current);
        // The check compares against max minus count, so the sum itself cannot overflow; for
        // example, with count 10 and a stored max - 5 it throws, and since the throw leaves the
        // change, nothing is written.
        if (allocated > std::numeric_limits<int64_t>::max() - count)
            throw IniError("The counter " + std::string(key) + " in section [" + std::string(section) + "] of " +
                           m_ini.path().string() + " has reached its largest value");
        return std::to_string(allocated + count);
    });
    // The caller owns the range [allocated, allocated + count).
    return allocated;
}

bool IdentifierAllocator::giveBack(std::string_view section, std::string_view key, int64_t from, int64_t to)
{
    bool given = false;
    m_ini.update(section, key, [&](const std::optional<std::string> &current) {
        const int64_t value = counterValue(m_ini, section, key, current);
        // The counter moves back only when it still stands exactly at the block's end. For
        // example, with block [100, 150) and the counter at 150, it is set to 100. If another
        // process has moved it to 160, 160 is written again and 150 to 159 stay a gap.
        given = value == to && from < to;
        return std::to_string(given ? from : value);
    });
    return given;
}

// A block size below 1 is raised to 1, so every reservation takes at least one number.
IdentifierBlock::IdentifierBlock(std::filesystem::path iniFile, std::string section, std::string key,
                                 int64_t blockSize)
    : m_allocator(std::move(iniFile)), m_section(std::move(section)), m_key(std::move(key)),
      m_blockSize(std::max<int64_t>(1, blockSize))
{
}

IdentifierBlock::~IdentifierBlock()
{
    // release can throw IniError while reading or writing the file; a destructor must not throw,
    // so the failure only leaves the unused numbers unreturned.
    try {
        release();
    } catch (const std::exception &) {
        // the rest stays a gap
    }
}

int64_t IdentifierBlock::take(int64_t count)
{
    if (count < 1)
        throw std::invalid_argument("Cannot allocate " + std::to_string(count) + " identifiers");
    // When fewer than count numbers are left, the rest is given back first and a new block of at
    // least count numbers is reserved; with a block size of 100, take(150) reserves 150 at once.
    if (m_end - m_next < count) {
        release();
        const int64_t size = std::max(count, m_blockSize);
        m_next = m_allocator.allocate(m_section, m_key, size);
        m_end = m_next + size;
    }
    const int64_t first = m_next;
    m_next += count;
    return first;
}

void IdentifierBlock::release()
{
    const int64_t from = m_next, to = m_end;
    // The block is cleared before giveBack, so even a throwing giveBack leaves it empty and the
    // next take reserves anew.
    m_next = m_end = 0;
    if (from < to)
        m_allocator.giveBack(m_section, m_key, from, to);
}

int64_t IdentifierAllocator::peek(std::string_view section, std::string_view key) const
{
    // Reads without the lock, so the answer can be out of date by the time it is used.
    return counterValue(m_ini, section, key, m_ini.find(section, key));
}

void IdentifierAllocator::set(std::string_view section, std::string_view key, std::string_view value)
{
    m_ini.write(section, key, value);
}

std::string IdentifierAllocator::read(std::string_view section, std::string_view key) const
{
    return m_ini.read(section, key);
}

} // namespace kadrela::base
