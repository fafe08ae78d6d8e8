#pragma once
// The stored documents of one household, or of the payments without debit, and the
// corrections made to them: cancellation, renumbering and the deletion of a cancelled
// document, plus the list of cancelled documents kept in ChitAnul.
//
// A cancellation gives back to the household's rows exactly what the document took from
// them: the difference between the snapshot written before the document (under its IDANUL)
// and the one written after it (under -IDANUL), added to the rows as they are now. A change
// made after the document (a debit changed, a tax modified) is therefore kept. Everything
// of one cancellation (the balances, the copy to ChitAnul, the mark "ANULAT", the audit
// row) is one transaction, taken under the household's lock.

#include "base/date.h"
#include "collections/receipt_content.h"
#include "storage/interaction.h"
#include "storage/journal.h"
#include "storage/users.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::collections {

// One document of the history (the Chitante rows sharing an IDCHIT).
struct HistoryDocument {
    int64_t idchit = 0;
    int64_t idanul = 0;
    int64_t idgos = 0;
    std::string docjus; // "CHIT. seria AB nr.41 / 15.05.2013"
    std::string platnume;
    std::string incanume;
    int64_t suma = 0;
    char tip = 'C';
    std::string seria;
    int64_t nr = 0;
    std::string datai; // dd.MM.yyyy
    std::string satul, rol;

    bool cancelled() const { return platnume == "ANULAT"; }
};

// One row of a document ("Continut chitanta").
struct HistoryLine {
    std::string grupa;
    int64_t restanta = 0, majorest = 0, depozit = 0, curent = 0, major = 0, reducere = 0, total = 0;
};

// "CHIT." for C or an empty kind, "N.C.", "O.P.", "VIRAM.".
std::string historyKindWord(char tip);

// The documents of a household (IDGOS) or, with nothing, those without debit, by IDCHIT.
std::vector<HistoryDocument> documentHistory(const std::filesystem::path &dataDir, std::optional<int64_t> idgos);
// One document, or nothing when no Chitante row carries the IDCHIT.
std::optional<HistoryDocument> findDocument(const std::filesystem::path &dataDir, int64_t idchit);
std::vector<HistoryLine> documentLines(const std::filesystem::path &dataDir, int64_t idchit);

// One cancelled document of ChitAnul ("Chitante anulate").
struct CancelledDocument {
    int64_t idchit = 0;
    std::string docjus; // "Chit.AB nr.41 / 15.05.2013"
    std::string datai;
    std::string satul, rol, numep, incanume;
    int64_t suma = 0;
};
// Ordered by DATAI, IDCHIT; from/to (inclusive) filter on DATAI when given.
std::vector<CancelledDocument> cancelledDocuments(const std::filesystem::path &dataDir,
                                                  std::optional<base::Date> from = {},
                                                  std::optional<base::Date> to = {});
std::vector<HistoryLine> cancelledLines(const std::filesystem::path &dataDir, int64_t idchit);

// The user working in the history.
struct HistoryUser {
    std::string name;
    storage::Grade grade = storage::Grade::Necunoscut;
};

// The steps of a cancellation, for tests that stop it after one of them (all inside the
// transaction but the last).
enum class CancelStep { Restored, Copied, Marked, Committed };

class ReceiptHistory {
public:
    ReceiptHistory(std::filesystem::path dataDir, HistoryUser user, storage::Interaction &ui);

    // "Anuleaza": the checks, the confirmation and the cancellation. Returns whether the
    // document was cancelled (the caller then computes the balance again).
    bool cancel(int64_t idchit);
    // Whether the user's grade renumbers documents (not "CASIER", not unknown): "Modifica".
    bool mayRenumber() const;
    // Whether "Sterge chitanta" applies to the document: the administrator's, for a
    // cancelled one.
    bool mayRemove(const std::optional<HistoryDocument> &doc) const;
    // "Modifica" pressed: the checks before the "Modificare" window opens (the user may
    // renumber, there is a document, it is not cancelled). The document, or nothing after
    // the refusal was shown.
    std::optional<HistoryDocument> checkRenumber(int64_t idchit);
    // "Modifica" then the "Modificare" window's values. Returns whether they were stored.
    bool renumber(int64_t idchit, base::Date date, const std::string &series, int64_t number);
    // "Listeaza": the stored receipt handed to `print` (which prints, previews or writes it
    // and returns whether it did); once printed, the reprint is written to the journal. A
    // document without receipt lines is refused with "Chitanta nu contine nimic!".
    bool reprint(int64_t idchit, const TownHall &townHall, const std::function<bool(const ReceiptContent &)> &print);
    // "Sterge chitanta": the administrator deletes a cancelled document's rows.
    bool remove(int64_t idchit);

    void onCancelStep(std::function<void(CancelStep)> hook) { m_hook = std::move(hook); }

private:
    void step(CancelStep s) const
    {
        if (m_hook)
            m_hook(s);
    }
    // A cancellation refused once the document was read again: what the person is told.
    struct Refusal {
        std::string title, text;
    };
    // The cancellation's writes, inside its audited change; false, with refusal set and
    // nothing written, when the document read again cannot be cancelled.
    bool writeCancellation(int64_t idchit, storage::JournalEntry &row, Refusal &refusal);

    std::filesystem::path m_dataDir;
    HistoryUser m_user;
    storage::Interaction &m_ui;
    std::function<void(CancelStep)> m_hook;
};

} // namespace kadrela::collections
