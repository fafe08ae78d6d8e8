#pragma once
// The filler of RTF templates. A template is an ordinary RTF file that the town hall edits
// in its word processor; placeholders in square brackets ("[NUMEP]") are replaced by values
// and the result is written as a new RTF file. The template is processed as bytes in code
// page 1250, line by line; of RTF only the brace balance and the control word "\pard" are
// understood.
//
// Two ways of filling:
// - body mode, for files holding several documents: beginDocument() writes the template's
//   header, then for each document addPair()... and appendBody() write one filled copy of
//   the body (appendPageBreak() between documents), endDocument() closes the file;
// - whole mode, fillWholeTemplate(), for a template filled once.
//
// Values are escaped when added, so that no typed text becomes RTF syntax: a backslash is
// written "\\", braces become round brackets, the capitals Ş and Ţ are written "\'aa" and
// "\'de" and control characters become spaces. Placeholder matching ignores letter case
// and never looks inside a value already inserted. Template lines may end with CR LF or LF
// alone; the output's lines end with CR LF.
//
// Every writing operation opens the output, writes and closes it, so the output is a
// complete file between calls; each clears the pair list at its end. A file that cannot
// be read or written throws std::runtime_error naming it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::documents {

class RtfReplace {
public:
    std::filesystem::path source;      // the template (RTFSursa)
    std::filesystem::path destination; // the output (RTFDest)

    // Value text (UTF-8) as it goes into the RTF: code page 1250 bytes with the escaping
    // described above.
    static std::string escapeValue(std::string_view utf8);

    // Tries prefix + 0 .. 999 + ".rtf" in order; the first name that does not exist, or
    // whose file is not in use and could be deleted, becomes the destination. Returns false,
    // the destination unchanged, when every name is held by a document still open.
    bool pickOutputName(const std::filesystem::path &prefix);

    // Creates the output anew with the template's header and clears the pairs. False when
    // the source is empty or names no file, or the template is empty (the output is then
    // deleted). Throws when the output cannot be created.
    bool beginDocument();

    // A placeholder and its value (UTF-8; escaped here).
    void addPair(std::string_view placeholder, std::string_view value);
    // A placeholder and a value that is RTF already (control words the program builds
    // itself, such as "\tab"); the caller escapes the typed parts with escapeValue().
    void addRtfPair(std::string_view placeholder, std::string rtf);
    void clearPairs() { m_pairs.clear(); }
    size_t pairCount() const { return m_pairs.size(); }

    // Appends `copies` filled copies of the body, separated by a line "\page".
    void appendBody(int copies = 1);
    // Appends the line "\par \page" that separates two documents of one file.
    void appendPageBreak();
    // Appends the line "}" that closes the document.
    void endDocument();
    // Creates the output anew as a filled copy of the whole template: lines before the
    // first line holding `marker` (exact case) are copied unchanged, the others filled.
    void fillWholeTemplate(std::string_view marker);

    // Opens the output with its associated program when a destination is set.
    void openOutput(storage::Interaction &ui) const;

private:
    struct Pair {
        std::string placeholder; // code page 1250 bytes, as given
        std::string value;       // escaped RTF bytes
    };
    struct Segment {
        std::string text;
        bool inserted = false;
    };

    std::vector<std::string> readTemplate() const;
    void appendLines(const std::vector<std::string> &lines) const;
    // Body mode: fills one template line, following and updating the repeat cursor.
    // Returns whether anything was replaced.
    bool fillBodyLine(const std::string &line, std::string &out);
    void writeFilledBodyLine(const std::string &line, std::vector<std::string> &out);
    std::string fillWholeLine(const std::string &line) const;

    std::vector<Pair> m_pairs;
    long m_cursor = -1; // index of the next value of a run being expanded; -1 when idle
};

} // namespace kadrela::documents
