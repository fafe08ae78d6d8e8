#pragma once
// A large town made from a small transferred one: every table that holds households (it has
// an IDGOS field) written again `copies` times, each copy's identifiers moved past the one
// before, so that copy k of household h has the same pages, amounts owed, balances and
// vehicles as h, under identifiers of its own. The records are written straight into the
// dBase files, a few MiB at a time and in the order of their identifiers, as the transfer
// would leave them; memory stays near the small town's largest table whatever the number
// of copies. A 100,000-household town is built this way from one of 1,000 in a minute or
// two, where transferring it in one process would take tens of gigabytes.
//
// Moved in a copy: every field named like a counter of the data folder's settings
// ([SERVER] IDGOS, IDDAT, IDRES, IDDETA, ...) by that counter's value (the next free
// identifier of the small town), and the roll number ROL by the largest roll of Gospodar,
// so roll numbers stay unique across the town. The counters are then set past the last
// copy, so the program's next identifiers follow the town's. Everything else (tables
// without households, the settings, the lists) is copied as it is. Index files are not
// copied: the caller builds them for the new tables.

#include "base/ini_file.h"
#include "engine/table_files.h"
#include "storage/settings_store.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kadrela::bench {

namespace replica {

inline uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
inline void putLe32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// One dBase table read whole: its header (descriptors included) and its records.
struct Table {
    std::vector<unsigned char> header;
    std::vector<unsigned char> records;
    uint32_t count = 0;
    uint16_t recordLength = 0;

    struct Field {
        std::string name;
        char type = 0;
        size_t offset = 0; // in the record, after the deletion mark
        size_t width = 0;
    };
    std::vector<Field> fields;

    const Field *field(const std::string &name) const
    {
        for (const Field &f : fields)
            if (f.name == name)
                return &f;
        return nullptr;
    }
};

inline Table readTable(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char head[32] = {};
    if (!in.read(reinterpret_cast<char *>(head), sizeof head))
        throw std::runtime_error("not a dBase table: " + file.string());
    Table t;
    const uint16_t headerLength = le16(&head[8]);
    t.count = le32(&head[4]);
    t.recordLength = le16(&head[10]);
    if (headerLength < 33)
        throw std::runtime_error("not a dBase table: " + file.string());
    t.header.assign(head, head + 32);
    t.header.resize(headerLength);
    t.records.resize(size_t(t.count) * t.recordLength);
    if (!in.read(reinterpret_cast<char *>(&t.header[32]), headerLength - 32)
        || !in.read(reinterpret_cast<char *>(t.records.data()), std::streamsize(t.records.size())))
        throw std::runtime_error("dBase table shorter than its header says: " + file.string());
    const std::vector<unsigned char> &bytes = t.header;
    size_t offset = 1;
    for (size_t d = 32; d + 32 <= headerLength && bytes[d] != 0x0D; d += 32) {
        Table::Field f;
        f.name.assign(reinterpret_cast<const char *>(&bytes[d]), strnlen(reinterpret_cast<const char *>(&bytes[d]), 11));
        std::transform(f.name.begin(), f.name.end(), f.name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        f.type = char(bytes[d + 11]);
        f.width = bytes[d + 16];
        if (f.type == 'C')
            f.width |= size_t(bytes[d + 17]) << 8; // long texts keep their width's high byte in the decimals
        f.offset = offset;
        offset += f.width;
        t.fields.push_back(f);
    }
    if (offset != t.recordLength)
        throw std::runtime_error("dBase field widths do not add up to the record length: " + file.string());
    return t;
}

// A whole number field's value plus `shift`, right aligned in the field as dBase writes
// it; a blank field stays blank.
inline void shiftNumber(unsigned char *cell, size_t width, int64_t shift, const std::string &what)
{
    const std::string text(reinterpret_cast<const char *>(cell), width);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos || shift == 0)
        return;
    const std::string digits = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (digits.find_first_not_of("-0123456789") != std::string::npos)
        throw std::runtime_error(what + " is not a whole number: \"" + digits + "\"");
    const std::string moved = std::to_string(std::stoll(digits) + shift);
    if (moved.size() > width)
        throw std::runtime_error(what + " does not fit its field once moved: " + moved);
    std::memset(cell, ' ', width);
    std::memcpy(cell + width - moved.size(), moved.data(), moved.size());
}

// The roll numbers are texts; the demonstration town's are whole numbers, left aligned.
inline void shiftRoll(unsigned char *cell, size_t width, int64_t shift)
{
    const std::string text(reinterpret_cast<const char *>(cell), width);
    const size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos || shift == 0)
        return;
    const std::string digits = text.substr(0, end + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return; // a roll of letters is kept as it is
    const std::string moved = std::to_string(std::stoll(digits) + shift);
    if (moved.size() > width)
        throw std::runtime_error("roll number does not fit its field once moved: " + moved);
    std::memset(cell, ' ', width);
    std::memcpy(cell, moved.data(), moved.size());
}

inline int64_t largestRoll(const Table &gospodar)
{
    const Table::Field *rol = gospodar.field("ROL");
    int64_t largest = 0;
    if (!rol)
        return 0;
    for (uint32_t r = 0; r < gospodar.count; ++r) {
        const char *cell = reinterpret_cast<const char *>(&gospodar.records[size_t(r) * gospodar.recordLength + rol->offset]);
        const std::string text(cell, rol->width);
        const size_t end = text.find_last_not_of(' ');
        if (end != std::string::npos && text.substr(0, end + 1).find_first_not_of("0123456789") == std::string::npos)
            largest = std::max<int64_t>(largest, std::stoll(text.substr(0, end + 1)));
    }
    return largest;
}

// Writes `copies` copies of the table's records, each moved by the shifts of its fields.
inline void writeCopies(const Table &t, const std::filesystem::path &to, int copies,
                        const std::map<std::string, int64_t> &counters, int64_t rollShift)
{
    const uint64_t total = uint64_t(t.count) * uint64_t(copies);
    if (t.header.size() + total * t.recordLength + 1 > engine::maxTableFileSize() || total > 0xFFFFFFFFu)
        throw std::runtime_error(to.filename().string() + " would hold " + std::to_string(total) + " records, "
                                 + std::to_string((t.header.size() + total * t.recordLength) >> 20)
                                 + " MiB: more than the 2 GiB a dBase table can hold");
    struct Shift {
        const Table::Field *field;
        int64_t by;
        bool roll;
    };
    std::vector<Shift> shifts;
    for (const Table::Field &f : t.fields) {
        if (const auto c = counters.find(f.name); c != counters.end() && (f.type == 'N' || f.type == 'F'))
            shifts.push_back({&f, c->second, false});
        else if (f.name == "ROL" && f.type == 'C' && rollShift > 0)
            shifts.push_back({&f, rollShift, true});
    }
    std::vector<unsigned char> header = t.header;
    putLe32(&header[4], uint32_t(total));
    std::memset(&header[16], 0, 8); // no write touched a range of these records yet
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(header.data()), std::streamsize(header.size()));
    constexpr size_t kChunk = 4 << 20;
    std::vector<unsigned char> chunk;
    chunk.reserve(kChunk + t.recordLength);
    for (int k = 0; k < copies; ++k)
        for (uint32_t r = 0; r < t.count; ++r) {
            const size_t at = chunk.size();
            const unsigned char *record = &t.records[size_t(r) * t.recordLength];
            chunk.insert(chunk.end(), record, record + t.recordLength);
            for (const Shift &s : shifts) {
                unsigned char *cell = &chunk[at + s.field->offset];
                if (s.roll)
                    shiftRoll(cell, s.field->width, s.by * k);
                else
                    shiftNumber(cell, s.field->width, s.by * k, to.filename().string() + " " + s.field->name);
            }
            if (chunk.size() >= kChunk) {
                out.write(reinterpret_cast<const char *>(chunk.data()), std::streamsize(chunk.size()));
                chunk.clear();
            }
        }
    chunk.push_back(0x1A);
    out.write(reinterpret_cast<const char *>(chunk.data()), std::streamsize(chunk.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + to.string());
}

inline bool holdsHouseholds(const Table &t) { return t.field("IDGOS") != nullptr; }

inline bool isTableFile(const std::filesystem::path &p)
{
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".dbf";
}

} // namespace replica

