// kadrela-cli xls template NAME FILE
//     writes the built-in spreadsheet template NAME (GRAD, REGCASA, ...) to FILE
// kadrela-cli xls fill --template T --out O [--set '#MARKER=text']... [--number '#MARKER=123']... [--rows "SELECT ..."]
//     fills template T as the lists do: header markers, then one record row per row of the
//     query (tables named by full path), and saves the result as O
// kadrela-cli xls dump FILE
//     prints the first worksheet's non-empty cells, one per line: row, column (both from 1)
//     and value, separated by tabs

#include "cli/command.h"
#include "cli/console_interaction.h"
#include "reports/export_xls_model.h"
#include "storage/xls_templates.h"
#include "xls/xl_workbook.h"

#ifdef KADRELA_HAVE_ENGINE
#include "engine/database.h"
#include "reports/result_set_rows.h"
#endif

#include <charconv>
#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

// Scripts have no spreadsheet program to open anything with.
using kadrela::cli::ConsoleInteraction;

std::pair<std::string, std::string> markerAssignment(const std::string &arg)
{
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError{"expected #MARKER=value, got " + arg};
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

int runTemplate(const Args &args)
{
    if (args.size() != 3)
        throw UsageError{"xls template needs NAME and FILE"};
    kadrela::storage::writeDefaultTemplate(args[1], args[2]);
    return 0;
}

int runFill(const Context &context, const Args &args)
{
    std::string templateFile, out, rowsSql;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, double>> numbers;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (i + 1 >= args.size())
            throw UsageError{"missing value after " + a};
        const std::string &value = args[++i];
        if (a == "--template")
            templateFile = value;
        else if (a == "--out")
            out = value;
        else if (a == "--set")
            texts.push_back(markerAssignment(value));
        else if (a == "--number") {
            const auto [marker, text] = markerAssignment(value);
            double amount = 0;
            const auto res = std::from_chars(text.data(), text.data() + text.size(), amount);
            if (res.ec != std::errc() || res.ptr != text.data() + text.size())
                throw UsageError{"not a number: " + text};
            numbers.emplace_back(marker, amount);
        }
        else if (a == "--rows")
            rowsSql = value;
        else
            throw UsageError{"unknown option " + a};
    }
    if (templateFile.empty() || out.empty())
        throw UsageError{"xls fill needs --template and --out"};
    ConsoleInteraction interaction;
    kadrela::reports::ExportXLSModel model(context.home, interaction);
    if (!model.OpenTemplate(templateFile)) {
        std::cerr << "Template not found: " << templateFile << "\n";
        return 1;
    }
    for (const auto &[marker, text] : texts)
        model.SetMarkerText(marker, text);
    for (const auto &[marker, amount] : numbers)
        model.SetMarkerNumber(marker, amount);
    if (!rowsSql.empty()) {
#ifdef KADRELA_HAVE_ENGINE
        kadrela::engine::ResultSet result = kadrela::engine::Database().query(rowsSql);
        kadrela::reports::ResultSetRows rows(result);
        model.FillRows(rows);
#else
        std::cerr << "This build has no database engine for --rows\n";
        return 1;
#endif
    }
    model.SaveAs(out);
    return 0;
}

int runDump(const Args &args)
{
    if (args.size() != 2)
        throw UsageError{"xls dump needs FILE"};
    kadrela::xls::Workbook book = kadrela::xls::Workbook::load(args[1]);
    const kadrela::xls::Sheet *sheet = nullptr;
    for (auto &slot : book.slots())
        if (slot.sheet) {
            sheet = slot.sheet.get();
            break;
        }
    if (!sheet)
        throw kadrela::xls::XlsError(args[1] + ": the workbook has no worksheet");
    // Only the cells the rows hold: a sheet with one cell in its last row and one in its
    // last column must not cost every row times every column (lastColumn() walks the rows).
    const auto &rows = sheet->rows();
    for (size_t r = 0; r < rows.size(); ++r)
        for (const auto &[c, cell] : rows[r].cells) {
            const std::string text = sheet->text(static_cast<int>(r), c);
            if (!text.empty())
                std::cout << r + 1 << "\t" << c + 1 << "\t" << text << "\n";
        }
    return 0;
}

int runXls(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"missing subcommand"};
    if (args[0] == "template")
        return runTemplate(args);
    if (args[0] == "fill")
        return runFill(context, args);
    if (args[0] == "dump")
        return runDump(args);
    throw UsageError{"unknown subcommand " + args[0]};
}

const kadrela::cli::CommandRegistration reg{
    "xls",
    "xls template NAME FILE | xls fill --template T --out O [--set '#M=text']... [--number '#M=123']... [--rows \"SELECT ...\"] | xls dump FILE",
    &runXls};

} // namespace
