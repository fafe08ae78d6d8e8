#include "documents/rtf_replace.h"

#include "base/cp1250.h"
#include "base/files.h"
#include "storage/interaction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <stdexcept>
#include <system_error>

namespace kadrela::documents {

namespace {

constexpr std::string_view LineEnd = "\r\n";
const std::string EmptyValue = "..........";
constexpr int LastOutputNumber = 999;

// The small letter of a code page 1250 byte; other bytes unchanged.
unsigned char lowerCp1250(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A; // Š
    case 0x8C: return 0x9C; // Ś
    case 0x8D: return 0x9D; // Ť
    case 0x8E: return 0x9E; // Ž
    case 0x8F: return 0x9F; // Ź
    case 0xA3: return 0xB3; // Ł
    case 0xA5: return 0xB9; // Ą
    case 0xAA: return 0xBA; // Ş
    case 0xAF: return 0xBF; // Ż
    case 0xBC: return 0xBE; // Ľ
    default: break;
    }
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // Ŕ .. Ţ, Ă Â Î among them
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One character of template text at `pos`, as a code page 1250 byte: a plain byte, a hex
// escape "\'xx", or "\uN" (with its delimiting space and its one-character fallback).
// A letter the code page lacks reads as 0, which no placeholder holds.
struct TextUnit {
    unsigned char byte;
    size_t length;
};

TextUnit textUnit(std::string_view s, size_t pos)
{
    if (s[pos] == '\\' && pos + 3 < s.size() && s[pos + 1] == '\'') {
        const int hi = hexDigit(s[pos + 2]), lo = hexDigit(s[pos + 3]);
        if (hi >= 0 && lo >= 0)
            return {static_cast<unsigned char>(hi * 16 + lo), 4};
    }
    if (s[pos] == '\\' && pos + 2 < s.size() && s[pos + 1] == 'u'
        && (isDigit(s[pos + 2]) || (s[pos + 2] == '-' && pos + 3 < s.size() && isDigit(s[pos + 3])))) {
        size_t i = pos + 2;
        const bool negative = s[i] == '-';
        if (negative)
            ++i;
        long n = 0;
        while (i < s.size() && isDigit(s[i]) && n < 100000)
            n = n * 10 + (s[i++] - '0');
        if (negative)
            n = 65536 - n;
        if (i < s.size() && s[i] == ' ')
            ++i;
        if (i < s.size()) { // the fallback for readers without Unicode
            if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == '\'' && hexDigit(s[i + 2]) >= 0 && hexDigit(s[i + 3]) >= 0)
                i += 4;
            else if (s[i] != '\\' && s[i] != '{' && s[i] != '}')
                ++i;
        }
        std::string utf8;
        base::appendUtf8(utf8, static_cast<char32_t>(n));
        const std::string cp = base::utf8ToCp1250(utf8);
        const unsigned char byte = (cp.size() == 1 && (cp[0] != '?' || n == '?')) ? static_cast<unsigned char>(cp[0]) : 0;
        return {byte, i - pos};
    }
    return {static_cast<unsigned char>(s[pos]), 1};
}

struct Match {
    size_t at = std::string_view::npos;
    size_t length = 0;
    bool found() const { return at != std::string_view::npos; }
};

// lowerCp1250 of every byte, looked up.
const std::array<unsigned char, 256> SmallLetters = [] {
    std::array<unsigned char, 256> table{};
    for (size_t c = 0; c < table.size(); ++c)
        table[c] = lowerCp1250(static_cast<unsigned char>(c));
    return table;
}();

// A placeholder as the search compares it: its small letters.
std::string searchKey(std::string_view placeholder)
{
    std::string key(placeholder);
    for (char &c : key)
        c = static_cast<char>(SmallLetters[static_cast<unsigned char>(c)]);
    return key;
}

} // namespace

