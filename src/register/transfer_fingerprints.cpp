#include "register/transfer_fingerprints.h"

#include "engine/table_files.h"
#include "storage/schema.h"

#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace kadrela::reg {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'K', 'D', 'R', 'L', 'T', 'R', 'F', '1'};

template <typename T> void put(std::string &bytes, T value)
{
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
}

void putText(std::string &bytes, std::string_view text)
{
    put(bytes, uint32_t(text.size()));
    bytes.append(text);
}

uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Two 64-bit hashes of the bytes, each word folded in with its own multiplier and rotation.
InputFingerprint hash128(std::string_view bytes)
{
    uint64_t a = 0x9e3779b97f4a7c15ULL ^ bytes.size(), b = 0xc2b2ae3d27d4eb4fULL + bytes.size();
    size_t i = 0;
    auto fold = [&](uint64_t w) {
        a = (std::rotl(a ^ w, 29) + 0x165667b19e3779f9ULL) * 0x9fb21c651e98df25ULL;
        b = (std::rotl(b + w, 37) ^ 0x27d4eb2f165667c5ULL) * 0xd6e8feb86659fd93ULL;
    };
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        fold(w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    fold(tail ^ (uint64_t(bytes.size() - i) << 56));
    return {mix(a ^ (b >> 7)), mix(b ^ std::rotl(a, 17))};
}

// The program that assesses: its own file (path, size, modification time), so that a new
// build of the rules is never taken for the one that wrote the rows. Empty when unknown.
std::string programIdentity()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    struct stat st {};
    if (ec || ::stat(self.c_str(), &st) != 0)
        return {};
    std::string bytes;
    putText(bytes, self.string());
    put(bytes, int64_t(st.st_size));
    put(bytes, int64_t(st.st_mtim.tv_sec));
    put(bytes, int64_t(st.st_mtim.tv_nsec));
    return bytes;
}

// Every constant the routines price with. A constant added to AssessmentConstants must be
// added here too, or a change of it would not be seen: the size check below is the reminder.
void putConstants(std::string &bytes, const AssessmentConstants &c)
{
    static_assert(sizeof(AssessmentConstants) == 2656, "every constant of AssessmentConstants goes into the bytes");
    auto decimal = [&](base::Decimal d) { put(bytes, d.scaled()); };
    for (const auto &row : c.ec)
        for (base::Decimal d : row)
            decimal(d);
    decimal(c.ered);
    for (const auto *table : {&c.ic, &c.ia})
        for (const auto &zones : *table)
            for (const auto &ranks : zones)
                for (base::Decimal d : ranks)
                    decimal(d);
    decimal(c.icred);
    decimal(c.iared);
    for (base::Decimal d : c.cotaPJC)
        decimal(d);
    for (base::Decimal d : c.cotaPJCA)
        decimal(d);
    for (double v : c.icc)
        put(bytes, v);
    for (const auto &row : c.iaIntra)
        for (double v : row)
            put(bytes, v);
    put(bytes, c.iired);
    for (base::Decimal d : c.autoRate)
        decimal(d);
    decimal(c.vehicleReduction);
    for (const auto &line : c.goods)
        for (base::Decimal d : line)
            decimal(d);
    for (const auto &line : c.combinations)
        for (base::Decimal d : line)
            decimal(d);
    for (const auto *list : {&c.water})
        for (base::Decimal d : *list)
            decimal(d);
    for (base::Decimal d : c.unregistered)
        decimal(d);
    for (base::Decimal d : c.other)
        decimal(d);
    put(bytes, char(c.bonifPJ));
    put(bytes, char(c.noIncreases));
}

uint32_t changeCounter(const std::string &stamp)
{
    // The stamp: size (8), modification time (8), then the header, whose bytes 24-27 are the
    // change counter.
    uint32_t counter = 0;
    std::memcpy(&counter, stamp.data() + 16 + 24, 4);
    return counter;
}

// After a commit of this run: unchanged when the run did not write the table, else
// exactly one write further (the commit) and nobody else's.
bool followsCommit(const std::optional<std::string> &before, const std::optional<std::string> &after, bool wrote)
{
    if (!before || !after)
        return false;
    return wrote ? changeCounter(*after) == changeCounter(*before) + 1 : *after == *before;
}

} // namespace

fs::path TransferFingerprints::fileIn(const fs::path &dataDir) { return dataDir / ".kadrela-transfer"; }

