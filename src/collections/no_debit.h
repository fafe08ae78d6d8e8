#pragma once
// Payments without debit ("Operatiuni fara debit"): money taken from (INCASARE) or paid out
// to (PLATA) a person who has no debit in the register. The lines are kept until the
// document is stored; storing takes the number (the collector's receipt counter, or the
// shared payment-order counter OP), writes the payer and the number into every line and
// appends them to Chitante under one new IDCHIT, with no household and no snapshots.

#include "base/date.h"
#include "collections/collection.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::collections {

enum class NoDebitKind { Receipt, Payment }; // "INCASARE", "PLATA"

struct NoDebitLine {
    int nrcrt = 0;
    std::string grupa;
    std::string codclas; // CODCLF or CODCLJ by the person kind at the time the line was added
    std::string denum;
    int64_t amount = 0; // as typed, positive
    bool legalPerson = false;
};

struct StoredNoDebit {
    int64_t idchit = 0;
    NoDebitKind kind = NoDebitKind::Receipt;
    std::string series;
    int64_t number = 0;
};

class NoDebitDocument {
public:
    NoDebitDocument(std::filesystem::path dataDir, Collector collector, storage::Interaction &ui);

    // "Tipul operatiunii": the numbering shown follows it (read, not taken).
    void setKind(NoDebitKind kind);
    NoDebitKind kind() const { return m_kind; }
    // "Chitanta seria" or "O.P. seria".
    std::string seriesLabel() const;
    std::string seriesShown() const { return m_seriesShown; }
    int64_t numberShown() const { return m_numberShown; }

    base::Date date = base::Date::today(); // "din data"
    std::string cnp;
    std::string address;
    std::string payer;
    bool legalPerson = false; // "Tip persoana"

    // "Titular": typing it copies it into "Platitor".
    void setTitular(const std::string &name);
    const std::string &titular() const { return m_titular; }

    // "Contul": the claims of CODCL that are not one of the four taxes.
    std::vector<std::string> claims() const;

    // "&Adauga pe chitanta". Returns whether a line was added (the warnings otherwise).
    bool addLine(const std::string &grupa, const std::string &details, int64_t amount);
    // "&Sterge de pe chitanta" of the line at `index`.
    bool removeLine(size_t index);
    const std::vector<NoDebitLine> &lines() const { return m_lines; }
    int64_t total() const;

    // "&Opereaza": the checks in order, then the storing. Nothing when a check refused.
    // Throws when the engine fails (nothing stored then).
    std::optional<StoredNoDebit> store();

private:
    std::filesystem::path m_dataDir;
    Collector m_collector;
    storage::Interaction &m_ui;
    NoDebitKind m_kind = NoDebitKind::Receipt;
    std::string m_seriesShown;
    int64_t m_numberShown = 0;
    std::string m_titular;
    std::vector<NoDebitLine> m_lines;
    int m_nextNrcrt = 1;
};

// The next number of the shared payment-order counter (key OP of section SERVER), not taken.
int64_t nextPaymentOrderNumber(const std::filesystem::path &dataDir);

} // namespace kadrela::collections
