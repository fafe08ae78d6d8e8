#pragma once
// Little-endian reading and writing of the byte arrays that make up compound files and
// BIFF records. Every read is bounds-checked: the bytes come from files other programs
// wrote and are not trusted.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kadrela::xls {

using Bytes = std::vector<uint8_t>;

// A workbook that cannot be read or written: damaged, truncated, not a workbook, or a
// limit of the file format reached. The message names what was wrong.
class XlsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline uint16_t getU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline double getF64(const uint8_t *p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void setU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void setU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void setF64(uint8_t *p, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Appends little-endian values to a byte array.
class ByteWriter {
public:
    explicit ByteWriter(Bytes &out) : m_out(out) {}
    void u8(uint8_t v) { m_out.push_back(v); }
    void u16(uint16_t v)
    {
        m_out.push_back(static_cast<uint8_t>(v));
        m_out.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f64(double d)
    {
        uint8_t b[8];
        setF64(b, d);
        m_out.insert(m_out.end(), b, b + 8);
    }
    void bytes(const uint8_t *p, size_t n) { m_out.insert(m_out.end(), p, p + n); }
    void bytes(const Bytes &b) { m_out.insert(m_out.end(), b.begin(), b.end()); }
    void zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }

private:
    Bytes &m_out;
};

// Reads little-endian values from a byte range; running past the end throws.
class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size, const char *what) : m_data(data), m_size(size), m_what(what) {}
    explicit ByteReader(const Bytes &b, const char *what = "record") : ByteReader(b.data(), b.size(), what) {}

    size_t pos() const { return m_pos; }
    size_t remaining() const { return m_size - m_pos; }
    void need(size_t n) const
    {
        if (n > m_size - m_pos)
            throw XlsError(std::string("The workbook is damaged: a ") + m_what + " record is shorter than its contents");
    }
    uint8_t u8() { need(1); return m_data[m_pos++]; }
    uint16_t u16() { need(2); const auto v = getU16(m_data + m_pos); m_pos += 2; return v; }
    uint32_t u32() { need(4); const auto v = getU32(m_data + m_pos); m_pos += 4; return v; }
    double f64() { need(8); const auto v = getF64(m_data + m_pos); m_pos += 8; return v; }
    const uint8_t *take(size_t n) { need(n); const auto *p = m_data + m_pos; m_pos += n; return p; }
    void skip(size_t n) { need(n); m_pos += n; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    const char *m_what;
};

} // namespace kadrela::xls
