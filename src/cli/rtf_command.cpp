// kadrela-cli rtf default NAME FILE — writes a default template the program carries
//   (TITLU, CFISCAL, INSTIINTARE, CONFIRMARE, AIP, AFERENT) to FILE.
// kadrela-cli rtf fill TEMPLATE OUT [--whole MARKER] --set "[NAME]=VALUE" ...
//   [--repeat "[NAME]=V1,V2,..."] — fills TEMPLATE into OUT: one body copy with the pairs
//   in the order given (a --repeat adds its placeholder once per value, so its line
//   repeats), or with --whole the whole template from the first line holding MARKER.
//   A template that is not RTF, is empty or has unbalanced braces is refused, and so is an
//   output that names the template itself.

#include "cli/command.h"
#include "cli/document_console.h"
#include "documents/rtf_replace.h"
#include "storage/templates/rtf_templates.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <stdexcept>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace documents = kadrela::documents;
namespace storage = kadrela::storage;

std::pair<std::string, std::string> splitPair(const std::string &text)
{
    const size_t close = text.find("]=");
    if (text.empty() || text.front() != '[' || close == std::string::npos)
        throw UsageError{"expected \"[NAME]=VALUE\", not " + text};
    return {text.substr(0, close + 1), text.substr(close + 2)};
}

bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec) && !ec)
        return true;
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

int runRtf(const Context &, const Args &args)
{
    if (args.empty())
        throw UsageError{"rtf takes default or fill"};
    if (args[0] == "default") {
        if (args.size() != 3)
            throw UsageError{"rtf default NAME FILE"};
        try {
            kadrela::storage::writeEmbeddedRtfTemplate(args[1], "MODEL", args[2]);
        } catch (const std::invalid_argument &) {
            throw UsageError{"the program carries no template " + args[1]
                             + " (TITLU, CFISCAL, INSTIINTARE, CONFIRMARE, AIP, AFERENT)"};
        }
        std::cout << "written: " << args[2] << "\n";
        return 0;
    }
    if (args[0] != "fill")
        throw UsageError{"rtf takes default or fill"};
    // The pairs keep the order of the arguments, --set and --repeat mixed.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::optional<std::string> marker;
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--set" || a == "--repeat" || a == "--whole") {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            const std::string &v = args[++i];
            if (a == "--whole") {
                marker = v;
            } else if (a == "--set") {
                pairs.push_back(splitPair(v));
            } else {
                const auto [name, list] = splitPair(v);
                size_t start = 0;
                for (;;) {
                    const size_t comma = list.find(',', start);
                    pairs.emplace_back(name, list.substr(start, comma == std::string::npos ? std::string::npos
                                                                                           : comma - start));
                    if (comma == std::string::npos)
                        break;
                    start = comma + 1;
                }
            }
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError{"unknown option " + a};
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        throw UsageError{"rtf fill TEMPLATE OUT"};
    // Writing the output over its own template would lose the template.
    if (sameFile(files[0], files[1]))
        throw UsageError{"the output " + files[1] + " is the template itself"};
    if (const auto problem = documents::RtfReplace::templateProblem(files[0])) {
        std::cerr << *problem << "\n";
        return 1;
    }
    documents::RtfReplace rtf;
    rtf.source = files[0];
    rtf.destination = files[1];
    if (marker) {
        for (const auto &[p, v] : pairs)
            rtf.addPair(p, v);
        rtf.fillWholeTemplate(*marker);
    } else {
        if (!rtf.beginDocument())
            throw std::runtime_error("Cannot read the template " + files[0]);
        for (const auto &[p, v] : pairs)
            rtf.addPair(p, v);
        rtf.appendBody(1);
        rtf.endDocument();
    }
    std::cout << "written: " << files[1] << "\n";
    return 0;
}

const kadrela::cli::CommandRegistration rtfRegistration{
    "rtf",
    "rtf default NAME FILE | rtf fill TEMPLATE OUT [--whole MARKER] --set \"[NAME]=VALUE\"... "
    "[--repeat \"[NAME]=V1,V2\"]   (document templates)",
    &runRtf};

} // namespace
