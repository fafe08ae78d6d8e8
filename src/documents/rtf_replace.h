#pragma once
// The filler of RTF templates. A template is an ordinary RTF file that the town hall edits
// in its word processor; placeholders in square brackets ("[NUMEP]") are replaced by values
// and the result is written as a new RTF file. The template is processed line by line; of
// RTF only the brace balance, the control word "\pard" and the ways a letter is written
// ("\'xx", "\uN") are understood.
//
// Two ways of filling:
// - body mode, for files holding several documents: beginDocument() writes the template's
//   header, then for each document addPair()... and appendBody() write one filled copy of
//   the body (appendPageBreak() between documents), endDocument() closes the file;
// - whole mode, fillWholeTemplate(), for a template filled once.
//
// Values are escaped when added, so that no typed text becomes RTF syntax: a backslash is
// written "\\", braces become round brackets and control characters spaces. How letters
// outside ASCII are written depends on the template: one that declares code page 1250 and
// the Central European character set for each of its fonts (the program's own defaults)
// gets code page bytes, each written as its hex escape ("\'ba" for ş, "\'aa" for Ş:
// some readers drop a raw byte outside ASCII); any other template (LibreOffice Writer
// declares no code page and Western fonts, Word its own) gets "\uN" with an ASCII letter
// as the fallback for readers without Unicode, so every reader shows the letter whatever
// the template declares.
//
// Placeholder matching ignores letter case, Romanian letters included, reads the
// template's "\'xx" and "\uN" letters as the letters they stand for, and never looks
// inside a value already inserted. A line that repeats (a placeholder added several times)
// repeats its text: braces of the line that close or open groups of the surrounding
// document are written once, so the document keeps its structure; a repeated line that
// holds no paragraph mark of its own gets one between its copies. Template lines may end
// with CR LF or LF alone; the output's lines end with CR LF.
//
// Filling takes time and memory in proportion to the template's size (and the values'),
// however many placeholders a line holds. A template larger than MaxTemplateBytes is
// refused with a message: templates live in the shared folder, and every workstation that
// fills one would pay for it.
//
// The document is written under a temporary name beside the output (output + ".tmp") and
// takes the output's name only when complete (endDocument(), fillWholeTemplate()); a
// filler destroyed before that removes the temporary file, so a failed document leaves
// nothing behind. Each writing operation clears the pair list at its end. A file that
// cannot be read or written throws std::runtime_error naming it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::documents {

// A template read and prepared for filling, and one of its lines (rtf_replace.cpp).
struct RtfTemplate;
class RtfTemplateLine;

class RtfReplace {
public:
    RtfReplace() = default;
    RtfReplace(const RtfReplace &) = delete;
    RtfReplace &operator=(const RtfReplace &) = delete;
    ~RtfReplace();

    std::filesystem::path source;      // the template (RTFSursa)
    std::filesystem::path destination; // the output (RTFDest)

    // Value text (UTF-8) as the program keeps it until it is written: code page 1250 bytes
    // with the escaping described above (Ş and Ţ as "\'aa" and "\'de").
    static std::string escapeValue(std::string_view utf8);

    static constexpr std::uintmax_t MaxTemplateBytes = 16 * 1024 * 1024;

    // What makes `file` unfit as a template, as a message naming it: missing, larger than
    // MaxTemplateBytes, empty, not RTF, or braces that do not close the document exactly
    // at its end. nullopt when fit.
    static std::optional<std::string> templateProblem(const std::filesystem::path &file);

    // Tries prefix + 0 .. 999 + ".rtf" in order; the first name that does not exist, or
    // whose file is not in use and could be deleted, becomes the destination. Returns false,
    // the destination unchanged, when every name is held by a document still open.
    bool pickOutputName(const std::filesystem::path &prefix);

    // Starts the document with the template's header and clears the pairs. False when the
    // source is empty or names no file, or the template is empty (nothing is left then).
    // Throws when the output cannot be created.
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
    // Appends the line "}" that closes the document and gives it the output's name.
    void endDocument();
    // Writes the output as a filled copy of the whole template: lines before the first
    // line holding `marker` (exact case) are copied unchanged, the others filled.
    void fillWholeTemplate(std::string_view marker);
    // Drops a document begun and not ended.
    void discard();

    // Opens the output with its associated program when a destination is set.
    void openOutput(storage::Interaction &ui) const;

private:
    struct Pair {
        std::string placeholder; // code page 1250 bytes, as given
        std::string key;         // the placeholder's small letters, as the search compares them
        std::string value;       // escaped, code page 1250 letters
        std::string written;     // the value as this template gets it
    };

    // The template's lines; with its body's lines prepared for filling when asked.
    std::shared_ptr<const RtfTemplate> readTemplate(bool withBody) const;
    // The template read when the document began, while the source is the same file.
    const RtfTemplate &documentTemplate();
    std::filesystem::path partialFile() const;
    void appendLines(const std::vector<std::string> &lines) const;
    void publish();
    // Converts the values for the way the template writes letters.
    void prepareValues(const RtfTemplate &t);
    // Body mode: fills one template line, following and updating the repeat cursor.
    // Returns whether anything was replaced.
    bool fillBodyLine(const RtfTemplateLine &line, std::string &out);
    void writeFilledBodyLine(const RtfTemplateLine &line, std::vector<std::string> &out);
    std::string fillWholeLine(const RtfTemplateLine &line) const;

    std::vector<Pair> m_pairs;
    // Read by beginDocument(): a body is filled many times from one reading, and its
    // lines are prepared for the search once.
    std::shared_ptr<const RtfTemplate> m_template;
    long m_cursor = -1;          // index of the next value of a run being expanded; -1 when idle
    bool m_unicodeLetters = false; // letters outside ASCII written as "\uN"
    bool m_started = false;      // a document begun, not yet ended
};

} // namespace kadrela::documents