TransferFingerprints::TransferFingerprints(fs::path dataDir, const AssessmentConstants &constants)
    : m_dataDir(std::move(dataDir))
{
    const std::string program = programIdentity();
    m_last = stampsNow();
    m_usable = !program.empty() && m_last.known();
    if (!m_usable)
        return;
    putText(m_runBytes, program);
    putConstants(m_runBytes, constants);
    load();
}

TransferFingerprints::Stamps TransferFingerprints::stampsNow() const
{
    return {engine::tableStamp(storage::tablePath(m_dataDir, "Datorii.dbf")),
            engine::tableStamp(storage::tablePath(m_dataDir, "SoldCalc.dbf"))};
}

InputFingerprint TransferFingerprints::of(const HouseholdContext &h, const std::array<PageValues, 12> &pages) const
{
    thread_local std::string bytes;
    bytes = m_runBytes;
    put(bytes, h.idgos);
    putText(bytes, h.satul);
    putText(bytes, h.rol);
    for (bool flag : {h.legalPerson, h.scclad, h.sccc, h.scti, h.scauto, h.notax})
        put(bytes, char(flag));
    put(bytes, h.scte);
    for (size_t page = 1; page < pages.size(); ++page)
        pages[page].appendBytes(bytes);
    return hash128(bytes);
}

bool TransferFingerprints::unchanged(int64_t idgos, const InputFingerprint &inputs) const
{
    const auto it = m_households.find(idgos);
    return m_usable && it != m_households.end() && it->second == inputs;
}

void TransferFingerprints::groupStarts()
{
    if (!m_usable || !m_chained)
        return;
    m_groupStart = stampsNow();
    m_chained = m_groupStart.known() && m_groupStart == m_last;
}

void TransferFingerprints::groupCommitted(bool wroteDebts, bool wroteBalances)
{
    if (!m_usable || !m_chained)
        return;
    m_last = stampsNow();
    m_chained = followsCommit(m_groupStart.debts, m_last.debts, wroteDebts)
                && followsCommit(m_groupStart.balances, m_last.balances, wroteBalances);
}

void TransferFingerprints::load()
{
    std::ifstream in(fileIn(m_dataDir), std::ios::binary);
    if (!in)
        return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Magic, the two stamps (u32 length and bytes each), u64 count, the households (i64
    // IDGOS, u64 high, u64 low), and a fingerprint of everything before it.
    if (bytes.size() < sizeof kMagic + 16 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return;
    const std::string_view body(bytes.data(), bytes.size() - 16);
    const InputFingerprint check = hash128(body);
    InputFingerprint stored;
    std::memcpy(&stored.high, bytes.data() + body.size(), 8);
    std::memcpy(&stored.low, bytes.data() + body.size() + 8, 8);
    if (!(check == stored))
        return;
    size_t at = sizeof kMagic;
    auto take = [&](void *out, size_t size) {
        if (at + size > body.size())
            return false;
        std::memcpy(out, body.data() + at, size);
        at += size;
        return true;
    };
    auto takeText = [&](std::string &out) {
        uint32_t size = 0;
        if (!take(&size, 4) || at + size > body.size())
            return false;
        out.assign(body.data() + at, size);
        at += size;
        return true;
    };
    std::string debts, balances;
    uint64_t count = 0;
    if (!takeText(debts) || !takeText(balances) || !take(&count, 8) || count > (body.size() - at) / 24)
        return;
    if (!(Stamps{debts, balances} == m_last))
        return; // the tables were written since: nothing remembered holds
    m_households.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        int64_t idgos = 0;
        InputFingerprint f;
        take(&idgos, 8);
        take(&f.high, 8);
        take(&f.low, 8);
        m_households[idgos] = f;
    }
}

void TransferFingerprints::save() const
{
    const fs::path file = fileIn(m_dataDir);
    std::error_code ec;
    if (!m_usable || !m_chained || !m_last.known()) {
        fs::remove(file, ec);
        return;
    }
    std::string bytes(kMagic, sizeof kMagic);
    putText(bytes, *m_last.debts);
    putText(bytes, *m_last.balances);
    put(bytes, uint64_t(m_households.size()));
    for (const auto &[idgos, f] : m_households) {
        put(bytes, idgos);
        put(bytes, f.high);
        put(bytes, f.low);
    }
    const InputFingerprint check = hash128(bytes);
    put(bytes, check.high);
    put(bytes, check.low);
    // Written beside and renamed over: a reader finds the old file or the new one whole (a
    // torn one fails its check and counts as none).
    const fs::path temporary = fs::path(file).concat(".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            fs::remove(temporary, ec);
            fs::remove(file, ec);
            return;
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        fs::remove(temporary, ec);
        fs::remove(file, ec);
    }
}

} // namespace kadrela::reg
