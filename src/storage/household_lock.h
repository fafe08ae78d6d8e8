#pragma once
// The household lock: while a workstation works on one household (the collection window,
// a cancellation, page edits, debit changes, the transfer of that household), another
// workstation that tries gets "Rolul {ROL} este deschis la alt post de lucru!" instead of
// both writing. One byte per household, at the offset of its IDGOS, of the hidden file
// ".kadrela-gospodarii.lock" of the data folder (an open-file-description lock: the
// operating system drops it when the process dies). Within one process the lock is
// re-entrant: the windows of one workstation are one person.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kadrela::storage {

// Another workstation holds the household. what() is the message for the person.
class HouseholdBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Rolul {ROL} este deschis la alt post de lucru!"
std::string householdBusyMessage(const std::string &roll);

class HouseholdLock {
public:
    // Takes the household's lock without waiting. Throws HouseholdBusy (with
    // householdBusyMessage(roll)) when another process holds it, std::system_error when
    // the lock file cannot be opened.
    HouseholdLock(const std::filesystem::path &dataDir, int64_t idgos, const std::string &roll);
    ~HouseholdLock();
    HouseholdLock(const HouseholdLock &) = delete;
    HouseholdLock &operator=(const HouseholdLock &) = delete;

    int64_t idgos() const { return m_idgos; }

private:
    std::string m_key;
    int64_t m_idgos;
};

} // namespace kadrela::storage
