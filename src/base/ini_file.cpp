/*
 * Reads and edits INI settings text while keeping the file's own lines, line endings and encoding.
 * Document splits the bytes into lines, parses each line as a section header, a key or something
 * else, compares names in UTF-8, and edits by replacing or inserting lines, encoding them back as
 * the file was encoded. IniFile loads a Document from disk and rewrites it under the file's lock
 * file with replaceFileBytes, or, when the file's folder has an attached store, passes the read or
 * update to that store and turns the store's runtime errors into IniError. iniValue and
 * iniWithValue apply the same parsing to bytes in memory.
 */
#include "base/ini_file.h"

#include "base/cp1250.h"
#include "base/file_lock.h"
#include "base/folder_files.h"
#include "base/text.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kadrela::base {

namespace {

bool isValidUtf8(std::string_view bytes)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        // A decoded U+FFFD counts as invalid unless the bytes were that character itself, written
        // as EF BF BD. A file holding any other undecodable byte is therefore treated as CP1250.
        if (decodeUtf8(bytes, pos) == 0xFFFD && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

struct Line {
    std::string text; // without the line ending, in the file's encoding
    std::string eol;  // "\r\n", "\n", "\r" or "" for a last line without one
};

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string name;  // section name or key, UTF-8, trimmed
    std::string value; // UTF-8, trimmed
};

// The file's lines with what each one holds. Text is compared in UTF-8.
class Document {
public:
    // Read failures become IniError, the error settings callers handle; a missing file loads as an
    // empty document.
    static Document load(const std::filesystem::path &path)
    {
        try {
            return fromBytes(readFileBytes(path));
        } catch (const FolderFileError &e) {
            throw IniError(e.what());
        }
    }

    static Document fromBytes(const std::optional<std::string> &bytes)
    {
        Document doc;
        doc.m_exists = bytes.has_value();
        doc.m_bytes = bytes.value_or(std::string());
        doc.m_utf8 = isValidUtf8(doc.m_bytes);
        size_t start = 0;
        const std::string &b = doc.m_bytes;
        // Lines are split at CR, LF or CRLF, and each line keeps its own ending, so bytes() gives
        // the input back unchanged. For example, "a\r\nb" gives ("a", "\r\n") and ("b", ""). A CR
        // followed by anything but LF is an ending of its own, so "\n\r" is two endings.
        while (start < b.size()) {
            size_t end = start;
            while (end < b.size() && b[end] != '\n' && b[end] != '\r')
                ++end;
            Line line{b.substr(start, end - start), {}};
            if (end < b.size()) {
                if (b[end] == '\r' && end + 1 < b.size() && b[end + 1] == '\n')
                    line.eol = "\r\n";
                else
                    line.eol = std::string(1, b[end]);
            }
            start = end + line.eol.size();
            doc.m_lines.push_back(std::move(line));
        }
        // Lines are parsed only after m_utf8 is set, because parse decodes according to it.
        for (const Line &line : doc.m_lines)
            doc.m_parsed.push_back(doc.parse(line.text));
        return doc;
    }

    bool exists() const { return m_exists; }

    // Index of the key's line, searching every section of that name in order.
    std::optional<size_t> findKey(std::string_view section, std::string_view key) const
    {
        bool inSection = false;
        // inSection is worked out again at every header, so a key is also found in a later repeat
        // of the section after another section in between; the first match in file order wins.
        for (size_t i = 0; i < m_parsed.size(); ++i) {
            const Parsed &p = m_parsed[i];
            if (p.kind == Kind::Section)
                inSection = sameName(p.name, section);
            else if (inSection && p.kind == Kind::Key && sameName(p.name, key))
                return i;
        }
        return std::nullopt;
    }

    const Parsed &parsed(size_t i) const { return m_parsed[i]; }
    const std::vector<Parsed> &allParsed() const { return m_parsed; }

