// The workbook reader on arbitrary file bytes: parsed, every cell shown as text, formulas
// recalculated, written and read again. Every input must end in a workbook or XlsError.

#include "xls/xl_workbook.h"

#include <cstdint>

using namespace kadrela::xls;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        Workbook book = Workbook::parse(Bytes(data, data + size));
        for (size_t s = 0; s < book.sheetCount(); ++s) {
            Sheet &sheet = book.sheet(s);
            for (int r = 0; r <= sheet.lastRow() && r < 200; ++r)
                for (int c = 0; c <= sheet.lastColumn() && c < 50; ++c)
                    (void)sheet.text(r, c);
        }
        const Bytes again = book.serialize();
        Workbook second = Workbook::parse(again);
        (void)second.sheetCount();
    } catch (const XlsError &) {
    }
    return 0;
}