// A template line with the text unit at each of its bytes decoded once: the small letter
// it stands for and its length. The search for a placeholder then runs over the decoded
// letters (memchr for the first one) instead of decoding the line again for every
// placeholder, position and document.
class RtfTemplateLine {
public:
    explicit RtfTemplateLine(std::string text) : m_text(std::move(text)), m_letters(m_text.size(), '\0'), m_lengths(m_text.size())
    {
        for (size_t i = 0; i < m_text.size(); ++i) {
            const TextUnit u = textUnit(m_text, i);
            m_letters[i] = static_cast<char>(SmallLetters[u.byte]);
            m_lengths[i] = static_cast<uint8_t>(std::min<size_t>(u.length, LongUnit));
            m_longest = std::max(m_longest, u.length);
            m_present[static_cast<unsigned char>(m_letters[i])] = true;
        }
        for (size_t i = 0; i < m_text.size(); ++i) {
            const size_t next = i + (m_lengths[i] == LongUnit ? textUnit(m_text, i).length : m_lengths[i]);
            if (next < m_text.size())
                m_firstTwo.push_back(letterPair(m_letters[i], m_letters[next]));
        }
        std::sort(m_firstTwo.begin(), m_firstTwo.end());
        m_firstTwo.erase(std::unique(m_firstTwo.begin(), m_firstTwo.end()), m_firstTwo.end());
        m_firstTwo.shrink_to_fit();
    }

    const std::string &text() const { return m_text; }

    // Whether the whole line holds the placeholder `key`: at once false when no unit of the
    // line reads as the placeholder's first letter, or none followed by its second one, as
    // on most lines for most placeholders.
    bool holds(std::string_view key) const
    {
        if (key.empty() || !m_present[static_cast<unsigned char>(key[0])])
            return false;
        if (key.size() > 1 && !std::binary_search(m_firstTwo.begin(), m_firstTwo.end(), letterPair(key[0], key[1])))
            return false;
        return find(key, 0, m_text.size()).found();
    }

    // The first occurrence of the placeholder `key` (searchKey) in the text [begin, end),
    // read as if the line ended at `end`; the match's position is counted from `begin`.
    Match find(std::string_view key, size_t begin, size_t end) const
    {
        if (key.empty() || begin >= end)
            return {};
        // A unit starting before `tail` ends before `end`, so its decoded letter is the one
        // the shortened text would give; from `tail` on each position is tried in full.
        const size_t tail = end - std::min(end - begin, m_longest);
        for (size_t i = begin; i < tail; ++i) {
            const void *hit = std::memchr(m_letters.data() + i, key[0], tail - i);
            if (!hit)
                break;
            i = static_cast<size_t>(static_cast<const char *>(hit) - m_letters.data());
            if (const size_t length = matchAt(key, i, begin, end))
                return {i - begin, length};
        }
        for (size_t i = tail; i < end; ++i)
            if (const size_t length = matchAt(key, i, begin, end))
                return {i - begin, length};
        return {};
    }

private:
    static constexpr size_t LongUnit = 255; // a length kept as this is decoded again

    static uint16_t letterPair(char first, char second)
    {
        return static_cast<uint16_t>(static_cast<unsigned char>(first) << 8 | static_cast<unsigned char>(second));
    }

    // The length of the text matching `key` from `at`, or 0.
    size_t matchAt(std::string_view key, size_t at, size_t begin, size_t end) const
    {
        size_t j = at;
        for (const char k : key) {
            if (j >= end)
                return 0;
            char letter = m_letters[j];
            size_t length = m_lengths[j];
            if (length == LongUnit || j + length > end) {
                const TextUnit u = textUnit(std::string_view(m_text).substr(begin, end - begin), j - begin);
                letter = static_cast<char>(SmallLetters[u.byte]);
                length = u.length;
            }
            if (letter != k)
                return 0;
            j += length;
        }
        return j - at;
    }

    std::string m_text;
    std::string m_letters;
    std::vector<uint8_t> m_lengths;
    size_t m_longest = 1;
    std::array<bool, 256> m_present{}; // the letters some unit of the line reads as
    std::vector<uint16_t> m_firstTwo;  // sorted: the letters of each unit and the unit after it
};

// The template as read from its file, with what every fill of it needs worked out once.
struct RtfTemplate {
    std::filesystem::path source;
    std::vector<std::string> lines;
    bool unicodeLetters = false; // letters outside ASCII written as "\uN"
    // Body mode: the lines of one copy of the body, in order (none without "\pard").
    std::vector<RtfTemplateLine> body;
};

