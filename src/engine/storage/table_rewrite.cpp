// Rewrites of a whole table (pack, ALTER, widening fields): a complete new file is
// written beside the table and renamed over it, so an interrupted rewrite leaves the old
// table intact.

#include "base/ascii_case.h"
#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/storage/store_internals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kadrela::engine {

namespace fs = std::filesystem;
using dbf::FileIdentity;

namespace {

// Whether the new copy would hold the same bytes as the file but for the header's date,
// touched range and change counter: every record kept, each field where it was, and the
// file in the shape the rewrite writes (its header, no bytes past the end mark, no
// companion index of another program to delete). The daily pack of a table nothing was
// deleted from then leaves it alone instead of writing it again.
bool rewriteChangesNothing(const Entry &e, const TableStore::Impl::Rewrite &r, const dbf::Layout &old,
                           const std::vector<unsigned char> &oldHeader, const std::vector<unsigned char> &header,
                           uint64_t fileSize)
{
    // A different field count or header length (as when ALTER adds or drops a field) already means
    // new bytes.
    if (r.fields.size() != old.fields.size() || oldHeader.size() != header.size())
        return false;
    // Each field must come from the old field at its own place; a widened field passes here but
    // its descriptor bytes differ in the header comparison below.
    for (size_t i = 0; i < r.source.size(); ++i)
        if (r.source[i] != static_cast<int>(i))
            return false;
    // count is the kept count from the new header, so a pack that drops records fails here. The
    // size must be header plus records plus one end mark, e.g. 97 + 10 × 20 + 1 = 298 bytes.
    const uint32_t count = dbf::getLe32(header.data() + dbf::kOffRecordCount);
    if (count != old.recordCount || fileSize != header.size() + static_cast<uint64_t>(count) * old.recordLength + 1)
        return false;
    for (size_t i = 0; i < header.size(); ++i) {
        // These bytes are rewritten on every rewrite (buildHeader gets a new change counter), so
        // they are not compared.
        const bool stamped = (i >= 1 && i < 4) || (i >= 16 && i < 28); // the date; touched range and counter
        if (!stamped && header[i] != oldHeader[i])
            return false;
    }
    // A file whose last byte is not the end mark would gain one in the rewrite.
    unsigned char last = 0;
    e.file->readAt(fileSize - 1, &last, 1);
    if (last != dbf::kEndOfFile)
        return false;
    fs::path mdx = e.path;
    mdx.replace_extension(".mdx");
    std::error_code ec;
    // The rewrite deletes the companion .mdx, so one present under any ASCII case, or an error
    // while looking, counts as a change.
    return !fs::exists(mdx, ec) && !ec && !findCaseInsensitive(e.path.parent_path(), mdx.filename().string());
}

} // namespace

