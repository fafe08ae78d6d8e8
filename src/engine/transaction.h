#pragma once
// Several statements as one change: all of them reach the tables, or none.
//
//     engine::Transaction tx;
//     db.execute("UPDATE \"" + datorii + "\" SET ...");
//     db.execute("INSERT INTO \"" + chitante + "\" VALUES (...)");
//     tx.commit(); // without it the destructor rolls everything back
//
// A transaction belongs to the thread that began it: every statement that thread runs
// through engine::Database (or the table store) while it lives is part of it and sees its
// earlier changes. Tables it writes stay locked against other programs' writes and reads
// until it ends, so no other program sees half of it; its changes are kept in memory and
// written at commit under a rollback journal (src/engine/README.md), so a process killed
// at any moment leaves either all of it or nothing once the next process opens a table.
//
// A statement that fails inside it rolls the whole transaction back and throws
// engine::Error with the statement's message; commit() afterwards throws too.
//
// A Transaction begun while the thread already has one joins it: its commit() leaves the
// commit to the outer one, and its rollback (or its destruction without commit) rolls the
// whole transaction back.
//
// Not inside a transaction: CREATE, ALTER, DROP TABLE, pack and widening (they fail).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kadrela::engine {

struct TxState;

class Transaction {
public:
    Transaction();
    // Locks the tables it will write before anything else, in path order, so that
    // transactions that name their tables never wait for each other in a cycle. Tables
    // that do not exist are left out.
    explicit Transaction(const std::vector<std::string> &tablesToWrite);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Writes every change (durably unless the table store says otherwise) and releases
    // the tables. Error, with nothing changed, when the transaction was rolled back by a
    // failed statement or the writing failed.
    void commit();
    // Drops every change and releases the tables.
    void rollback();

    // Whether the calling thread is inside a transaction.
    static bool inProgress();
    // Rolls back the calling thread's transaction, if any (a failed statement does).
    static void abortCurrent(const std::string &why);

private:
    std::shared_ptr<TxState> m_state;
    bool m_joined = false;
    bool m_done = false;
};

// A journal found in a folder and left alone: damaged, naming files outside the folder or
// missing from it. Its tables' flags stay set, so that they are not read half-written.
struct KeptJournal {
    std::filesystem::path file;
    std::string reason;              // the message to show, naming the file
    std::vector<std::string> tables; // the file names it covers; empty when unreadable
};

// Rolls back the changes of every transaction whose process died during its commit and
// left its journal in folder (start-up calls it for the data folder; opening a table
// does it for that table's folder). Returns how many had changed a table and were rolled
// back; journals of commits that never reached a table are just removed. Journals that
// cannot be applied are listed in kept; the second form fails with the first of them.
int recoverInterruptedTransactions(const std::filesystem::path &folder, std::vector<KeptJournal> &kept);
int recoverInterruptedTransactions(const std::filesystem::path &folder);

} // namespace kadrela::engine