namespace {

// A line being filled: runs of the template line still searched, and the values inserted
// between them, never searched again. A run is a range of the line, not a copy, and a
// value is pointed to: filling a line costs memory in its length and its pieces, whatever
// the number of placeholders it holds.
struct Piece {
    size_t begin = 0, end = 0;         // the template text [begin, end) of the line
    const std::string *value = nullptr; // or, when set, a value inserted
};

class LineFill {
public:
    explicit LineFill(const RtfTemplateLine &line) : m_line(line), m_pieces{{0, line.text().size(), nullptr}} {}

    using Iterator = std::list<Piece>::iterator;
    Iterator begin() { return m_pieces.begin(); }
    Iterator end() { return m_pieces.end(); }
    // The placeholder `key` in the template piece `p`, as if the piece were all the text.
    Match find(const Piece &p, std::string_view key) const { return m_line.find(key, p.begin, p.end); }

    // Puts `value` in the place of the match in the template piece at `at`; returns the
    // piece of template text behind it.
    Iterator replace(Iterator at, const Match &m, const std::string &value)
    {
        const Piece after{at->begin + m.at + m.length, at->end, nullptr};
        at->end = at->begin + m.at;
        const Iterator inserted = m_pieces.insert(std::next(at), Piece{0, 0, &value});
        return m_pieces.insert(std::next(inserted), after);
    }

    std::string joined() const
    {
        size_t size = 0;
        for (const Piece &p : m_pieces)
            size += p.value ? p.value->size() : p.end - p.begin;
        std::string out;
        out.reserve(size);
        for (const Piece &p : m_pieces) {
            if (p.value)
                out += *p.value;
            else
                out.append(m_line.text(), p.begin, p.end - p.begin);
        }
        return out;
    }

private:
    const RtfTemplateLine &m_line;
    std::list<Piece> m_pieces;
};

// Braces of one line for the depth of the document's groups: a brace right after an
// unescaped backslash ("\{", "\}") is text, not a group; "\\" is an escaped backslash.
int braceBalance(std::string_view line)
{
    int balance = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            ++i; // the escaped character, whatever it is, is skipped
            continue;
        }
        if (c == '{')
            ++balance;
        else if (c == '}')
            --balance;
    }
    return balance;
}

// Positions, ascending, of the braces of a line that no brace of the same line pairs: the
// closers of groups opened before the line and the openers of groups closed after it.
std::vector<size_t> unpairedBraces(std::string_view line)
{
    std::vector<size_t> open, unpaired;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            open.push_back(i);
        } else if (c == '}') {
            if (open.empty())
                unpaired.push_back(i);
            else
                open.pop_back();
        }
    }
    unpaired.insert(unpaired.end(), open.begin(), open.end());
    std::sort(unpaired.begin(), unpaired.end());
    return unpaired;
}

// Whether the line holds one of the control words that end a line of text.
bool holdsLineEnd(std::string_view line)
{
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] != '\\') {
            continue;
        }
        if (!isLetter(line[i + 1])) {
            ++i;
            continue;
        }
        size_t e = i + 1;
        while (e < line.size() && isLetter(line[e]))
            ++e;
        const std::string_view word = line.substr(i + 1, e - i - 1);
        if (word == "par" || word == "line" || word == "cell" || word == "row" || word == "page" || word == "sect")
            return true;
        i = e - 1;
    }
    return false;
}

std::string trimSpaces(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::runtime_error fileError(const std::string &what, const std::filesystem::path &file)
{
    return std::runtime_error(what + " " + file.string());
}

void writeFile(const std::filesystem::path &file, const std::vector<std::string> &lines, std::ios::openmode mode)
{
    std::ofstream out(file, std::ios::binary | mode);
    if (!out)
        throw fileError("Cannot write the document", file);
    for (const auto &line : lines) {
        out << line << LineEnd;
    }
    out.close();
    if (!out)
        throw fileError("Cannot write the document", file);
}

// "Modelul X este prea mare ...", or nothing when the file is within the limit.
std::optional<std::string> tooLarge(const std::filesystem::path &file, std::uintmax_t size)
{
    if (size <= RtfReplace::MaxTemplateBytes)
        return std::nullopt;
    return "Modelul " + file.string() + " este prea mare: " + std::to_string(size) + " octeti, cel mult "
           + std::to_string(RtfReplace::MaxTemplateBytes) + ".\rMicsorati-l (de pilda imaginile din el) si salvati-l din nou.";
}

std::string readBytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw fileError("Cannot read the template", file);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec)
        if (const auto problem = tooLarge(file, size))
            throw std::runtime_error(*problem);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw fileError("Cannot read the template", file);
    return bytes;
}

