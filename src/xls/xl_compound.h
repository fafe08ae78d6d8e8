#pragma once
// The compound file (OLE2 structured storage) that carries an Excel 97 workbook: a small
// file system of storages and streams inside one file. We read version 3 and 4 files with
// their mini stream and extra FAT-location (DIFAT) sectors, and write version 3 files
// (512-byte sectors) that put streams under 4096 bytes into the mini stream, as Excel does.

#include "xls/xl_bytes.h"

#include <array>
#include <string>
#include <vector>

namespace kadrela::xls {

struct CompoundEntry {
    std::u16string name;
    bool storage = false;          // a storage holds children; a stream holds data
    Bytes data;                    // the stream's contents
    std::vector<CompoundEntry> children;
    std::array<uint8_t, 16> clsid{};
};

class CompoundFile {
public:
    // Parses a whole file; throws XlsError when it is not a compound file or is damaged.
    static CompoundFile parse(const Bytes &file);
    Bytes serialize() const;

    CompoundEntry &root() { return m_root; }
    const CompoundEntry &root() const { return m_root; }

    // A stream directly below the root, found without regard to case; null when missing.
    const Bytes *stream(std::u16string_view name) const;
    // Replaces the stream of that name below the root, or adds it.
    void setStream(std::u16string_view name, Bytes data);

private:
    CompoundEntry m_root{u"Root Entry", true, {}, {}, {}};
};

} // namespace kadrela::xls