    void set(std::string_view section, std::string_view key, std::string_view value)
    {
        if (const auto found = findKey(section, key)) {
            // Keep the key's own spelling.
            replace(*found, m_parsed[*found].name + "=" + std::string(value));
            return;
        }
        const std::string newLine = std::string(key) + "=" + std::string(value);
        // After the last key (or the header) of the first section of that name.
        std::optional<size_t> insertAfter;
        bool inSection = false;
        // The scan stops at the first header after the section has been found, so the key goes
        // into the first section of that name. Blank lines at the section's end stay after the new
        // key: "[A]\nx=1\n\n[B]" gets the key right after x=1.
        for (size_t i = 0; i < m_parsed.size(); ++i) {
            const Parsed &p = m_parsed[i];
            if (p.kind == Kind::Section) {
                if (insertAfter)
                    break;
                inSection = sameName(p.name, section);
                if (inSection)
                    insertAfter = i;
            } else if (inSection && p.kind != Kind::Other) {
                insertAfter = i;
            } else if (inSection && !trim(m_lines[i].text).empty()) {
                insertAfter = i; // a comment inside the section
            }
        }
        if (insertAfter) {
            insert(*insertAfter + 1, newLine);
        } else {
            // Without such a section, a header and the key are appended at the end of the file.
            insert(m_lines.size(), "[" + std::string(section) + "]");
            insert(m_lines.size(), newLine);
        }
    }

    std::string bytes() const
    {
        std::string out;
        for (const Line &line : m_lines)
            out += line.text + line.eol;
        return out;
    }

    static bool sameName(std::string_view a, std::string_view b)
    {
        // Names match when they are equal without regard to case, or when upperRomanian gives the
        // same text for both.
        return equalsIgnoreCase(a, b) || upperRomanian(a) == upperRomanian(b);
    }

private:
    // A file that is not valid UTF-8 is read and written as CP1250, so edited lines are saved in
    // the same encoding as the rest of the file.
    std::string decode(std::string_view text) const { return m_utf8 ? std::string(text) : cp1250ToUtf8(text); }
    std::string encode(std::string_view text) const { return m_utf8 ? std::string(text) : utf8ToCp1250(text); }

    Parsed parse(std::string_view raw) const
    {
        std::string text = trim(decode(raw));
        // A byte order mark can only begin the first line; it is removed after decoding so that
        // the first section header still parses.
        if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) // byte order mark
            text = trim(text.substr(3));
        Parsed p;
        if (text.empty() || text.front() == ';' || text.front() == '#')
            return p;
        if (text.front() == '[') {
            // The last ']' closes the name, so "[a]b]" names "a]b". A line that starts with '['
            // and has no ']' is neither a header nor a key.
            const size_t close = text.rfind(']');
            if (close != std::string::npos) {
                p.kind = Kind::Section;
                p.name = trim(std::string_view(text).substr(1, close - 1));
            }
            return p;
        }
        // The first '=' splits the line, so a value may hold '=': "k=a=b" gives key k and value
        // a=b.
        const size_t eq = text.find('=');
        if (eq == std::string::npos)
            return p;
        p.kind = Kind::Key;
        p.name = trim(std::string_view(text).substr(0, eq));
        p.value = trim(std::string_view(text).substr(eq + 1));
        return p;
    }

    std::string lineEnding() const
    {
        for (const Line &line : m_lines)
            if (!line.eol.empty())
                return line.eol;
        // A document with no line ending yet gets "\n"; otherwise new lines copy the first ending
        // the file uses.
        return "\n";
    }

    void replace(size_t i, const std::string &utf8Text)
    {
        m_lines[i].text = encode(utf8Text);
        m_parsed[i] = parse(m_lines[i].text);
    }

    void insert(size_t at, const std::string &utf8Text)
    {
        const std::string eol = lineEnding();
        // The line before gets an ending if it had none (a file ending without one).
        if (at > 0 && m_lines[at - 1].eol.empty())
            m_lines[at - 1].eol = eol;
        Line line{encode(utf8Text), eol};
        // Both vectors get the line at the same index, which keeps m_parsed parallel to m_lines.
        m_parsed.insert(m_parsed.begin() + static_cast<std::ptrdiff_t>(at), parse(line.text));
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }

    bool m_exists = false;
    bool m_utf8 = true;
    std::string m_bytes;
    std::vector<Line> m_lines;
    std::vector<Parsed> m_parsed;
};

void checkNames(const std::filesystem::path &path, std::string_view section, std::string_view key,
                std::string_view value)
{
    // The length 3 makes the NUL part of the set; without it the string would stop at "\r\n".
    const auto bad = [](std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; };
    const std::string where = "[" + std::string(section) + "] " + std::string(key) + " in " + path.string();
    // A ']' in a section name would end the header early when the file is read back.
    if (trim(section).empty() || bad(section) || section.find(']') != std::string_view::npos)
        throw IniError("Invalid section name " + where);
    // parse trims names and takes the first '=', so a key holding '=', starting like a header or a
    // comment, or with outer blanks would read back as another key or as none.
    if (trim(key).empty() || bad(key) || key.find('=') != std::string_view::npos || key.front() == '[' ||
        key.front() == ';' || key.front() == '#' || trim(key) != key)
        throw IniError("Invalid key name " + where);
    if (bad(value))
        throw IniError("A value cannot hold line breaks: " + where);
}

} // namespace