// Replaces a table by the file plan describes, under an exclusive hold so no other user sees the
// old and new contents mixed. The old file is read twice, once to count kept records and check
// their marks and once to copy them. The new file is fsynced and renamed over the old one; after
// that the entry is forgotten, so the next open makes a fresh entry for the new file.
void TableStore::Impl::rewrite(std::string_view path, const std::function<Rewrite(const dbf::Layout &)> &plan)
{
    if (currentTransaction())
        throw Error("Tables cannot be packed or restructured inside a transaction: " + std::string(path));
    std::shared_ptr<Entry> e = openLocked(path, Use::Exclusive);
    // Releases the exclusive hold on every way out, including throws and the early return when
    // nothing would change.
    struct Release {
        Impl &impl;
        std::shared_ptr<Entry> e;
        ~Release() { impl.releaseExclusive(*e); }
    } release{*this, e};
    if (!e->file->writable())
        throw Error("Table is read-only: " + e->table);

    // The identity and header are read after taking the lock, so they describe the file this
    // rewrite copies.
    FileIdentity id = e->file->identity();
    unsigned char first[dbf::kFileHeaderSize];
    if (id.size < dbf::kFileHeaderSize)
        throw Error("Table file is damaged: " + e->table + " (shorter than a table header)");
    e->file->readAt(0, first, sizeof first);
    dbf::Layout old = dbf::parseFileHeader(first, sizeof first, id.size, e->table);
    std::vector<unsigned char> oldHeader(old.headerLength);
    e->file->readAt(0, oldHeader.data(), oldHeader.size());
    dbf::parseDescriptors(old, oldHeader.data(), oldHeader.size(), id.size, e->table);
    dbf::refuseMemoTable(old, e->table);

    // r.fields is the new field list; r.source[i] names the old field that fills new field i, or
    // is negative for a field left blank.
    Rewrite r = plan(old);
    dbf::validateFields(r.fields, e->table);

    // Byte 0 of each record is the deletion mark, so the first field starts at offset 1. Example:
    // fields of 10 and 5 bytes get offsets 1 and 11, a record length of 16.
    uint32_t newLength = 1;
    std::vector<uint32_t> newOffsets;
    for (const FieldInfo &fi : r.fields) {
        newOffsets.push_back(newLength);
        newLength += static_cast<uint32_t>(fi.length);
    }

    // Count the records to keep first: the header carries the count.
    const size_t chunkRecords = 4096;
    // One buffer of 4096 old records serves both passes.
    std::vector<unsigned char> in(chunkRecords * old.recordLength);
    uint32_t kept = 0;
    for (uint32_t base = 0; base < old.recordCount; base += chunkRecords) {
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(chunkRecords), old.recordCount - base);
        e->file->readAt(old.recordOffset(base), in.data(), static_cast<size_t>(n) * old.recordLength);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char mark = in[static_cast<size_t>(i) * old.recordLength];
            if (!dbf::isDeletionMark(mark)) // read shifted: never rewritten so
                throw Error(dbf::missingDeletionMark(e->table, static_cast<uint64_t>(base) + i + 1));
            // Without dropDeleted (ALTER, widening) deleted records are kept too, still marked
            // deleted.
            if (!r.dropDeleted || mark != dbf::kDeletedMark)
                ++kept;
        }
    }
    // Descriptors, the fixed header, one byte after the descriptors, the kept records, and the end
    // mark.
    uint64_t newSize = r.fields.size() * dbf::kDescriptorSize + dbf::kFileHeaderSize + 1
        + static_cast<uint64_t>(kept) * newLength + 1;
    if (newSize > dbf::kMaxFileSize || newLength > 65535)
        throw Error("Table would be too large: " + e->table);

    // The new header carries one more than the old file's change counter.
    std::vector<unsigned char> header = dbf::buildHeader(
        r.fields, kept, dbf::getLe32(first + dbf::kOffChangeCounter) + 1);
    // A language driver set in the old header is carried into the new one.
    if (old.languageDriver != 0)
        header[dbf::kOffLanguageDriver] = old.languageDriver;
    if (rewriteChangesNothing(*e, r, old, oldHeader, header, id.size))
        return;

    // Named "." + table file name + "." + process id + ".tmp" in the table's own folder, so the
    // rename replaces the file within that folder.
    std::string tmpName(1, '.');
    tmpName.append(e->path.filename().string()).append(1, '.').append(std::to_string(::getpid())).append(".tmp");
    fs::path tmp = e->path.parent_path() / tmpName;
    // O_TRUNC clears what an earlier interrupted rewrite of the same name left behind.
    int fd = ::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Error("Cannot write a new copy of table " + e->table + ": " + std::strerror(errno));
    // Every failure after the temporary file exists goes through here, so the half-written copy is
    // removed before the error is thrown.
    auto fail = [&](const std::string &why) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw Error(why);
    };
    dbf::adviseRandomAccess(fd);
    uint64_t written = 0;
    // Writes at the current end of the copy and advances written; a write error becomes fail().
    auto put = [&](const unsigned char *p, size_t n) {
        try {
            dbf::writePages(fd, written, p, n, e->table);
        } catch (const Error &err) {
            fail(err.what());
        }
        written += n;
    };

    put(header.data(), header.size());

    std::vector<unsigned char> out;
    out.reserve(chunkRecords * newLength + 1);
    for (uint32_t base = 0; base < old.recordCount; base += chunkRecords) {
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(chunkRecords), old.recordCount - base);
        e->file->readAt(old.recordOffset(base), in.data(), static_cast<size_t>(n) * old.recordLength);
        out.clear();
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char *rec = in.data() + static_cast<size_t>(i) * old.recordLength;
            if (r.dropDeleted && rec[0] == dbf::kDeletedMark)
                continue;
            size_t at = out.size();
            // A new record starts as blanks, so fields without a source and the unused tail of
            // widened text fields read as blank.
            out.resize(at + newLength, ' ');
            // A kept deleted record stays deleted; every other record gets the live mark.
            out[at] = rec[0] == dbf::kDeletedMark ? dbf::kDeletedMark : dbf::kLiveMark;
            for (size_t fi = 0; fi < r.fields.size(); ++fi) {
                int src = r.source[fi];
                if (src < 0)
                    continue;
                const FieldInfo &of = old.fields[static_cast<size_t>(src)];
                const FieldInfo &nfield = r.fields[fi];
                // The shorter of the two widths is copied. Example: a number field widened from 5
                // to 8 gets shift 3, so "  123" becomes "     123"; a text field keeps its bytes
                // on the left.
                size_t n2 = static_cast<size_t>(std::min(of.length, nfield.length));
                // Numbers are right aligned: a wider number field gets the blanks on its left.
                size_t shift = (nfield.type == 'N' || nfield.type == 'F') && nfield.length > of.length
                    ? static_cast<size_t>(nfield.length - of.length)
                    : 0;
                std::memcpy(out.data() + at + newOffsets[fi] + shift, rec + old.offsets[static_cast<size_t>(src)], n2);
            }
        }
        put(out.data(), out.size());
    }
    unsigned char eof = dbf::kEndOfFile;
    put(&eof, 1);
    struct stat st {};
    // The new file takes the old file's permission bits; if stat fails it keeps the mode it was
    // created with.
    if (::stat(e->path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    // The data is on disk before the rename, so the table's name never names an incomplete copy.
    if (::fsync(fd) != 0)
        fail("Cannot write a new copy of table " + e->table + ": " + std::strerror(errno));
    ::close(fd);
    // On failure the copy is removed and the old table stays in place; errno is saved before
    // unlink can change it.
    if (::rename(tmp.c_str(), e->path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw Error("Cannot replace table " + e->table + ": " + std::strerror(err));
    }
    // The new file's name made durable too: after a power cut the old file must not come
    // back under it, older than the commits made to the new one since.
    if (durable)
        syncFolder(e->path.parent_path());
    // The .mdx described the old file's records, so it is removed with it.
    deleteCompanion(e->path, ".mdx");
    // The entry still refers to the replaced file; marking it invalid and forgetting it makes the
    // next open build a new entry for the new file. Release still releases the hold taken on the
    // entry.
    e->valid = false;
    forget(e);
}

// Dropped names are checked against the old fields without regard to ASCII case before anything is
// written; an unknown name throws. Kept fields stay in their order and added fields follow at the
// end, blank in every record. A name dropped twice is dropped once.
void TableStore::alter(std::string_view path, const std::vector<FieldInfo> &add,
                       const std::vector<std::string> &dropNames)
{
    std::lock_guard guard(d->mutex);
    std::string table(path);
    d->rewrite(path, [&](const dbf::Layout &old) {
        Impl::Rewrite r;
        std::set<std::string> dropped;
        for (const std::string &name : dropNames) {
            bool found = std::any_of(old.fields.begin(), old.fields.end(), [&](const FieldInfo &f) {
                return base::upperAscii(f.name) == base::upperAscii(name);
            });
            if (!found)
                throw Error("Invalid field name: " + name + " (table " + table + ")");
            dropped.insert(base::upperAscii(name));
        }
        for (size_t i = 0; i < old.fields.size(); ++i) {
            if (dropped.count(base::upperAscii(old.fields[i].name)))
                continue;
            r.fields.push_back(old.fields[i]);
            r.source.push_back(static_cast<int>(i));
        }
        for (const FieldInfo &f : add) {
            r.fields.push_back(f);
            r.source.push_back(-1);
        }
        return r;
    });
}

// Same fields, each from its own place, with deleted records left out; a table with nothing
// deleted and no .mdx is left as it is.
void TableStore::pack(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    d->rewrite(path, [](const dbf::Layout &old) {
        Impl::Rewrite r;
        r.fields = old.fields;
        for (size_t i = 0; i < old.fields.size(); ++i)
            r.source.push_back(static_cast<int>(i));
        r.dropDeleted = true;
        return r;
    });
}

void TableStore::widenCharField(std::string_view path, std::string_view field, int newLength)
{
    widenFields(path, 'C', {{std::string(field), newLength}});
}

// Each named field must exist, be of the given type and be at least as wide as now; an equal width
// is accepted. Every error is thrown inside the plan, before anything is written.
void TableStore::widenFields(std::string_view path, char type, const std::vector<std::pair<std::string, int>> &widths)
{
    std::lock_guard guard(d->mutex);
    std::string table(path);
    d->rewrite(path, [&](const dbf::Layout &old) {
        Impl::Rewrite r;
        r.fields = old.fields;
        for (size_t i = 0; i < old.fields.size(); ++i)
            r.source.push_back(static_cast<int>(i));
        for (const auto &[name, newLength] : widths) {
            auto it = std::find_if(r.fields.begin(), r.fields.end(),
                                   [&](const FieldInfo &f) { return base::upperAscii(f.name) == base::upperAscii(name); });
            if (it == r.fields.end())
                throw Error("Invalid field name: " + name + " (table " + table + ")");
            if (it->type != type)
                throw Error(std::string(type == 'C' ? "Field is not a text field: " : "Field is not a number field: ")
                            + name + " (table " + table + ")");
            if (newLength < it->length)
                throw Error("Field " + name + " of table " + table + " is " + std::to_string(it->length)
                            + " characters wide; it cannot be made narrower");
            it->length = newLength;
        }
        return r;
    });
}

} // namespace kadrela::engine
