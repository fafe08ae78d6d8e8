#pragma once
// What the whole-town transfer remembers of the households it transferred, so that the next
// run passes over a household whose inputs and rows did not change since instead of
// assessing it again: the transfer of unchanged inputs onto the rows it wrote itself writes
// nothing, so passing over it gives the same tables.
//
// A household's inputs are its fields the transfer reads, its eleven pages as loaded, the
// constants and the program itself, kept as a 128-bit fingerprint of their bytes. Its rows
// are not fingerprinted one household at a time: they are vouched for by the stamps of
// Datorii.dbf and SoldCalc.dbf (engine::tableStamp). The run reads the stamps before and
// after each of its groups; when nobody else wrote either table between its own commits,
// the file (".kadrela-transfer" in the data folder) is written at the end with the stamps
// as the run left them. The next run trusts what the file remembers only while both tables
// still have those stamps: any other write to them since (a receipt, a debit change, a
// transfer of one household, another program) means every household is transferred again.
// A file that is missing, damaged or of another program build is no memory at all.

#include "register/assessment_rows.h"
#include "register/page_values.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace kadrela::reg {

struct InputFingerprint {
    uint64_t high = 0, low = 0;
    friend bool operator==(const InputFingerprint &, const InputFingerprint &) = default;
};

class TransferFingerprints {
public:
    // Reads the folder's file and the tables' stamps now.
    TransferFingerprints(std::filesystem::path dataDir, const AssessmentConstants &constants);

    // The household's inputs as the transfer reads them (pages 1 to 11 of loadAll).
    InputFingerprint of(const HouseholdContext &household, const std::array<PageValues, 12> &pages) const;

    // Whether a transfer of the household is remembered at all (its inputs not read yet).
    bool remembers(int64_t idgos) const { return m_usable && m_households.count(idgos) > 0; }

    // Whether the household was transferred from these very inputs and its rows are as that
    // transfer (or a later one) left them.
    bool unchanged(int64_t idgos, const InputFingerprint &inputs) const;

    // The household was transferred from these inputs (its transaction done).
    void transferred(int64_t idgos, const InputFingerprint &inputs) { m_households[idgos] = inputs; }

    // Around each group of the run: before its transaction, and after its commit with
    // whether the group wrote each table.
    void groupStarts();
    void groupCommitted(bool wroteDebts, bool wroteBalances);

    // At the end of the run: the file written when the run's stamps chain up, removed
    // otherwise.
    void save() const;

    static std::filesystem::path fileIn(const std::filesystem::path &dataDir);

private:
    struct Stamps {
        std::optional<std::string> debts, balances; // Datorii.dbf, SoldCalc.dbf
        bool known() const { return debts && balances; }
        friend bool operator==(const Stamps &, const Stamps &) = default;
    };
    Stamps stampsNow() const;
    void load();

    std::filesystem::path m_dataDir;
    std::string m_runBytes;       // the program and the constants, part of every fingerprint
    bool m_usable = false;        // the program is known and the tables are local
    bool m_chained = true;        // nobody but this run wrote the tables since the start
    Stamps m_last, m_groupStart;
    std::unordered_map<int64_t, InputFingerprint> m_households;
};

} // namespace kadrela::reg
