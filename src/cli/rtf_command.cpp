// kadrela-cli rtf default NAME FILE — writes a default template the program carries
//   (TITLU, CFISCAL, INSTIINTARE, CONFIRMARE, AIP, AFERENT) to FILE.
// kadrela-cli rtf fill TEMPLATE OUT [--whole MARKER] --set "[NAME]=VALUE" ...
//   [--repeat "[NAME]=V1,V2,..."] — fills TEMPLATE into OUT: one body copy with the pairs
//   in the order given (a --repeat adds its placeholder once per value, so its line
//   repeats), or with --whole the whole template from the first line holding MARKER.
//   A template that is not RTF, is empty or has unbalanced braces is refused, and so is an
//   output that names the template itself.

#include "cli/command.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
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

int runRtf(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"rtf takes default or fill"};
    if (args[0] == "default") {
        const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()), {.minWords = 2, .maxWords = 2});
        const std::string &name = o.words()[0];
        const std::filesystem::path file = o.words()[1];
        kadrela::cli::ConsoleInteraction ui(context, o);
        if (!kadrela::cli::mayWriteOutput(context, ui, file, "Modele"))
            return 1;
        try {
            kadrela::storage::writeEmbeddedRtfTemplate(name, "MODEL", file);
        } catch (const std::invalid_argument &) {
            throw UsageError{"the program carries no template " + name
                             + " (TITLU, CFISCAL, INSTIINTARE, CONFIRMARE, AIP, AFERENT)"};
        }
        std::cout << "written: " << file.string() << "\n";
        return 0;
    }
    if (args[0] != "fill")
        throw UsageError{"rtf takes default or fill"};
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()),
                                    {.values = {"--whole"}, .repeated = {"--set", "--repeat"}, .minWords = 2, .maxWords = 2});
    // The pairs keep the order of the arguments, --set and --repeat mixed.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto &[option, v] : o.given()) {
        if (option == "--set") {
            pairs.push_back(splitPair(v));
        } else if (option == "--repeat") {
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
    }
    const std::optional<std::string> marker = o.text("--whole");
    const std::vector<std::string> &files = o.words();
    // Writing the output over its own template would lose the template.
    if (sameFile(files[0], files[1]))
        throw UsageError{"the output " + files[1] + " is the template itself"};
    if (const auto problem = documents::RtfReplace::templateProblem(files[0])) {
        std::cerr << *problem << "\n";
        return 1;
    }
    kadrela::cli::ConsoleInteraction ui(context, o);
    if (!kadrela::cli::mayWriteOutput(context, ui, files[1], "Modele"))
        return 1;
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
