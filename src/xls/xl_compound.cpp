/*
 * Reads a compound file into a tree of CompoundEntry storages and streams, and writes such a tree
 * back out as a version 3 file. Parsing goes through Reader. Its constructor gathers the FAT
 * (through the header and the DIFAT chain), the directory, the mini FAT and the mini stream, and
 * tree() then walks the directory's sibling trees depth first, copying each stream's bytes into
 * its entry. Serializing first runs flatten, which gives every entry a directory id and balanced
 * sibling links. It then lays out large streams, the mini stream, the mini FAT, the directory, the
 * FAT and the DIFAT sectors in that order behind a 512-byte header. stream and setStream look only
 * at streams directly under the root.
 */
#include "xls/xl_compound.h"

#include <algorithm>
#include <functional>

// Format decisions (see the compound-file facts in the project's reference notes):
// - Header: 512 bytes; sector n lies at (n + 1) * sector size. Version 3 uses 512-byte
//   sectors, version 4 4096-byte ones; we read both and write version 3.
// - Every chain is followed with a step limit, so a looping or out-of-range FAT is
//   reported as damage instead of hanging or reading outside the file.
// - Streams below 4096 bytes live in the mini stream (64-byte sectors) held by the root
//   entry; we write them there too, since every reader must support it anyway.
// - Directory siblings form a red-black tree ordered by name length, then by upper-case
//   name. We write a balanced tree with every node black, which every reader accepts.

namespace kadrela::xls {
namespace {

// Special FAT values. The reader's checks treat any sector number from FatSector upward as not a
// real sector.
constexpr uint32_t FreeSector = 0xFFFFFFFF;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FatSector = 0xFFFFFFFD;
constexpr uint32_t DifatSector = 0xFFFFFFFC;
// Marks an absent sibling or child link in a directory entry; it has the same bits as FreeSector
// but is used for directory ids.
constexpr uint32_t NoStream = 0xFFFFFFFF;
// Streams shorter than this go to the mini stream when writing; reading uses the cutoff from the
// file's header instead.
constexpr uint32_t MiniCutoff = 4096;
constexpr uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

[[noreturn]] void damaged(const std::string &what)
{
    throw XlsError("The workbook file is damaged or truncated: " + what);
}

// Upper-cases ASCII letters, and Latin-1 letters U+00E0..U+00FE except U+00F7, by subtracting 32.
// Every other code unit is returned unchanged, so comparisons outside that range are exact.
char16_t upper16(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 32);
    return c;
}

// Case-insensitive equality under upper16. Lengths must match first, so "Book" and "BOOK" are
// equal but "Book" and "Book " are not.
bool sameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper16(a[i]) != upper16(b[i]))
            return false;
    return true;
}

// Directory order: shorter names first, then by upper-case code units.
bool nameLess(const std::u16string &a, const std::u16string &b)
{
    // Length decides before content: "Zz" sorts before "Abc" because 2 < 3.
    if (a.size() != b.size())
        return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = upper16(a[i]), y = upper16(b[i]);
        if (x != y)
            return x < y;
    }
    return false;
}

