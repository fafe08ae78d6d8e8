// Recomputing the cached results of a worksheet's formulas.

#include "xls/xl_workbook.h"

#include "xls/xl_formula.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kadrela::xls {

// ---- Sheet: formula results --------------------------------------------------------------

void Sheet::recalculate()
{
    std::unordered_map<uint32_t, EvalValue> done;
    std::unordered_map<uint32_t, bool> busy;
    const int lastR = lastRow();
    const int lastC = lastColumn();
    std::function<EvalValue(int, int)> valueOf;
    // Cells of other sheets are read as they stand (their formulas by cached results);
    // this sheet's own cells through valueOf.
    const std::vector<const Sheet *> extern3d = m_book->externSheets();
    SheetCellValueFn otherSheet = [&](uint16_t ixti, int r, int col) -> std::optional<EvalValue> {
        if (ixti >= extern3d.size() || !extern3d[ixti])
            return std::nullopt;
        EvalValue v;
        if (r < 0)
            return v;
        if (extern3d[ixti] == this)
            return valueOf(r, col);
        const Sheet &s = *extern3d[ixti];
        const Cell *c = s.cell(r, col);
        if (!c)
            return v;
        switch (c->kind) {
        case CellKind::Blank: break;
        case CellKind::Number: v.kind = EvalValue::Number; v.number = c->number; break;
        case CellKind::Text: v.kind = EvalValue::Text; v.text = m_book->string(c->sst).text; break;
        case CellKind::Boolean: v.kind = EvalValue::Boolean; v.code = c->code; break;
        case CellKind::Error: v.kind = EvalValue::Error; v.code = c->code; break;
        case CellKind::Formula: {
            const Bytes &res = c->formula->result;
            if (res[6] == 0xFF && res[7] == 0xFF) {
                v.kind = res[0] == 1 ? EvalValue::Boolean : (res[0] == 2 ? EvalValue::Error : EvalValue::Text);
                v.code = res[2];
                v.text = res[0] == 0 ? c->formula->stringResult : std::u16string();
            } else {
                v.kind = EvalValue::Number;
                v.number = getF64(res.data());
            }
            break;
        }
        }
        return v;
    };

    auto cachedValue = [&](const Cell &c) {
        EvalValue v;
        const Bytes &res = c.formula->result;
        if (res[6] == 0xFF && res[7] == 0xFF) {
            switch (res[0]) {
            case 0: v.kind = EvalValue::Text; v.text = c.formula->stringResult; break;
            case 1: v.kind = EvalValue::Boolean; v.code = res[2]; break;
            case 2: v.kind = EvalValue::Error; v.code = res[2]; break;
            default: v.kind = EvalValue::Text; break;
            }
        } else {
            v.kind = EvalValue::Number;
            v.number = getF64(res.data());
        }
        return v;
    };
    // Formulas reference formulas, often in chains thousands of cells long (a running
    // total), so the cells a formula needs are not followed by recursion: a cell is first
    // evaluated as a probe that only notes which of its formula cells have no result yet;
    // they go on an explicit stack above it, and the cell is evaluated again once they
    // are done. A cell is "busy" from its probe until its result: a busy cell met again is
    // a circular reference, left to the spreadsheet program, which recalculates on loading.
    bool probing = false;
    std::vector<std::pair<int, int>> missing;
    int nested = 0; // evaluations started from inside another (a reference no probe saw)
    constexpr int MaxNested = 64;
    auto keyOf = [](int r, int col) { return static_cast<uint32_t>(r) * 256u + static_cast<uint32_t>(col); };
    // Ranges are walked cell by cell up to the used area, so a workbook made to be slow
    // (thousands of formulas over a whole sheet) could keep us busy for hours. Past a
    // budget of cell reads the remaining formulas keep their stored results and are left
    // to the spreadsheet program, which recalculates on loading.
    constexpr size_t ReadBudget = 20'000'000;
    size_t reads = 0;
    struct BudgetSpent {};
    auto evaluate = [&](Cell &c, bool &unsupported) {
        std::optional<EvalValue> result;
        try {
            result = evaluateFormula(c.formula->tokens, valueOf, lastR, lastC, otherSheet);
        } catch (const BudgetSpent &) {
        }
        unsupported = !result;
        return result ? *result : cachedValue(c);
    };
    auto evaluateCell = [&](int r, int col, Cell &c) -> EvalValue {
        const uint32_t key = keyOf(r, col);
        if (const auto it = done.find(key); it != done.end())
            return it->second;
        if (busy[key] || probing || nested >= MaxNested) {
            if (probing && !busy[key]) {
                missing.emplace_back(r, col);
                return EvalValue{};
            }
            c.formula->flags |= 0x0002;
            return cachedValue(c);
        }
        ++nested;
        struct Pending {
            int row, col;
            bool entered;
        };
        std::vector<Pending> stack{{r, col, false}};
        while (!stack.empty()) {
            Pending &top = stack.back();
            const uint32_t k = keyOf(top.row, top.col);
            Cell &cell = m_rows[static_cast<size_t>(top.row)].cells.find(top.col)->second;
            if (done.count(k) || (!top.entered && busy[k])) {
                stack.pop_back(); // done meanwhile, or a circle through a cell below
                continue;
            }
            bool unsupported = false;
            EvalValue v;
            if (!top.entered) {
                top.entered = true;
                busy[k] = true;
                missing.clear();
                probing = true;
                v = evaluate(cell, unsupported);
                probing = false;
                std::vector<std::pair<int, int>> needed;
                needed.swap(missing);
                if (!needed.empty()) {
                    for (auto it = needed.rbegin(); it != needed.rend(); ++it)
                        stack.push_back(Pending{it->first, it->second, false});
                    continue;
                }
            } else {
                v = evaluate(cell, unsupported);
            }
            if (unsupported)
                cell.formula->flags |= 0x0002;
            else
                storeResult(v, cell.formula->result, cell.formula->stringResult);
            busy[k] = false;
            done.emplace(k, v);
            stack.pop_back();
        }
        --nested;
        return done.at(key);
    };
    valueOf = [&](int r, int col) -> EvalValue {
        EvalValue v;
        if (++reads > ReadBudget)
            throw BudgetSpent{};
        if (r < 0 || static_cast<size_t>(r) >= m_rows.size())
            return v;
        auto &cells = m_rows[static_cast<size_t>(r)].cells;
        const auto it = cells.find(col);
        if (it == cells.end())
            return v;
        Cell &c = it->second;
        switch (c.kind) {
        case CellKind::Blank: break;
        case CellKind::Number: v.kind = EvalValue::Number; v.number = c.number; break;
        case CellKind::Text: v.kind = EvalValue::Text; v.text = m_book->string(c.sst).text; break;
        case CellKind::Boolean: v.kind = EvalValue::Boolean; v.code = c.code; break;
        case CellKind::Error: v.kind = EvalValue::Error; v.code = c.code; break;
        case CellKind::Formula: return evaluateCell(r, col, c);
        }
        return v;
    };
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (auto &[col, c] : m_rows[r].cells)
            if (c.kind == CellKind::Formula && !expAnchor(c.formula->tokens))
                evaluateCell(static_cast<int>(r), col, c);
}

} // namespace kadrela::xls