// The file as it is spelled on disk. A data folder copied from Windows may hold
// "KADRELA.SET" where we ask for "Kadrela.set"; reading the one and creating the other would
// restart every counter at 1.
std::filesystem::path IniFile::actualPath() const
{
    std::error_code ec;
    if (std::filesystem::exists(m_path, ec) || !m_path.has_filename())
        return m_path;
    const std::filesystem::path folder = m_path.has_parent_path() ? m_path.parent_path() : std::filesystem::path(".");
    const std::string wanted = m_path.filename().string();
    // The first entry equal without regard to case wins. A listing error ends the scan, and the
    // spelling asked for is returned, which is also where a new file is created.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (equalsIgnoreCase(it->path().filename().string(), wanted))
            return m_path.has_parent_path() ? folder / it->path().filename() : it->path().filename();
    return m_path;
}

void IniFile::removeInterruptedWrite() const
{
    // Removing under the file's lock keeps this from deleting the ".tmp" of a writer in the middle
    // of replaceFileBytes. The name follows the on-disk spelling, as replaceFileBytes names its
    // temporary.
    const ExclusiveFileLock lock(lockPath(), m_path.string());
    std::error_code ec;
    std::filesystem::remove(actualPath().string() + ".tmp", ec);
}

std::filesystem::path IniFile::lockPath() const
{
    // Spelled in lower case so that every process finds the same lock whatever case the
    // settings file itself has.
    std::string name = m_path.filename().string();
    // Only ASCII letters are lowered; other bytes keep their value.
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return m_path.parent_path() / (name + ".lock");
}

namespace {

// The store a settings file of a data folder attached to a server lives in; nullptr for a
// file on disk.
std::shared_ptr<FolderFiles> storeOf(const std::filesystem::path &path)
{
    // A bare file name has no folder to look up, so it is always read from disk.
    return path.has_parent_path() ? attachedFolderFiles(path.parent_path()) : nullptr;
}

// Runs work on the file's store. What the store throws when it cannot read or write the
// file (its server out of reach, a statement the server refused) becomes the settings error
// a file on disk gives, naming what was read or written; what the caller's change threw
// (kept in fromChange) passes as it is.
template <typename Work>
auto throughStore(const std::string &what, const std::exception_ptr &fromChange, Work &&work)
{
    // An IniError from the work passes untouched. Because fromChange is taken by reference, an
    // exception the change recorded during work is seen here and rethrown, so the caller gets the
    // change's own exception rather than what the store reported. Exceptions that are not
    // runtime_errors pass as they are.
    try {
        return work();
    } catch (const IniError &) {
        throw;
    } catch (const std::runtime_error &e) {
        if (fromChange)
            std::rethrow_exception(fromChange);
        throw IniError(what + ": " + e.what());
    }
}

std::string keyOf(const std::filesystem::path &path, std::string_view section, std::string_view key)
{
    return "[" + std::string(section) + "] " + std::string(key) + " of " + path.string();
}

// The file's text from its store, or from disk at `actual` (its spelling there).
Document loadDocument(const std::filesystem::path &path, const std::function<std::filesystem::path()> &actual)
{
    if (const auto store = storeOf(path))
        return throughStore("Cannot read " + path.string(), nullptr,
                            [&] { return Document::fromBytes(store->read(path.filename().string())); });
    // actual is called only on the disk path, so no directory listing is done for a file in a
    // store.
    return Document::load(actual());
}

} // namespace

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const
{
    if (const auto store = storeOf(m_path))
        return throughStore("Cannot read " + keyOf(m_path, trim(section), trim(key)), nullptr,
                            [&] { return store->readSetting(m_path.filename().string(), trim(section), trim(key)); });
    const Document doc = Document::load(actualPath());
    if (const auto i = doc.findKey(trim(section), trim(key)))
        return doc.parsed(*i).value;
    return std::nullopt;
}

std::string IniFile::read(std::string_view section, std::string_view key) const
{
    return find(section, key).value_or(std::string());
}