// Holds the parsed tables of one file. m_file is a reference, so the byte array must outlive the
// Reader, and the constructor must finish before tree() walks the directory.
class Reader {
public:
    explicit Reader(const Bytes &file) : m_file(file)
    {
        // Input shorter than the 512-byte header, or without the eight signature bytes, is
        // rejected as not a compound file rather than as damaged.
        if (file.size() < 512 || !std::equal(Signature, Signature + 8, file.begin()))
            throw XlsError("The file is not an Excel 97 workbook (no compound-file signature)");
        const uint8_t *h = file.data();
        const uint16_t shift = getU16(h + 0x1E);
        // Shift 9 gives 512-byte sectors and 12 gives 4096-byte ones; nothing else is accepted.
        if (shift != 9 && shift != 12)
            damaged("unsupported sector size");
        m_sectorSize = size_t{1} << shift;
        const uint16_t miniShift = getU16(h + 0x20);
        // Only 64-byte mini sectors are accepted, matching the fixed 64 that streamData uses.
        if (miniShift != 6)
            damaged("unsupported mini sector size");
        m_version = getU16(h + 0x1A);
        const uint32_t fatCount = getU32(h + 0x2C);
        const uint32_t firstDir = getU32(h + 0x30);
        m_miniCutoff = getU32(h + 0x38);
        const uint32_t firstMiniFat = getU32(h + 0x3C);
        uint32_t difat = getU32(h + 0x44);
        const uint32_t difatCount = getU32(h + 0x48);

        // No table, chain or list can name more sectors than the file holds: every count
        // the header gives is held to that, so a few kilobytes cannot claim gigabytes.
        m_fileSectors = (file.size() - 512 + m_sectorSize - 1) / m_sectorSize;
        // Example: a 1,536-byte file with 512-byte sectors has (1024 + 511) / 512 = 2 sectors
        // after the header, so a fatCount of 3 fails here.
        if (fatCount > m_fileSectors)
            damaged("the sector allocation table is larger than the file");

        // Sector numbers of the FAT: 109 in the header, the rest in the DIFAT chain.
        std::vector<uint32_t> fatSectors;
        // The header holds at most 109 FAT sector numbers from offset 0x4C; only fatCount of them
        // are taken.
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(getU32(h + 0x4C + 4 * i));
        // Each DIFAT sector lists sector-size/4 - 1 FAT sectors (127 for 512-byte sectors), and
        // its last four bytes give the next DIFAT sector.
        const size_t perDifat = m_sectorSize / 4 - 1;
        for (uint32_t n = 0; fatSectors.size() < fatCount; ++n) {
            // Stops a DIFAT chain that runs past its declared length or the file's sector count,
            // or that ends on a free, FAT or end marker, before fatCount FAT sectors are known.
            if (n >= difatCount + 1 || n >= m_fileSectors || difat >= EndOfChain - 1)
                damaged("the sector allocation table is incomplete");
            const uint8_t *s = sector(difat);
            for (size_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(getU32(s + 4 * i));
            difat = getU32(s + 4 * perDifat);
        }
        // Each FAT sector contributes sector-size/4 entries, indexed by sector number.
        m_fat.reserve(fatSectors.size() * m_sectorSize / 4);
        for (const uint32_t fs : fatSectors) {
            const uint8_t *s = sector(fs);
            for (size_t i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(getU32(s + 4 * i));
        }

        // The directory is a FAT chain of 128-byte entries; it must hold at least one entry, the
        // root.
        m_directory = readChain(firstDir, m_fat, m_sectorSize, m_fileSectors, [this](uint32_t n) { return sector(n); });
        if (m_directory.size() < 128)
            damaged("the directory is missing");
        const uint8_t *rootEntry = m_directory.data();
        // Entry 0 must carry type 5 at byte 66.
        if (rootEntry[66] != 5)
            damaged("the root entry is missing");
        // A special value as the mini FAT start means there is no mini FAT. m_miniFat then stays
        // empty, so any mini chain read later is reported as broken.
        const Bytes miniFatBytes = firstMiniFat >= EndOfChain - 1 ? Bytes{}
                                   : readChain(firstMiniFat, m_fat, m_sectorSize, m_fileSectors,
                                               [this](uint32_t n) { return sector(n); });
        for (size_t i = 0; i + 4 <= miniFatBytes.size(); i += 4)
            m_miniFat.push_back(getU32(miniFatBytes.data() + i));
        // The root entry's start sector and size describe the mini stream, which is stored as an
        // ordinary FAT chain. Trimming it to the root's size keeps sector padding out of the
        // bounds used for mini sectors.
        const uint32_t rootStart = getU32(rootEntry + 116);
        const uint64_t rootSize = entrySize(rootEntry);
        if (rootStart < EndOfChain - 1) {
            m_miniStream = readChain(rootStart, m_fat, m_sectorSize, m_fileSectors, [this](uint32_t n) { return sector(n); });
            if (m_miniStream.size() > rootSize)
                m_miniStream.resize(static_cast<size_t>(rootSize));
        }
    }

    // Builds the entry tree from directory entry 0. seen holds one flag per 128-byte entry, so an
    // id reached twice, through a cycle or a shared subtree, is reported as damage.
    CompoundEntry tree()
    {
        CompoundEntry root;
        root.storage = true;
        root.name = entryName(0);
        std::copy_n(m_directory.data() + 80, 16, root.clsid.begin());
        std::vector<bool> seen(m_directory.size() / 128, false);
        seen[0] = true;
        addChildren(root, getU32(m_directory.data() + 76), seen, 0);
        return root;
    }

private:
    // Returns a pointer to sector n. For a cut-short last sector the pointer is into m_partial and
    // holds only until the next such call. Example: with 512-byte sectors and a 1,300-byte file,
    // sector 1 starts at 1,024, so its 276 bytes are copied and the other 236 are zero.
    const uint8_t *sector(uint32_t n)
    {
        const uint64_t offset = (static_cast<uint64_t>(n) + 1) * m_sectorSize;
        if (n >= EndOfChain - 1 || offset >= m_file.size())
            damaged("a sector lies beyond the end of the file");
        if (offset + m_sectorSize > m_file.size()) {
            // A last sector cut short: read what is there, the rest as zeros.
            m_partial.assign(m_sectorSize, 0);
            std::copy(m_file.begin() + static_cast<std::ptrdiff_t>(offset), m_file.end(), m_partial.begin());
            return m_partial.data();
        }
        return m_file.data() + offset;
    }

    // Follows a chain of at most `units` steps: a chain never holds more sectors than
    // the file (or the mini stream) has, so any longer one loops.
    static Bytes readChain(uint32_t start, const std::vector<uint32_t> &fat, size_t unit, size_t units,
                           const std::function<const uint8_t *(uint32_t)> &at)
    {
        Bytes out;
        uint32_t n = start;
        size_t steps = 0;
        // A chain longer than the table or the unit count must revisit a sector, so passing either
        // limit is reported instead of looping.
        const size_t limit = std::min(fat.size(), units);
        while (n != EndOfChain) {
            if (n >= fat.size() || ++steps > limit)
                damaged("a sector chain is broken or loops");
            const uint8_t *p = at(n);
            // Whole units are copied, so the result is a multiple of unit and callers trim it to
            // the real size.
            out.insert(out.end(), p, p + unit);
            n = fat[n];
        }
        return out;
    }

    // Reads the size at offset 120; version 4 entries add the high 32 bits from offset 124.
    uint64_t entrySize(const uint8_t *e) const
    {
        // Version 3 files may leave garbage in the high half of the size.
        return m_version == 3 ? getU32(e + 120) : (getU32(e + 120) | (static_cast<uint64_t>(getU32(e + 124)) << 32));
    }

    // The byte length at offset 64 includes the terminator and is capped at 64, that is 32 code
    // units, and reading stops at the first zero unit. A length of 18 for "Workbook" therefore
    // yields its 8 units.
    std::u16string entryName(size_t index) const
    {
        const uint8_t *e = m_directory.data() + index * 128;
        const size_t bytes = std::min<size_t>(getU16(e + 64), 64);
        std::u16string name;
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            const char16_t c = static_cast<char16_t>(getU16(e + i));
            if (c == 0)
                break;
            name.push_back(c);
        }
        return name;
    }

    // Chooses storage by the header's cutoff. A size below it is read as a mini chain of 64-byte
    // units inside m_miniStream, and any other size as a FAT chain.
    Bytes streamData(const uint8_t *e)
    {
        const uint32_t start = getU32(e + 116);
        const uint64_t size = entrySize(e);
        // An empty stream has no chain to follow, whatever its start field holds.
        if (size == 0)
            return {};
        Bytes data;
        if (size < m_miniCutoff) {
            data = readChain(start, m_miniFat, 64, m_miniStream.size() / 64, [this](uint32_t n) {
                const uint64_t off = static_cast<uint64_t>(n) * 64;
                if (off + 64 > m_miniStream.size())
                    damaged("a mini sector lies beyond the mini stream");
                return m_miniStream.data() + off;
            });
        } else {
            data = readChain(start, m_fat, m_sectorSize, m_fileSectors, [this](uint32_t n) { return sector(n); });
        }
        // The chain must cover the declared size; the surplus of the last sector is cut off.
        if (data.size() < size)
            damaged("a stream is shorter than its directory entry says");
        data.resize(static_cast<size_t>(size));
        // Streams never share sectors, so together they fit in the file (the small ones
        // once more inside the mini stream); entries that all name one long chain would
        // otherwise multiply it.
        m_streamBytes += data.size();
        if (m_streamBytes > m_file.size() + m_miniStream.size())
            damaged("the streams claim more than the file holds");
        return data;
    }

    // Walks the sibling tree below a storage in name order.
    void addChildren(CompoundEntry &parent, uint32_t id, std::vector<bool> &seen, int depth)
    {
        // Siblings are visited left subtree, then the entry, then the right subtree, so children
        // are appended in the tree's order.
        if (id == NoStream)
            return;
        // A depth above 256 counts as damage, which bounds the recursion.
        if (id >= seen.size() || seen[id] || depth > 256)
            damaged("the directory tree is inconsistent");
        seen[id] = true;
        const uint8_t *e = m_directory.data() + static_cast<size_t>(id) * 128;
        addChildren(parent, getU32(e + 68), seen, depth + 1);
        const uint8_t type = e[66];
        // Only storages (1) and streams (2) become entries; other types are dropped while their
        // siblings are still walked.
        if (type == 1 || type == 2) {
            CompoundEntry child;
            child.name = entryName(id);
            child.storage = type == 1;
            std::copy_n(e + 80, 16, child.clsid.begin());
            if (child.storage)
                addChildren(child, getU32(e + 76), seen, depth + 1);
            else
                child.data = streamData(e);
            parent.children.push_back(std::move(child));
        }
        addChildren(parent, getU32(e + 72), seen, depth + 1);
    }

    const Bytes &m_file;
    size_t m_sectorSize = 512;
    size_t m_fileSectors = 0;
    size_t m_streamBytes = 0;
    // Set from the header; entrySize reads only 32 bits of size when it is 3.
    uint16_t m_version = 3;
    // Replaced by the header's cutoff; streamData compares against this value.
    uint32_t m_miniCutoff = MiniCutoff;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    Bytes m_directory;
    Bytes m_miniStream;
    // Scratch buffer for a cut-short last sector, reused by each such sector() call.
    Bytes m_partial;
};

// One directory entry being written. entry points into the CompoundFile's tree, which must not
// change while serialize runs. left, right and child are directory ids, and start and size are
// filled in only for streams and the root.
struct FlatEntry {
    const CompoundEntry *entry;
    uint32_t left = NoStream, right = NoStream, child = NoStream;
    uint32_t start = EndOfChain;
    uint64_t size = 0;
};

// Gives each entry of a storage an id and links its children as a balanced tree.
void flatten(const CompoundEntry &storage, size_t selfIndex, std::vector<FlatEntry> &out)
{
    std::vector<const CompoundEntry *> kids;
    for (const auto &c : storage.children)
        kids.push_back(&c);
    // Directory order decides which child becomes the root of each subtree.
    std::sort(kids.begin(), kids.end(), [](auto *a, auto *b) { return nameLess(a->name, b->name); });
    std::vector<uint32_t> ids;
    for (auto *k : kids) {
        // Children get consecutive ids in name order before any grandchild is numbered, so a
        // storage's children always occupy one contiguous id range.
        ids.push_back(static_cast<uint32_t>(out.size()));
        out.push_back(FlatEntry{k});
    }
    std::function<uint32_t(size_t, size_t)> build = [&](size_t lo, size_t hi) -> uint32_t {
        if (lo >= hi)
            return NoStream;
        // Taking the middle element balances the tree. Five children at positions 0..4 put 2 at
        // the root, 1 on its left with left child 0, and 4 on its right with left child 3.
        const size_t mid = (lo + hi) / 2;
        out[ids[mid]].left = build(lo, mid);
        out[ids[mid]].right = build(mid + 1, hi);
        return ids[mid];
    };
    out[selfIndex].child = build(0, ids.size());
    for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i]->storage)
            flatten(*kids[i], ids[i], out);
}

} // namespace

