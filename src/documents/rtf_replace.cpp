#include "documents/rtf_replace.h"

#include "base/cp1250.h"
#include "base/files.h"
#include "storage/interaction.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kadrela::documents {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view EmptyValue = "..........";
constexpr int LastOutputNumber = 999;

unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Position of `needle` in `hay` from `from`, ASCII letters compared without regard to case.
size_t findIgnoringCase(std::string_view hay, std::string_view needle, size_t from)
{
    if (needle.empty() || needle.size() > hay.size())
        return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size()
               && lowerAscii(static_cast<unsigned char>(hay[i + k])) == lowerAscii(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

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

} // namespace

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

std::vector<std::string> RtfReplace::readTemplate() const
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        throw fileError("Cannot read the template", source);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw fileError("Cannot read the template", source);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = bytes.size();
        size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.emplace_back(bytes.substr(start, stop - start));
        start = last ? bytes.size() : end + 1;
    }
    return lines;
}

void RtfReplace::appendLines(const std::vector<std::string> &lines) const
{
    writeFile(destination, lines, std::ios::app);
}

bool RtfReplace::beginDocument()
{
    m_pairs.clear();
    m_cursor = -1;
    std::error_code ec;
    if (source.empty() || !std::filesystem::is_regular_file(source, ec))
        return false;
    writeFile(destination, {}, std::ios::trunc);
    const std::vector<std::string> lines = readTemplate();
    if (lines.empty()) {
        std::filesystem::remove(destination, ec);
        return false;
    }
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
    m_pairs.push_back(Pair{base::utf8ToCp1250(placeholder), std::move(rtf)});
}

bool RtfReplace::fillBodyLine(const std::string &line, std::string &out)
{
    std::vector<Segment> segments{{line, false}};
    bool replaced = false;
    for (size_t n = 0; n < m_pairs.size(); ++n) {
        const std::string &placeholder = m_pairs[n].placeholder;
        if (placeholder.empty())
            continue;
        size_t si = 0;
        size_t from = 0;
        while (si < segments.size()) {
            if (segments[si].inserted) {
                ++si;
                from = 0;
                continue;
            }
            const size_t at = findIgnoringCase(segments[si].text, placeholder, from);
            if (at == std::string::npos) {
                ++si;
                from = 0;
                continue;
            }
            size_t used = n;
            if (m_cursor >= 0 && m_pairs[static_cast<size_t>(m_cursor)].placeholder == placeholder)
                used = static_cast<size_t>(m_cursor);
            const std::string &value = m_pairs[used].value.empty() ? std::string(EmptyValue) : m_pairs[used].value;
            Segment after{segments[si].text.substr(at + placeholder.size()), false};
            segments[si].text.erase(at);
            segments.insert(segments.begin() + static_cast<long>(si) + 1, {Segment{value, true}, std::move(after)});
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
            si += 2; // behind the inserted value
            from = 0;
        }
    }
    if (!replaced)
        m_cursor = -1;
    out.clear();
    for (const auto &s : segments)
        out += s.text;
    return replaced;
}

void RtfReplace::writeFilledBodyLine(const std::string &line, std::vector<std::string> &out)
{
    std::string filled;
    fillBodyLine(line, filled);
    out.push_back(filled);
    // A line holding a repeated placeholder is written once per value of its run. One
    // cursor serves all runs, so a line holding two repeated placeholders could cycle: the
    // copies stop after as many as there are pairs.
    size_t copies = 1;
    while (m_cursor >= 0 && copies <= m_pairs.size()) {
        fillBodyLine(line, filled);
        out.push_back(filled);
        ++copies;
    }
    m_cursor = -1;
}

void RtfReplace::appendBody(int copies)
{
    const std::vector<std::string> lines = readTemplate();
    std::vector<std::string> out;
    for (int k = 1; k <= copies; ++k) {
        size_t i = 0;
        size_t pard = std::string::npos;
        for (; i < lines.size(); ++i) {
            pard = lines[i].find("\\pard");
            if (pard != std::string::npos)
                break;
        }
        if (i == lines.size())
            break; // a template without "\pard" is all header: no body to copy
        if (k > 1)
            out.emplace_back("\\page");
        std::string current = lines[i].substr(pard);
        int depth = 1 + braceBalance(current);
        while (depth != 0 && i + 1 < lines.size()) {
            if (!current.empty())
                writeFilledBodyLine(current, out);
            current = lines[++i];
            depth += braceBalance(current);
        }
        std::string closing = trimSpaces(current);
        if (!closing.empty())
            closing.pop_back(); // the document's closing brace
        if (!closing.empty())
            writeFilledBodyLine(closing, out);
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
    m_pairs.clear();
    m_cursor = -1;
}

std::string RtfReplace::fillWholeLine(const std::string &line) const
{
    std::vector<Segment> segments{{line, false}};
    std::vector<std::string> done; // placeholders already handled: later runs take the first value
    for (const auto &pair : m_pairs) {
        if (pair.placeholder.empty())
            continue;
        bool seen = false;
        for (const auto &d : done)
            if (findIgnoringCase(d, pair.placeholder, 0) == 0 && d.size() == pair.placeholder.size())
                seen = true;
        if (seen)
            continue;
        done.push_back(pair.placeholder);
        for (size_t si = 0; si < segments.size(); ++si) {
            if (segments[si].inserted)
                continue;
            const size_t at = findIgnoringCase(segments[si].text, pair.placeholder, 0);
            if (at == std::string::npos)
                continue;
            Segment after{segments[si].text.substr(at + pair.placeholder.size()), false};
            segments[si].text.erase(at);
            segments.insert(segments.begin() + static_cast<long>(si) + 1, {Segment{pair.value, true}, std::move(after)});
            // The loop goes on with the inserted value (skipped) and then the rest.
        }
    }
    std::string out;
    for (const auto &s : segments)
        out += s.text;
    return out;
}

void RtfReplace::fillWholeTemplate(std::string_view marker)
{
    const std::vector<std::string> lines = readTemplate();
    std::vector<std::string> out;
    out.reserve(lines.size());
    bool filling = false;
    for (const auto &line : lines) {
        if (!filling && !marker.empty() && line.find(marker) != std::string::npos)
            filling = true;
        out.push_back(filling ? fillWholeLine(line) : line);
    }
    writeFile(destination, out, std::ios::trunc);
    m_pairs.clear();
    m_cursor = -1;
}

void RtfReplace::openOutput(storage::Interaction &ui) const
{
    if (!destination.empty() && !destination.parent_path().empty())
        ui.openWithAssociatedProgram(destination);
}

} // namespace kadrela::documents