// The header: the lines before the first line holding "\pard".
std::string headerText(const std::vector<std::string> &lines)
{
    std::string header;
    for (const auto &line : lines) {
        const size_t pard = line.find("\\pard");
        header += line.substr(0, pard);
        if (pard != std::string::npos)
            break;
    }
    return header;
}

// Whether the template's own letters are code page 1250 bytes for every reader: the header
// declares the code page and every font of its font table the Central European character
// set (238) or the symbol one (2). A font without a character set is read in the code page
// by some readers and in their own by others.
bool centralEuropeanTemplate(const std::string &header)
{
    if (header.find("\\ansicpg1250") == std::string::npos)
        return false;
    size_t fonts = 0;
    for (size_t at = header.find("{\\f"); at != std::string::npos; at = header.find("{\\f", at + 1))
        if (at + 3 < header.size() && isDigit(header[at + 3]))
            ++fonts;
    size_t charsets = 0;
    for (size_t at = header.find("\\fcharset"); at != std::string::npos; at = header.find("\\fcharset", at + 1)) {
        size_t i = at + 9;
        int charset = 0;
        while (i < header.size() && isDigit(header[i]))
            charset = charset * 10 + (header[i++] - '0');
        if (charset != 238 && charset != 2)
            return false;
        ++charsets;
    }
    return fonts > 0 && charsets >= fonts;
}

// An ASCII letter standing in for a letter outside ASCII, for readers without Unicode.
char asciiFallback(char32_t c)
{
    static const struct {
        char32_t from;
        char to;
    } letters[] = {
        {0x0103, 'a'}, {0x0102, 'A'}, {0x00E2, 'a'}, {0x00C2, 'A'}, {0x00EE, 'i'}, {0x00CE, 'I'},
        {0x015F, 's'}, {0x015E, 'S'}, {0x0219, 's'}, {0x0218, 'S'}, {0x0163, 't'}, {0x0162, 'T'},
        {0x021B, 't'}, {0x021A, 'T'}, {0x00E1, 'a'}, {0x00C1, 'A'}, {0x00E9, 'e'}, {0x00C9, 'E'},
        {0x00F6, 'o'}, {0x00D6, 'O'}, {0x00FC, 'u'}, {0x00DC, 'U'}, {0x0161, 's'}, {0x0160, 'S'},
    };
    for (const auto &l : letters)
        if (l.from == c)
            return l.to;
    return '?';
}

// A value kept as code page 1250 RTF written with "\uN" letters: every byte outside ASCII
// and every "\'xx" escape becomes the Unicode control word with its fallback, inside a
// group that sets one fallback character whatever the template set.
std::string unicodeLetters(std::string_view value)
{
    std::string out;
    bool inRun = false;
    auto letter = [&](unsigned char byte) {
        const char32_t c = base::cp1250ToUnicode(byte);
        if (!inRun) {
            out += "{\\uc1";
            inRun = true;
        }
        const long n = c > 32767 ? static_cast<long>(c) - 65536 : static_cast<long>(c);
        out += "\\u" + std::to_string(n) + " " + asciiFallback(c);
    };
    auto endRun = [&] {
        if (inRun)
            out += '}';
        inRun = false;
    };
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
            endRun();
            out += "\\\\";
            ++i;
        } else if (c == '\\' && i + 3 < value.size() && value[i + 1] == '\'' && hexDigit(value[i + 2]) >= 0
                   && hexDigit(value[i + 3]) >= 0) {
            letter(static_cast<unsigned char>(hexDigit(value[i + 2]) * 16 + hexDigit(value[i + 3])));
            i += 3;
        } else if (c >= 0x80) {
            letter(c);
        } else {
            endRun();
            out += static_cast<char>(c);
        }
    }
    endRun();
    return out;
}