// The Reader exists only during parse; every stream's bytes are copied into the entry tree, so the
// result does not refer to file.
CompoundFile CompoundFile::parse(const Bytes &file)
{
    Reader reader(file);
    CompoundFile cf;
    cf.m_root = reader.tree();
    return cf;
}

// Only direct children that are streams are searched; the first match under upper16 folding wins,
// and a storage of that name is ignored.
const Bytes *CompoundFile::stream(std::u16string_view name) const
{
    for (const auto &c : m_root.children)
        if (!c.storage && sameName(c.name, name))
            return &c.data;
    return nullptr;
}

// A new stream is appended to the root with a zero class id. serialize sorts and links the entries
// again, so insertion order does not matter.
void CompoundFile::setStream(std::u16string_view name, Bytes data)
{
    for (auto &c : m_root.children)
        if (!c.storage && sameName(c.name, name)) {
            c.data = std::move(data);
            return;
        }
    m_root.children.push_back(CompoundEntry{std::u16string(name), false, std::move(data), {}, {}});
}

Bytes CompoundFile::serialize() const
{
    // Always writes 512-byte sectors, that is version 3.
    constexpr size_t S = 512;
    // Entry 0 is the root, and flatten appends every other entry after it.
    std::vector<FlatEntry> flat{FlatEntry{&m_root}};
    flatten(m_root, 0, flat);

    // Sector-sized streams first, then the mini stream holding the small ones.
    std::vector<uint32_t> fat;
    Bytes body; // every sector after the header, in order
    // Appends size bytes as consecutive sectors whose FAT entries each link to the next and end
    // with EndOfChain, pads the body to a whole sector, and returns the first sector number.
    // Example: 5,000 bytes take sectors n and n+1, with fat[n] = n+1 and fat[n+1] = EndOfChain.
    auto allocate = [&](const uint8_t *data, size_t size) -> uint32_t {
        const size_t count = (size + S - 1) / S;
        const auto first = static_cast<uint32_t>(fat.size());
        for (size_t i = 0; i < count; ++i)
            fat.push_back(i + 1 == count ? EndOfChain : static_cast<uint32_t>(fat.size() + 1));
        body.insert(body.end(), data, data + size);
        body.resize(fat.size() * S, 0);
        return first;
    };

    Bytes mini;
    std::vector<uint32_t> miniFat;
    for (size_t i = 1; i < flat.size(); ++i) {
        auto &f = flat[i];
        if (f.entry->storage)
            continue;
        const Bytes &d = f.entry->data;
        f.size = d.size();
        // An empty stream gets no sectors, only EndOfChain and size 0.
        if (d.empty()) {
            f.start = EndOfChain;
        } else if (d.size() >= MiniCutoff) {
            f.start = allocate(d.data(), d.size());
        } else {
            // Mini sectors are 64 bytes: a 100-byte stream takes two, linked as in allocate, and
            // is zero-padded to 128 bytes.
            const size_t count = (d.size() + 63) / 64;
            f.start = static_cast<uint32_t>(miniFat.size());
            for (size_t k = 0; k < count; ++k)
                miniFat.push_back(k + 1 == count ? EndOfChain : static_cast<uint32_t>(miniFat.size() + 1));
            mini.insert(mini.end(), d.begin(), d.end());
            mini.resize(miniFat.size() * 64, 0);
        }
    }
    uint32_t miniFatStart = EndOfChain;
    uint32_t miniFatSectors = 0;
    // The mini stream is stored like a large stream and owned by the root entry. The mini FAT
    // follows it, with its unused tail filled with 0xFF bytes that read back as FreeSector.
    if (!mini.empty()) {
        flat[0].start = allocate(mini.data(), mini.size());
        flat[0].size = mini.size();
        Bytes mf;
        ByteWriter w(mf);
        for (auto v : miniFat)
            w.u32(v);
        miniFatSectors = static_cast<uint32_t>((mf.size() + S - 1) / S);
        mf.resize(miniFatSectors * S, 0xFF);
        miniFatStart = allocate(mf.data(), mf.size());
    }

    Bytes dir;
    for (const auto &f : flat) {
        const size_t at = dir.size();
        dir.resize(at + 128, 0);
        uint8_t *e = dir.data() + at;
        // Names longer than 31 code units are cut so that name and terminator fit the 64-byte
        // field; the stored length counts the terminator.
        const std::u16string name = f.entry->name.substr(0, 31);
        for (size_t k = 0; k < name.size(); ++k)
            setU16(e + 2 * k, name[k]);
        setU16(e + 64, static_cast<uint16_t>(2 * (name.size() + 1)));
        // Entry 0 is written with type 5, a storage with 1 and a stream with 2.
        e[66] = &f == &flat[0] ? 5 : (f.entry->storage ? 1 : 2);
        e[67] = 1; // black
        setU32(e + 68, f.left);
        setU32(e + 72, f.right);
        setU32(e + 76, f.child);
        std::copy(f.entry->clsid.begin(), f.entry->clsid.end(), e + 80);
        // Storages other than the root get start sector 0; only the root and streams carry a
        // chain.
        setU32(e + 116, f.entry->storage && &f != &flat[0] ? 0 : f.start);
        // Only the low 32 bits of the size are written.
        setU32(e + 120, static_cast<uint32_t>(f.size));
    }
    // A 512-byte sector holds four 128-byte entries, so the directory is padded to a multiple of
    // four.
    while (dir.size() % S) {
        // Unused entries: empty name, no siblings, no child.
        const size_t at = dir.size();
        dir.resize(at + 128, 0);
        for (const size_t field : {68, 72, 76})
            setU32(dir.data() + at + field, NoStream);
    }
    const uint32_t dirStart = allocate(dir.data(), dir.size());

    // The FAT describes itself and the DIFAT sectors too, so size them together.
    const size_t perFat = S / 4;
    const size_t perDifat = perFat - 1;
    size_t fatCount = 0, difatCount = 0;
    // Adding FAT and DIFAT sectors adds sectors the FAT must also cover, so the counts are
    // recomputed until they stop changing. Example: 200 other sectors need 2 FAT sectors, and 202
    // still need 2, so the loop stops. Beyond 109 FAT sectors, DIFAT sectors of 127 entries each
    // list the rest.
    for (;;) {
        const size_t total = fat.size() + fatCount + difatCount;
        const size_t needFat = (total + perFat - 1) / perFat;
        const size_t needDifat = needFat > 109 ? (needFat - 109 + perDifat - 1) / perDifat : 0;
        if (needFat == fatCount && needDifat == difatCount)
            break;
        fatCount = needFat;
        difatCount = needDifat;
    }
    const auto fatFirst = static_cast<uint32_t>(fat.size());
    for (size_t i = 0; i < fatCount; ++i)
        fat.push_back(FatSector);
    const auto difatFirst = static_cast<uint32_t>(fat.size());
    for (size_t i = 0; i < difatCount; ++i)
        fat.push_back(DifatSector);
    // Pads the FAT to whole sectors with FreeSector.
    fat.resize(fatCount * perFat, FreeSector);

    Bytes out(S, 0);
    uint8_t *h = out.data();
    std::copy(Signature, Signature + 8, h);
    setU16(h + 0x18, 0x003E);
    setU16(h + 0x1A, 3);
    setU16(h + 0x1C, 0xFFFE);
    // Shift 9 gives 512-byte sectors and 6 gives 64-byte mini sectors, the values the reader
    // accepts.
    setU16(h + 0x1E, 9);
    setU16(h + 0x20, 6);
    setU32(h + 0x2C, static_cast<uint32_t>(fatCount));
    setU32(h + 0x30, dirStart);
    setU32(h + 0x38, MiniCutoff);
    setU32(h + 0x3C, miniFatStart);
    setU32(h + 0x40, miniFatSectors);
    setU32(h + 0x44, difatCount ? difatFirst : EndOfChain);
    setU32(h + 0x48, static_cast<uint32_t>(difatCount));
    // The first 109 FAT sector numbers live in the header; unused slots are FreeSector.
    for (size_t i = 0; i < 109; ++i)
        setU32(h + 0x4C + 4 * i, i < fatCount ? static_cast<uint32_t>(fatFirst + i) : FreeSector);

    // File order is header, body (large streams, mini stream, mini FAT, directory), FAT sectors,
    // then DIFAT sectors. This matches the sector numbers handed out above.
    out.insert(out.end(), body.begin(), body.end());
    for (size_t i = 0; i < fatCount; ++i)
        for (size_t k = 0; k < perFat; ++k) {
            uint8_t b[4];
            setU32(b, fat[i * perFat + k]);
            out.insert(out.end(), b, b + 4);
        }
    size_t nextFat = 109;
    // Each DIFAT sector continues the FAT list from index 109 and ends with the next DIFAT
    // sector's number or EndOfChain.
    for (size_t d = 0; d < difatCount; ++d) {
        Bytes sec(S, 0xFF);
        for (size_t k = 0; k < perDifat; ++k, ++nextFat)
            setU32(sec.data() + 4 * k, nextFat < fatCount ? static_cast<uint32_t>(fatFirst + nextFat) : FreeSector);
        setU32(sec.data() + 4 * perDifat, d + 1 < difatCount ? static_cast<uint32_t>(difatFirst + d + 1) : EndOfChain);
        out.insert(out.end(), sec.begin(), sec.end());
    }
    return out;
}

} // namespace kadrela::xls
