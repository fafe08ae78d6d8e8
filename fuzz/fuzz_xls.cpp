// The workbook reader on arbitrary file bytes: parsed, every cell shown as text, formulas
// recalculated, written and read again. Every input must end in a workbook or XlsError.

#include "xls/xl_workbook.h"

#include <cstdint>

using namespace kadrela::xls;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        Workbook book = Workbook::parse(Bytes(data, data + size));
        for (auto &slot : book.slots()) {
            if (!slot.sheet)
                continue; // a chart or macro sheet, kept as read
            Sheet &sheet = *slot.sheet;
            // lastRow() and lastColumn() walk the rows: asked once, not in the loops (a
            // sheet with a cell in row 65,536 made that 655 million steps).
            const int lastRow = sheet.lastRow();
            const int lastColumn = sheet.lastColumn();
            for (int r = 0; r <= lastRow && r < 200; ++r)
                for (int c = 0; c <= lastColumn && c < 50; ++c)
                    (void)sheet.text(r, c);
            // Writing recalculates, which reads every cell a range covers up to the used
            // area (bounded by a budget of 20 million reads): inputs that spread their cells
            // over a whole sheet are only read, so that the run spends its time on many.
            if (static_cast<long>(lastRow + 1) * (lastColumn + 1) > 100000)
                return 0;
        }
        const Bytes again = book.serialize();
        Workbook second = Workbook::parse(again);
        (void)second.sheetCount();
    } catch (const XlsError &) {
    }
    return 0;
}