// A value kept as code page 1250 RTF with every byte outside ASCII written as its hex
// escape "\'xx": readers take the escape in the declared code page, while some drop a raw
// byte outside ASCII.
std::string hexLetters(std::string_view value)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
            continue;
        }
        out += "\\'";
        out += Hex[c >> 4];
        out += Hex[c & 0x0F];
    }
    return out;
}

} // namespace

RtfReplace::~RtfReplace()
{
    discard();
}

std::string RtfReplace::escapeValue(std::string_view utf8)
{
    const std::string bytes = base::utf8ToCp1250(utf8);
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '{': out += '('; break;
        case '}': out += ')'; break;
        case '\\': out += "\\\\"; break;
        case 0xAA: out += "\\'aa"; break; // Ş
        case 0xDE: out += "\\'de"; break; // Ţ
        default:
            // Line breaks and other control characters would split the line or put raw
            // control bytes into the document.
            out += (c < 0x20 || c == 0x7F) ? ' ' : ch;
        }
    }
    return out;
}

std::optional<std::string> RtfReplace::templateProblem(const std::filesystem::path &file)
{
    const std::string name = "Modelul " + file.string();
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return name + " nu exista!";
    if (const auto problem = tooLarge(file, std::filesystem::file_size(file, ec)); problem && !ec)
        return problem;
    const std::string bytes = readBytes(file);
    size_t start = 0;
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\r' || bytes[start] == '\n' || bytes[start] == '\t'))
        ++start;
    if (start == bytes.size())
        return name + " este gol!";
    if (bytes.compare(start, 5, "{\\rtf") != 0)
        return name + " nu este un document RTF!\rSalvati-l din editorul de texte in formatul RTF.";
    // The braces must close the document exactly once, at its end.
    int depth = 0;
    size_t closed = std::string::npos;
    for (size_t i = start; i < bytes.size() && closed == std::string::npos; ++i) {
        const char c = bytes[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            closed = i;
        }
    }
    bool rest = false;
    if (closed != std::string::npos)
        for (size_t i = closed + 1; i < bytes.size() && !rest; ++i)
            rest = !(bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t' || bytes[i] == '\0');
    if (closed == std::string::npos || rest)
        return name + " este deteriorat: acoladele { } nu se inchid la sfarsitul documentului!"
                      "\rDeschideti-l in editorul de texte si salvati-l din nou in formatul RTF.";
    return std::nullopt;
}

bool RtfReplace::pickOutputName(const std::filesystem::path &prefix)
{
    for (int n = 0; n <= LastOutputNumber; ++n) {
        std::filesystem::path candidate = prefix;
        candidate += std::to_string(n) + ".rtf";
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec) && !ec) {
            destination = candidate;
            return true;
        }
        if (base::fileInUse(candidate))
            continue;
        if (std::filesystem::remove(candidate, ec) && !ec) {
            destination = candidate;
            return true;
        }
    }
    return false;
}

std::shared_ptr<const RtfTemplate> RtfReplace::readTemplate(bool withBody) const
{
    auto t = std::make_shared<RtfTemplate>();
    t->source = source;
    const std::string bytes = readBytes(source);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = bytes.size();
        size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        t->lines.emplace_back(bytes.substr(start, stop - start));
        start = last ? bytes.size() : end + 1;
    }
    t->unicodeLetters = !centralEuropeanTemplate(headerText(t->lines));
    if (!withBody)
        return t;

    // The body: from "\pard" of its first line to the line that closes the document,
    // without empty lines and without the document's closing brace.
    const std::vector<std::string> &lines = t->lines;
    size_t i = 0;
    size_t pard = std::string::npos;
    for (; i < lines.size(); ++i) {
        pard = lines[i].find("\\pard");
        if (pard != std::string::npos)
            break;
    }
    if (i == lines.size())
        return t; // a template without "\pard" is all header: no body to copy
    std::string current = lines[i].substr(pard);
    int depth = 1 + braceBalance(current);
    while (depth != 0 && i + 1 < lines.size()) {
        if (!current.empty())
            t->body.emplace_back(std::move(current));
        current = lines[++i];
        depth += braceBalance(current);
    }
    std::string closing = trimSpaces(current);
    if (!closing.empty())
        closing.pop_back(); // the document's closing brace
    if (!closing.empty())
        t->body.emplace_back(std::move(closing));
    return t;
}

