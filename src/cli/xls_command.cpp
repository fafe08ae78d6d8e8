// kadrela-cli xls template NAME FILE
//     writes the built-in spreadsheet template NAME (GRAD, REGCASA, ...) to FILE
// kadrela-cli xls fill --template T --out O [--set '#MARKER=text']... [--number '#MARKER=123']... [--rows "SELECT ..."]
//     fills template T as the lists do: header markers, then one record row per row of the
//     query (tables named by full path), and saves the result as O
// kadrela-cli xls dump FILE
//     prints the first worksheet's non-empty cells, one per line: row, column (both from 1)
//     and value, separated by tabs

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "reports/export_xls_model.h"
#include "storage/xls_templates.h"
#include "xls/xl_workbook.h"

#include "engine/database.h"
#include "reports/result_set_rows.h"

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

int runTemplate(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()), {.minWords = 2, .maxWords = 2});
    const std::filesystem::path file = o.words()[1];
    ConsoleInteraction ui(context, o);
    if (!kadrela::cli::mayWriteOutput(context, ui, file, "Modele"))
        return 1;
    kadrela::storage::writeDefaultTemplate(o.words()[0], file);
    return 0;
}

int runFill(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()),
                                    {.values = {"--template", "--out", "--rows"}, .repeated = {"--set", "--number"}});
    const std::string templateFile = o.requiredText("--template");
    const std::filesystem::path out = o.requiredText("--out");
    const std::string rowsSql = o.text("--rows", "");
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto &v : o.all("--set"))
        texts.push_back(markerAssignment(v));
    std::vector<std::pair<std::string, kadrela::base::Decimal>> numbers;
    for (const auto &v : o.all("--number")) {
        const auto [marker, text] = markerAssignment(v);
        numbers.emplace_back(marker, kadrela::cli::moneyIn(text, marker));
    }
    ConsoleInteraction ui(context, o);
    if (!kadrela::cli::mayWriteOutput(context, ui, out, "Modele"))
        return 1;
    kadrela::reports::ExportXLSModel model(context.home, ui);
    if (!model.OpenTemplate(templateFile)) {
        std::cerr << "Template not found: " << templateFile << "\n";
        return 1;
    }
    for (const auto &[marker, text] : texts)
        model.SetMarkerText(marker, text);
    for (const auto &[marker, amount] : numbers)
        model.SetMarkerNumber(marker, amount);
    if (!rowsSql.empty()) {
        kadrela::engine::ResultSet result = kadrela::engine::Database().query(rowsSql);
        kadrela::reports::ResultSetRows rows(result);
        model.FillRows(rows);
    }
    model.saveAs(out);
    return 0;
}

int runDump(const Args &args)
{
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()), {.minWords = 1, .maxWords = 1});
    const std::string &file = o.words().front();
    kadrela::xls::Workbook book = kadrela::xls::Workbook::load(file);
    const kadrela::xls::Sheet *sheet = nullptr;
    for (auto &slot : book.slots())
        if (slot.sheet) {
            sheet = slot.sheet.get();
            break;
        }
    if (!sheet)
        throw kadrela::xls::XlsError(file + ": the workbook has no worksheet");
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
        return runTemplate(context, args);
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