// The identifier counters of the small town ([SERVER] of its settings): a copy moves each
// field of that name by the counter's value.
inline std::map<std::string, int64_t> identifierCounters(const std::filesystem::path &data)
{
    std::map<std::string, int64_t> counters;
    for (const auto &[key, value] : base::IniFile(storage::settingsIniPath(data)).readSection("SERVER")) {
        std::string name = key;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
            counters[name] = std::stoll(value);
    }
    return counters;
}

// Builds the data folder `to` (which must not exist) of `copies` times the households of
// the data folder `from`. Throws when a table would outgrow a dBase file, before writing it.
inline void replicateTown(const std::filesystem::path &from, const std::filesystem::path &to, int copies)
{
    namespace fs = std::filesystem;
    if (copies < 1)
        throw std::invalid_argument("copies must be at least 1");
    if (fs::exists(to))
        throw std::runtime_error("the town's folder already exists: " + to.string());
    const std::map<std::string, int64_t> counters = identifierCounters(from);
    int64_t rollShift = 0;
    for (const auto &e : fs::directory_iterator(from))
        if (replica::isTableFile(e.path()) && e.path().stem().string() == "Gospodar")
            rollShift = replica::largestRoll(replica::readTable(e.path()));
    // Every table is checked for size before anything is written.
    std::vector<fs::path> households;
    for (const auto &e : fs::directory_iterator(from)) {
        if (!e.is_regular_file() || !replica::isTableFile(e.path()))
            continue;
        const replica::Table t = replica::readTable(e.path());
        if (!replica::holdsHouseholds(t))
            continue;
        households.push_back(e.path());
        const uint64_t total = uint64_t(t.count) * uint64_t(copies);
        if (t.header.size() + total * t.recordLength + 1 > engine::maxTableFileSize())
            throw std::runtime_error(e.path().filename().string() + " would hold " + std::to_string(total)
                                     + " records of " + std::to_string(t.recordLength)
                                     + " bytes: more than the 2 GiB a dBase table can hold");
    }
    fs::create_directories(to);
    for (const auto &e : fs::recursive_directory_iterator(from)) {
        const fs::path relative = fs::relative(e.path(), from);
        const std::string name = e.path().filename().string();
        if (e.is_directory()) {
            fs::create_directories(to / relative);
            continue;
        }
        const std::string ext = e.path().extension().string();
        if (name.starts_with(".") || ext == ".kix" || ext == ".KIX")
            continue; // journals, lock files and index files belong to the small town
        if (std::find(households.begin(), households.end(), e.path()) == households.end())
            fs::copy_file(e.path(), to / relative);
    }
    for (const fs::path &table : households)
        replica::writeCopies(replica::readTable(table), to / table.filename(), copies, counters, rollShift);
    // The counters past the last copy: copy k's identifiers are below (k + 1) times the value.
    base::IniFile settings(storage::settingsIniPath(to));
    for (const auto &[key, value] : counters)
        settings.write("SERVER", key, std::to_string(value * copies));
}

} // namespace kadrela::bench