const RtfTemplate &RtfReplace::documentTemplate()
{
    if (!m_template || m_template->source != source)
        m_template = readTemplate(true);
    return *m_template;
}

std::filesystem::path RtfReplace::partialFile() const
{
    std::filesystem::path p = destination;
    p += ".tmp";
    return p;
}

void RtfReplace::appendLines(const std::vector<std::string> &lines) const
{
    writeFile(partialFile(), lines, std::ios::app);
}

void RtfReplace::publish()
{
    std::error_code ec;
    std::filesystem::rename(partialFile(), destination, ec);
    if (ec)
        throw std::runtime_error("Cannot write the document " + destination.string() + ": " + ec.message());
    m_started = false;
}

void RtfReplace::discard()
{
    if (!m_started)
        return;
    std::error_code ignored;
    std::filesystem::remove(partialFile(), ignored);
    m_started = false;
}

void RtfReplace::prepareValues(const RtfTemplate &t)
{
    m_unicodeLetters = t.unicodeLetters;
    for (auto &p : m_pairs)
        p.written = m_unicodeLetters ? unicodeLetters(p.value) : hexLetters(p.value);
}

bool RtfReplace::beginDocument()
{
    discard();
    m_pairs.clear();
    m_cursor = -1;
    std::error_code ec;
    if (source.empty() || !std::filesystem::is_regular_file(source, ec))
        return false;
    m_template = readTemplate(true);
    const std::vector<std::string> &lines = m_template->lines;
    if (lines.empty())
        return false;
    m_started = true;
    writeFile(partialFile(), {}, std::ios::trunc);
    std::vector<std::string> header;
    for (const auto &line : lines) {
        const size_t pard = line.find("\\pard");
        if (pard == std::string::npos) {
            header.push_back(line);
            continue;
        }
        std::string front = trimSpaces(std::string_view(line).substr(0, pard));
        if (!front.empty())
            header.push_back(std::move(front));
        break;
    }
    appendLines(header);
    return true;
}

void RtfReplace::addPair(std::string_view placeholder, std::string_view value)
{
    addRtfPair(placeholder, escapeValue(value));
}

void RtfReplace::addRtfPair(std::string_view placeholder, std::string rtf)
{
    std::string bytes = base::utf8ToCp1250(placeholder);
    std::string key = searchKey(bytes);
    m_pairs.push_back(Pair{std::move(bytes), std::move(key), std::move(rtf), {}});
}

bool RtfReplace::fillBodyLine(const RtfTemplateLine &line, std::string &out)
{
    LineFill fill(line);
    bool replaced = false;
    for (size_t n = 0; n < m_pairs.size(); ++n) {
        const std::string &placeholder = m_pairs[n].placeholder;
        const std::string &key = m_pairs[n].key;
        if (!line.holds(key))
            continue;
        LineFill::Iterator piece = fill.begin();
        while (piece != fill.end()) {
            if (piece->value) {
                ++piece;
                continue;
            }
            const Match m = fill.find(*piece, key);
            if (!m.found()) {
                ++piece;
                continue;
            }
            size_t used = n;
            if (m_cursor >= 0 && m_pairs[static_cast<size_t>(m_cursor)].placeholder == placeholder)
                used = static_cast<size_t>(m_cursor);
            const std::string &value = m_pairs[used].written.empty() ? EmptyValue : m_pairs[used].written;
            piece = fill.replace(piece, m, value); // goes on behind the inserted value
            replaced = true;

            size_t run = 1;
            while (used + run < m_pairs.size() && m_pairs[used + run].placeholder == placeholder)
                ++run;
            if (run > 1) {
                m_cursor = static_cast<long>(used + 1);
                n = std::max(n, used + run - 1);
            } else if (m_cursor >= 0 && m_pairs[static_cast<size_t>(m_cursor)].placeholder == placeholder) {
                m_cursor = -1;
            }
        }
    }
    if (!replaced)
        m_cursor = -1;
    out = fill.joined();
    return replaced;
}