std::vector<std::pair<std::string, std::string>> IniFile::readSection(std::string_view section) const
{
    // Keys of every section of that name are collected in file order, duplicates included.
    const Document doc = loadDocument(m_path, [this] { return actualPath(); });
    std::vector<std::pair<std::string, std::string>> keys;
    bool inSection = false;
    for (const Parsed &p : doc.allParsed()) {
        if (p.kind == Kind::Section)
            inSection = Document::sameName(p.name, trim(section));
        else if (inSection && p.kind == Kind::Key)
            keys.emplace_back(p.name, p.value);
    }
    return keys;
}

std::vector<std::string> IniFile::sectionNames() const
{
    const Document doc = loadDocument(m_path, [this] { return actualPath(); });
    std::vector<std::string> names;
    for (const Parsed &p : doc.allParsed())
        if (p.kind == Kind::Section)
            names.push_back(p.name);
    return names;
}

void IniFile::write(std::string_view section, std::string_view key, std::string_view value)
{
    if (const auto store = storeOf(m_path)) {
        // Names and the value are checked here because the store's updateSetting does not go
        // through this file's checks; counter is false because the value is a plain one.
        checkNames(m_path, section, key, value);
        throughStore("Cannot write " + keyOf(m_path, trim(section), key), nullptr, [&] {
            return store->updateSetting(m_path.filename().string(), trim(section), key,
                                        [&](const std::optional<std::string> &) { return std::string(value); }, false);
        });
        return;
    }
    update(section, key, [&](const std::optional<std::string> &) { return std::string(value); });
}

std::string IniFile::update(std::string_view section, std::string_view key,
                            const std::function<std::string(const std::optional<std::string> &current)> &change)
{
    // The names are checked with an empty value before anything is read; the value is checked only
    // after change has produced it.
    checkNames(m_path, section, key, "");
    const std::string sectionName = trim(section);
    if (const auto store = storeOf(m_path)) {
        std::exception_ptr fromChange;
        return throughStore("Cannot write " + keyOf(m_path, sectionName, key), fromChange, [&] {
            return store->updateSetting(m_path.filename().string(), sectionName, key,
                                        [&](const std::optional<std::string> &current) {
                                            try {
                                                // A value with a line break is refused inside the
                                                // change, so the store writes nothing.
                                                std::string next = change(current);
                                                checkNames(m_path, sectionName, key, next);
                                                return next;
                                            } catch (...) {
                                                // The exception is recorded before it leaves, so
                                                // throughStore can rethrow it in place of the
                                                // store's error.
                                                fromChange = std::current_exception();
                                                throw;
                                            }
                                        },
                                        true);
        });
    }
    // The lock lives until return, across load, change and replacement, which is what keeps two
    // allocations of one key from both reading the same value.
    std::optional<ExclusiveFileLock> lock;
    try {
        lock.emplace(lockPath(), m_path.string());
    } catch (const std::system_error &e) {
        throw IniError("Cannot write " + m_path.string() + ": " + e.code().message());
    }
    const std::filesystem::path actual = actualPath();
    Document doc = Document::load(actual);
    std::optional<std::string> current;
    if (const auto i = doc.findKey(sectionName, key))
        current = doc.parsed(*i).value;
    // If change throws, the lock is released as the stack unwinds and the file is not rewritten.
    std::string next = change(current);
    checkNames(m_path, sectionName, key, next);
    doc.set(sectionName, key, next);
    try {
        // The write goes to the on-disk spelling, so a file that differs only in case is updated
        // rather than joined by a second file.
        replaceFileBytes(actual, doc.bytes());
    } catch (const FolderFileError &e) {
        throw IniError(e.what());
    }
    return next;
}

std::optional<std::string> iniValue(std::string_view bytes, std::string_view section, std::string_view key)
{
    // Bytes that do not decode as UTF-8 are read as CP1250, as for a file on disk.
    const Document doc = Document::fromBytes(std::string(bytes));
    if (const auto i = doc.findKey(trim(section), trim(key)))
        return doc.parsed(*i).value;
    return std::nullopt;
}

std::string iniWithValue(std::string_view bytes, std::string_view section, std::string_view key, std::string_view value)
{
    // The empty path keeps error messages from naming a file that these bytes may not have.
    checkNames("", section, key, value);
    Document doc = Document::fromBytes(std::string(bytes));
    // Only the section is trimmed; the key was already checked to have no outer blanks.
    doc.set(trim(section), key, value);
    return doc.bytes();
}

} // namespace kadrela::base