void RtfReplace::writeFilledBodyLine(const RtfTemplateLine &templateLine, std::vector<std::string> &out)
{
    std::vector<std::string> copies(1);
    fillBodyLine(templateLine, copies[0]);
    if (m_cursor < 0) {
        out.push_back(std::move(copies[0]));
        return;
    }
    const std::string &line = templateLine.text();
    // A line holding a repeated placeholder is written once per value of its run. One
    // cursor serves all runs, so a line holding two repeated placeholders could cycle: the
    // copies stop after as many as there are pairs.
    const Match anchor = templateLine.find(m_pairs[static_cast<size_t>(m_cursor)].key, 0, line.size());
    while (m_cursor >= 0 && copies.size() <= m_pairs.size()) {
        copies.emplace_back();
        fillBodyLine(templateLine, copies.back());
    }
    m_cursor = -1;

    // The braces of the line that belong to the surrounding document go out once: those in
    // front of the repeated placeholder with the first copy, those behind it with the
    // last. Values hold no unpaired brace, so every copy has the line's unpaired braces in
    // the line's order.
    const std::vector<size_t> lineBraces = unpairedBraces(line);
    const size_t before = anchor.found()
                              ? static_cast<size_t>(std::count_if(lineBraces.begin(), lineBraces.end(),
                                                                  [&](size_t at) { return at < anchor.at; }))
                              : lineBraces.size();
    const bool separate = !holdsLineEnd(line);
    for (size_t c = 0; c < copies.size(); ++c) {
        const std::vector<size_t> braces = unpairedBraces(copies[c]);
        std::string text;
        size_t from = 0;
        for (size_t b = 0; b < braces.size(); ++b) {
            const bool keep = b < before ? c == 0 : c + 1 == copies.size();
            if (keep)
                continue;
            text += copies[c].substr(from, braces[b] - from);
            from = braces[b] + 1;
        }
        text += copies[c].substr(from);
        if (separate && c > 0)
            text.insert(0, "\\par ");
        out.push_back(std::move(text));
    }
}

void RtfReplace::appendBody(int copies)
{
    const RtfTemplate &t = documentTemplate();
    prepareValues(t);
    std::vector<std::string> out;
    for (int k = 1; k <= copies && !t.body.empty(); ++k) {
        if (k > 1)
            out.emplace_back("\\page");
        for (const RtfTemplateLine &line : t.body)
            writeFilledBodyLine(line, out);
    }
    appendLines(out);
    m_pairs.clear();
    m_cursor = -1;
}

void RtfReplace::appendPageBreak()
{
    appendLines({"\\par \\page"});
    m_pairs.clear();
    m_cursor = -1;
}

void RtfReplace::endDocument()
{
    appendLines({"}"});
    publish();
    m_pairs.clear();
    m_cursor = -1;
}

std::string RtfReplace::fillWholeLine(const RtfTemplateLine &line) const
{
    LineFill fill(line);
    std::vector<const std::string *> done; // placeholders already handled: later runs take the first value
    for (const auto &pair : m_pairs) {
        if (pair.placeholder.empty())
            continue;
        if (std::any_of(done.begin(), done.end(), [&](const std::string *key) { return *key == pair.key; }))
            continue;
        done.push_back(&pair.key);
        if (!line.holds(pair.key))
            continue;
        for (LineFill::Iterator piece = fill.begin(); piece != fill.end();) {
            if (piece->value) {
                ++piece;
                continue;
            }
            const Match m = fill.find(*piece, pair.key);
            if (m.found())
                piece = fill.replace(piece, m, pair.written); // goes on behind the inserted value
            else
                ++piece;
        }
    }
    return fill.joined();
}

void RtfReplace::fillWholeTemplate(std::string_view marker)
{
    discard();
    const std::shared_ptr<const RtfTemplate> t = readTemplate(false);
    prepareValues(*t);
    std::vector<std::string> out;
    out.reserve(t->lines.size());
    bool filling = false;
    for (const auto &line : t->lines) {
        if (!filling && !marker.empty() && line.find(marker) != std::string::npos)
            filling = true;
        out.push_back(filling ? fillWholeLine(RtfTemplateLine(line)) : line);
    }
    m_started = true;
    writeFile(partialFile(), out, std::ios::trunc);
    publish();
    m_pairs.clear();
    m_cursor = -1;
}

void RtfReplace::openOutput(storage::Interaction &ui) const
{
    if (!destination.empty() && !destination.parent_path().empty())
        ui.openWithAssociatedProgram(destination);
}

} // namespace kadrela::documents
