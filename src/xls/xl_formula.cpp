/*
 * Works on BIFF formula token arrays: it sizes and walks them, rewrites their references when rows
 * or columns move, expands shared formulas, compiles a small formula syntax into tokens, and
 * evaluates tokens to a value. walk is the common step: it decodes each token's length and hands
 * its offset and base id to a callback. remapRows, expandSharedFormula and the evaluator give up
 * when walk meets a token it cannot size, and they leave their input unchanged. Compiler is a
 * recursive descent parser that emits tokens in postfix order. Evaluator runs them on a stack of
 * Operand values and reaches cells only through the caller's CellValueFn and SheetCellValueFn.
 * storeResult packs a result into the 8-byte cached-result form.
 */
#include "xls/xl_formula.h"

#include "xls/xl_unicode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kadrela::xls {
namespace {

// Token ids (base values; reference-class tokens also come as base|0x20 and base|0x40).
enum : uint8_t {
    tExp = 0x01, tTbl = 0x02, tAdd = 0x03, tSub = 0x04, tMul = 0x05, tDiv = 0x06, tPower = 0x07, tConcat = 0x08,
    tLT = 0x09, tLE = 0x0A, tEQ = 0x0B, tGE = 0x0C, tGT = 0x0D, tNE = 0x0E, tIsect = 0x0F, tUnion = 0x10,
    tRange = 0x11, tUplus = 0x12, tUminus = 0x13, tPercent = 0x14, tParen = 0x15, tMissArg = 0x16, tStr = 0x17,
    tAttr = 0x19, tErr = 0x1C, tBool = 0x1D, tInt = 0x1E, tNum = 0x1F,
    tArray = 0x20, tFunc = 0x21, tFuncVar = 0x22, tName = 0x23, tRef = 0x24, tArea = 0x25, tMemArea = 0x26,
    tMemErr = 0x27, tMemNoMem = 0x28, tMemFunc = 0x29, tRefErr = 0x2A, tAreaErr = 0x2B, tRefN = 0x2C,
    tAreaN = 0x2D, tMemAreaN = 0x2E, tMemNoMemN = 0x2F, tNameX = 0x39, tRef3d = 0x3A, tArea3d = 0x3B,
    tRefErr3d = 0x3C, tAreaErr3d = 0x3D,
};

// Folds a class variant to its reference-class id, so 0x44 and 0x64 both become 0x24; ids below
// 0x20 have no class and return unchanged.
uint8_t baseOf(uint8_t id) { return id >= 0x20 ? static_cast<uint8_t>((id & 0x1F) | 0x20) : id; }

// Calls visit(offset, base id) for every token; returns false on a token we cannot size.
bool walk(const Bytes &t, const std::function<void(size_t, uint8_t)> &visit)
{
    // Token sizes include the id byte. The callback only sees tokens whose whole length lies
    // inside t, so handlers may read their fields without further checks.
    size_t i = 0;
    while (i < t.size()) {
        const uint8_t id = t[i];
        const uint8_t base = baseOf(id);
        size_t size = 0;
        if (id < 0x20) {
            switch (id) {
            case tExp: case tTbl: size = 5; break;
            case tStr: {
                // tStr has a length byte and a flags byte whose bit 0 means two bytes per
                // character. Example: 5 characters in 16-bit form take 3 + 10 = 13 bytes.
                if (i + 2 >= t.size())
                    return false;
                const size_t cch = t[i + 1];
                size = 3 + ((t[i + 2] & 1) ? 2 * cch : cch);
                break;
            }
            case tAttr: {
                // tAttr is 4 bytes; with the choose bit set, a jump table of count + 1 16-bit
                // entries follows, so a count of 2 adds 6 bytes.
                if (i + 3 >= t.size())
                    return false;
                size = 4;
                if (t[i + 1] & 0x04) // choose: a jump table follows
                    size += 2 * (static_cast<size_t>(getU16(&t[i + 2])) + 1);
                break;
            }
            case tErr: case tBool: size = 2; break;
            case tInt: size = 3; break;
            case tNum: size = 9; break;
            default:
                // The one-byte operator tokens from tAdd through tMissArg, including tParen and
                // tMissArg.
                if (id >= tAdd && id <= tMissArg)
                    size = 1;
                else
                    return false;
            }
        } else {
            // Class variants share sizes, so sizes are looked up by base id.
            switch (base) {
            case tArray: size = 8; break;
            case tFunc: size = 3; break;
            case tFuncVar: size = 4; break;
            case tName: size = 5; break;
            case tRef: case tRefErr: case tRefN: size = 5; break;
            case tArea: case tAreaErr: case tAreaN: size = 9; break;
            case tMemArea: case tMemErr: case tMemNoMem: size = 7; break;
            case tMemFunc: case tMemAreaN: case tMemNoMemN: size = 3; break;
            case tNameX: case tRef3d: case tRefErr3d: size = 7; break;
            case tArea3d: case tAreaErr3d: size = 11; break;
            default: return false;
            }
        }
        // A last token that claims more bytes than remain makes the walk fail, as does any unknown
        // id.
        if (i + size > t.size())
            return false;
        visit(i, base);
        i += size;
    }
    return true;
}

} // namespace

// Maps the error codes to their texts; any other code gives "#ERR".
std::string errorText(uint8_t code)
{
    switch (code) {
    case ErrNull: return "#NULL!";
    case ErrDiv0: return "#DIV/0!";
    case ErrValue: return "#VALUE!";
    case ErrRef: return "#REF!";
    case ErrName: return "#NAME?";
    case ErrNum: return "#NUM!";
    case ErrNA: return "#N/A";
    default: return "#ERR";
    }
}

bool remapRows(Bytes &tokens, const RowMapping &m)
{
    // Works on a copy and writes it back only if every token could be sized, so when the result is
    // false the caller's tokens are unchanged.
    Bytes t = tokens;
    const bool columns = m.axis == Axis::Columns;
    // A column word keeps its relative-reference flags (bits 14 and 15) around the index.
    auto get = [&](const uint8_t *p) -> int { return columns ? getU16(p) & 0x3FFF : getU16(p); };
    // For columns, the two flag bits of the old word are kept around the new index; for rows, the
    // whole word is the index.
    auto put = [&](uint8_t *p, int v) {
        setU16(p, columns ? static_cast<uint16_t>((getU16(p) & 0xC000) | v) : static_cast<uint16_t>(v));
    };
    // Turns a reference into the error token of its kind, keeping its class bits and zeroing the
    // fields from `from` onward. 3-D references pass 3, so their EXTERNSHEET index survives.
    // Example: a value-class tRef (0x44) becomes 0x2A | 0x40 = 0x6A.
    auto toError = [](uint8_t *p, uint8_t errBase, size_t size, size_t from) {
        p[0] = static_cast<uint8_t>(errBase | (p[0] & 0x60));
        for (size_t k = from; k < size; ++k)
            p[k] = 0;
    };
    // Moves a reference whose row is at p + at (its column word 2 bytes later); 3-D ones
    // keep their EXTERNSHEET index; a reference to a deleted row becomes the error token
    // of the same size.
    auto moveRef = [&](uint8_t *p, uint8_t errBase, size_t size, size_t at) {
        uint8_t *field = p + at + (columns ? 2 : 0);
        // m.ref gives the new index, or nothing when that row or column was deleted.
        if (const auto r = m.ref(get(field)))
            put(field, *r);
        else
            toError(p, errBase, size, at);
    };
    // Areas hold both rows, then both column words.
    auto moveArea = [&](uint8_t *p, uint8_t errBase, size_t size, size_t at) {
        uint8_t *first = p + at + (columns ? 4 : 0);
        // m.area maps both ends together and may shrink the area; nothing means the whole area was
        // deleted.
        if (const auto a = m.area(get(first), get(first + 2))) {
            put(first, a->first);
            put(first + 2, a->second);
        } else {
            toError(p, errBase, size, at);
        }
    };
    const bool ok = walk(t, [&](size_t i, uint8_t base) {
        uint8_t *p = &t[i];
        // Same-sheet tokens are touched only when m.plain is set. tExp keeps its row at offset 1
        // and column at offset 3 and is moved only when the mapping gives an index; a deleted
        // anchor is left as it was.
        if (m.plain && p[0] == tExp) {
            uint8_t *field = p + (columns ? 3 : 1);
            if (const auto r = m.ref(getU16(field)))
                setU16(field, static_cast<uint16_t>(*r));
        } else if (m.plain && base == tRef) {
            moveRef(p, tRefErr, 5, 1);
        } else if (m.plain && base == tArea) {
            moveArea(p, tAreaErr, 9, 1);
        } else if (base == tRef3d && m.names3d && m.names3d(getU16(p + 1))) {
            moveRef(p, tRefErr3d, 7, 3);
        } else if (base == tArea3d && m.names3d && m.names3d(getU16(p + 1))) {
            moveArea(p, tAreaErr3d, 11, 3);
        }
    });
    if (ok)
        tokens = std::move(t);
    return ok;
}

std::optional<Bytes> expandSharedFormula(const Bytes &shared, int row, int col)
{
    // Turns the relative tRefN and tAreaN tokens of a shared formula into tRef and tArea tokens
    // for the cell at row, col, keeping each token's class bits.
    Bytes t = shared;
    // Bit 15 of the column word marks a relative row and bit 14 a relative column; a relative
    // field holds a signed offset that is added to the cell's position. Example: for row 10, a
    // stored row of 0xFFFF (-1) becomes 9, and for column 3, a stored 0xFE (-2) becomes 1,
    // wrapping within 0..255. The flag bits are kept.
    auto fix = [&](uint8_t *rowp, uint8_t *colp) {
        const uint16_t cw = getU16(colp);
        uint16_t r = getU16(rowp);
        uint16_t c = cw & 0x00FF;
        if (cw & 0x8000) // relative row: signed offset
            r = static_cast<uint16_t>(row + static_cast<int16_t>(r));
        if (cw & 0x4000) // relative column: signed 8-bit offset
            c = static_cast<uint16_t>((col + static_cast<int8_t>(c & 0xFF)) & 0xFF);
        setU16(rowp, r);
        setU16(colp, static_cast<uint16_t>((cw & 0xC000) | c));
    };
    const bool ok = walk(t, [&](size_t i, uint8_t base) {
        uint8_t *p = &t[i];
        const uint8_t cls = static_cast<uint8_t>(p[0] & 0x60);
        if (base == tRefN) {
            // tRefN holds its row at +1 and its column word at +3. tAreaN holds both rows at +1
            // and +3, then both column words at +5 and +7.
            fix(p + 1, p + 3);
            p[0] = static_cast<uint8_t>(tRef | cls);
        } else if (base == tAreaN) {
            fix(p + 1, p + 5);
            fix(p + 3, p + 7);
            p[0] = static_cast<uint8_t>(tArea | cls);
        }
    });
    if (!ok)
        return std::nullopt;
    return t;
}

std::optional<std::pair<int, int>> expAnchor(const Bytes &tokens)
{
    // Only a formula that is exactly one 5-byte tExp token gives a result: the row and column
    // stored in it.
    if (tokens.size() == 5 && tokens[0] == tExp)
        return std::make_pair(int{getU16(&tokens[1])}, int{getU16(&tokens[3])});
    return std::nullopt;
}

// ---- Compiler -------------------------------------------------------------------------

namespace {

// An expression is terms joined by + and -; a term is factors joined by * and /. A factor is a
// unary minus, a parenthesised expression, a number, a SUM, MIN or MAX call, or a cell or range
// name. Operands come before their operator, so "A1+2*B1" becomes A1, 2, B1, tMul, tAdd. Only
// spaces are skipped, and names must be upper case.
class Compiler {
public:
    explicit Compiler(std::string_view s) : m_s(s) {}

    Bytes run()
    {
        expression(false);
        skipSpace();
        // Any text left after the longest expression, such as a stray ")" or a "^", fails the
        // whole formula.
        if (m_i != m_s.size())
            fail();
        return m_out;
    }

private:
    [[noreturn]] void fail() const { throw XlsError("Formula not understood: " + std::string(m_s)); }
    void skipSpace()
    {
        while (m_i < m_s.size() && m_s[m_i] == ' ')
            ++m_i;
    }
    bool eat(char c)
    {
        skipSpace();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    // refClass is passed down so that references inside function arguments, at any depth, are
    // written in reference class.
    void expression(bool refClass)
    {
        term(refClass);
        for (;;) {
            if (eat('+')) {
                term(refClass);
                m_out.push_back(tAdd);
            } else if (eat('-')) {
                term(refClass);
                m_out.push_back(tSub);
            } else {
                return;
            }
        }
    }
    void term(bool refClass)
    {
        factor(refClass);
        for (;;) {
            if (eat('*')) {
                factor(refClass);
                m_out.push_back(tMul);
            } else if (eat('/')) {
                factor(refClass);
                m_out.push_back(tDiv);
            } else {
                return;
            }
        }
    }
    // A cell name at the current position, e.g. "$D$12"; false when there is none.
    bool cellName(uint16_t &row, uint16_t &colWord)
    {
        // Scans with a local index and moves m_i only on success, so a failed match consumes
        // nothing.
        size_t i = m_i;
        bool colAbs = false, rowAbs = false;
        if (i < m_s.size() && m_s[i] == '$')
            colAbs = true, ++i;
        int col = 0;
        size_t letters = 0;
        while (i < m_s.size() && std::isupper(static_cast<unsigned char>(m_s[i]))) {
            col = col * 26 + (m_s[i] - 'A' + 1);
            ++i;
            ++letters;
        }
        // At most two letters are read, so columns run A..IV; the col > 256 check below rejects,
        // for example, "IW".
        if (letters == 0 || letters > 2)
            return false;
        if (i < m_s.size() && m_s[i] == '$')
            rowAbs = true, ++i;
        long r = 0;
        size_t digits = 0;
        // At most six digits are read, and rows must be 1..65536.
        while (i < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[i])) && digits < 6) {
            r = r * 10 + (m_s[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || r < 1 || r > 65536 || col > 256)
            return false;
        m_i = i;
        row = static_cast<uint16_t>(r - 1);
        // Example: "$D$12" gives row 11 and column word 3. "B3" gives row 2 and 0x0001 | 0x4000 |
        // 0x8000 = 0xC001, since each part without '$' is marked relative.
        colWord = static_cast<uint16_t>((col - 1) | (colAbs ? 0 : 0x4000) | (rowAbs ? 0 : 0x8000));
        return true;
    }
    void factor(bool refClass)
    {
        skipSpace();
        // Unary minus binds to the next factor only: "-2*3" emits 2, tUminus, 3, tMul.
        if (eat('-')) {
            factor(refClass);
            m_out.push_back(tUminus);
            return;
        }
        if (eat('(')) {
            expression(refClass);
            if (!eat(')'))
                fail();
            // tParen keeps the parentheses in the tokens; the evaluator treats it as having no
            // effect.
            m_out.push_back(tParen);
            return;
        }
        if (m_i < m_s.size() && (std::isdigit(static_cast<unsigned char>(m_s[m_i])) || m_s[m_i] == '.')) {
            size_t used = 0;
            // std::stod takes the longest numeric prefix, so "1e3" reads as 1000.
            const double v = std::stod(std::string(m_s.substr(m_i)), &used);
            m_i += used;
            // Whole numbers 0..65535 use the 3-byte tInt; anything else, for example 2.5 or 70000,
            // uses the 9-byte tNum.
            if (v >= 0 && v <= 65535 && v == std::floor(v)) {
                m_out.push_back(tInt);
                m_out.push_back(0), m_out.push_back(0);
                setU16(&m_out[m_out.size() - 2], static_cast<uint16_t>(v));
            } else {
                m_out.push_back(tNum);
                m_out.resize(m_out.size() + 8);
                setF64(&m_out[m_out.size() - 8], v);
            }
            return;
        }
        // A function name: letters followed by "(".
        size_t j = m_i;
        while (j < m_s.size() && std::isupper(static_cast<unsigned char>(m_s[j])))
            ++j;
        if (j > m_i && j < m_s.size() && m_s[j] == '(') {
            const std::string name(m_s.substr(m_i, j - m_i));
            m_i = j + 1;
            // Function indices: SUM is 4, MIN is 6, MAX is 7; any other name fails.
            static const std::pair<const char *, uint16_t> functions[] = {{"SUM", 4}, {"MIN", 6}, {"MAX", 7}};
            uint16_t index = 0xFFFF;
            for (const auto &[n, k] : functions)
                if (name == n)
                    index = k;
            if (index == 0xFFFF)
                fail();
            int argc = 0;
            // Arguments are compiled with refClass true; an empty list gives argc 0.
            if (!eat(')')) {
                do {
                    expression(true);
                    ++argc;
                } while (eat(','));
                if (!eat(')'))
                    fail();
            }
            m_out.push_back(0x42); // tFuncVar, value class
            m_out.push_back(static_cast<uint8_t>(argc));
            m_out.push_back(0), m_out.push_back(0);
            setU16(&m_out[m_out.size() - 2], index);
            return;
        }
        uint16_t r1, c1;
        if (!cellName(r1, c1))
            fail();
        if (eat(':')) {
            uint16_t r2, c2;
            skipSpace();
            if (!cellName(r2, c2))
                fail();
            // An area token is the class byte, then row1, row2, col1, col2. It is reference class
            // 0x25 inside function arguments and value class 0x45 elsewhere, with the corners
            // stored as written.
            m_out.push_back(refClass ? 0x25 : 0x45);
            const size_t at = m_out.size();
            m_out.resize(at + 8);
            setU16(&m_out[at], r1);
            setU16(&m_out[at + 2], r2);
            setU16(&m_out[at + 4], c1);
            setU16(&m_out[at + 6], c2);
            return;
        }
        // A cell token is the row, then the column word, as 0x24 or 0x44 by the same rule.
        m_out.push_back(refClass ? 0x24 : 0x44);
        const size_t at = m_out.size();
        m_out.resize(at + 4);
        setU16(&m_out[at], r1);
        setU16(&m_out[at + 2], c1);
    }

    std::string_view m_s;
    size_t m_i = 0;
    Bytes m_out;
};

// ---- Evaluator ----------------------------------------------------------------------

struct Operand {
    // Every reference token sets isArea, single cells included; only pushed values leave it false
    // and carry value.
    bool isArea = false;
    int ixti = -1; // a 3-D reference: the EXTERNSHEET index of its sheet
    int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    EvalValue value;
};

EvalValue error(uint8_t code)
{
    EvalValue v;
    v.kind = EvalValue::Error;
    v.code = code;
    return v;
}

EvalValue number(double d)
{
    // Infinities and NaN, for example from overflow or pow, become #NUM!.
    if (!std::isfinite(d))
        return error(ErrNum);
    EvalValue v;
    v.kind = EvalValue::Number;
    v.number = d;
    return v;
}

// A value used in arithmetic: blanks are 0, numeric texts convert, other texts are #VALUE!.
EvalValue toNumber(const EvalValue &v)
{
    switch (v.kind) {
    case EvalValue::Empty: return number(0);
    case EvalValue::Number: return v;
    case EvalValue::Boolean: return number(v.code ? 1 : 0);
    case EvalValue::Error: return v;
    case EvalValue::Text: {
        // The whole text must parse: "12" gives 12, while "12a" and "" give #VALUE!.
        const std::string s = utf16ToUtf8(v.text);
        try {
            size_t used = 0;
            const double d = std::stod(s, &used);
            if (used == s.size())
                return number(d);
        } catch (...) {
        }
        return error(ErrValue);
    }
    }
    return error(ErrValue);
}

// Runs a formula's tokens on a stack of operands. Each kind of token has its handler;
// a token it cannot run (a function it does not know, another workbook's sheet) makes the
// whole formula unsupported, and its cached result is kept as it was.
class Evaluator {
public:
    // The callbacks are held by reference and must outlive the Evaluator; lastRow and lastCol
    // bound same-sheet ranges in aggregate.
    Evaluator(const CellValueFn &cellValue, int lastRow, int lastCol, const SheetCellValueFn &sheetCellValue)
        : m_cellValue(cellValue), m_sheetCellValue(sheetCellValue), m_lastRow(lastRow), m_lastCol(lastCol)
    {
    }

    std::optional<EvalValue> run(const Bytes &tokens)
    {
        // Once a token is unsupported, walk still sizes the later tokens but none of them runs.
        const bool walked = walk(tokens, [&](size_t i, uint8_t base) {
            if (m_supported)
                token(&tokens[i], base);
        });
        // A well-formed formula leaves exactly one operand on the stack; more or fewer means the
        // tokens were not understood.
        if (!walked || !m_supported || m_stack.size() != 1)
            return std::nullopt;
        const EvalValue result = value(m_stack.back());
        // A formula that only refers to a blank cell gives 0.
        if (result.kind == EvalValue::Empty)
            return number(0);
        return result;
    }

private:
    void token(const uint8_t *p, uint8_t base)
    {
        const uint8_t id = p[0];
        // tAdd..tPower are the five arithmetic operators. Comparisons and concatenation match
        // nothing below and make the formula unsupported.
        if (id >= tAdd && id <= tPower)
            return binary(id);
        switch (id) {
        case tUplus: case tParen: return;
        case tUminus: case tPercent: return unary(id);
        case tInt: return push(number(getU16(p + 1)));
        case tNum: return push(number(getF64(p + 1)));
        case tBool: {
            EvalValue v;
            v.kind = EvalValue::Boolean;
            v.code = p[1] ? 1 : 0;
            return push(v);
        }
        case tErr: return push(error(p[1]));
        case tStr: return push(text(p));
        case tAttr: return attribute(p[1]);
        default: break;
        }
        switch (base) {
        case tRef: case tArea: case tRef3d: case tArea3d: return reference(p, base);
        case tRefErr: case tAreaErr: case tRefErr3d: case tAreaErr3d: return push(error(ErrRef));
        // The top bit of the argument-count byte is masked off.
        case tFuncVar: return variadicFunction(p[1] & 0x7F, getU16(p + 2));
        case tFunc: return fixedFunction(getU16(p + 1));
        default: m_supported = false;
        }
    }

    // + - * / ^ of the two operands on top.
    void binary(uint8_t id)
    {
        if (m_stack.size() < 2) {
            m_supported = false;
            return;
        }
        // The right operand is popped first, but a's error wins over b's: #DIV/0!+#N/A gives
        // #DIV/0!.
        const EvalValue b = toNumber(value(pop()));
        const EvalValue a = toNumber(value(pop()));
        if (a.kind == EvalValue::Error)
            return push(a);
        if (b.kind == EvalValue::Error)
            return push(b);
        switch (id) {
        case tAdd: return push(number(a.number + b.number));
        case tSub: return push(number(a.number - b.number));
        case tMul: return push(number(a.number * b.number));
        // Division by exactly zero gives #DIV/0! before any infinity can arise.
        case tDiv: return push(b.number == 0 ? error(ErrDiv0) : number(a.number / b.number));
        default: return push(number(std::pow(a.number, b.number)));
        }
    }

    // A minus sign or a percent on the operand on top.
    void unary(uint8_t id)
    {
        if (m_stack.empty()) {
            m_supported = false;
            return;
        }
        const EvalValue a = toNumber(value(pop()));
        if (a.kind == EvalValue::Error)
            return push(a);
        // Percent divides by 100, so 50% is 0.5.
        push(number(id == tUminus ? -a.number : a.number / 100));
    }

    // Reads tStr: the length is at p[1], and bit 0 of p[2] chooses one or two bytes per character
    // from p[3]; walk has already checked the length.
    static EvalValue text(const uint8_t *p)
    {
        EvalValue v;
        v.kind = EvalValue::Text;
        const size_t cch = p[1];
        for (size_t k = 0; k < cch; ++k)
            v.text.push_back((p[2] & 1) ? static_cast<char16_t>(getU16(p + 3 + 2 * k)) : static_cast<char16_t>(p[3 + k]));
        return v;
    }

    void attribute(uint8_t kind)
    {
        if (kind == 0x10) { // SUM of one argument
            if (m_stack.empty()) {
                m_supported = false;
                return;
            }
            // The single argument on top is aggregated as SUM, function 4.
            return push(aggregate(1, 4));
        }
        if (kind == 0x01 || kind == 0x40 || kind == 0x41 || kind == 0x00)
            return; // volatile mark, spaces: no effect on the value
        m_supported = false;
    }

    // A cell or a range of this sheet, or of another sheet of the workbook.
    void reference(const uint8_t *p, uint8_t base)
    {
        Operand o;
        // Single cells are stored as one-cell areas. value() reads such a cell directly, but
        // aggregate treats it as a range, so a text cell in SUM(A1) is skipped rather than giving
        // #VALUE!.
        o.isArea = true;
        const bool threeD = base == tRef3d || base == tArea3d;
        if (threeD) {
            const uint16_t ixti = getU16(p + 1);
            // A probe at row and column -1 that returns nothing marks the index as not readable
            // here, and the whole formula as unsupported.
            if (!m_sheetCellValue || !m_sheetCellValue(ixti, -1, -1)) {
                m_supported = false; // another workbook's sheet
                return;
            }
            o.ixti = ixti;
            // Skipping the 2-byte index lets the same offsets read rows and columns of 2-D and 3-D
            // tokens.
            p += 2;
        }
        o.r1 = getU16(p + 1);
        if (base == tRef || base == tRef3d) {
            o.r2 = o.r1;
            // Only the low 8 bits of the column word are the column; the relative flags are
            // dropped.
            o.c1 = o.c2 = getU16(p + 3) & 0xFF;
        } else {
            o.r2 = getU16(p + 3);
            o.c1 = getU16(p + 5) & 0xFF;
            o.c2 = getU16(p + 7) & 0xFF;
            // Corners are normalised, so B5:A1 covers the same cells as A1:B5.
            if (o.r1 > o.r2)
                std::swap(o.r1, o.r2);
            if (o.c1 > o.c2)
                std::swap(o.c1, o.c2);
        }
        m_stack.push_back(o);
    }

    // SUM, MIN and MAX of any number of arguments.
    void variadicFunction(int argc, uint16_t index)
    {
        // Only SUM, MIN and MAX with at least one argument run; anything else, a zero-argument
        // call included, is unsupported.
        if ((index == 4 || index == 6 || index == 7) && argc >= 1)
            return push(aggregate(argc, index));
        m_supported = false;
    }

    // ABS and ROUND.
    void fixedFunction(uint16_t index)
    {
        if (index == 24 && !m_stack.empty()) { // ABS
            const EvalValue a = toNumber(value(pop()));
            return push(a.kind == EvalValue::Error ? a : number(std::fabs(a.number)));
        }
        if (index == 27 && m_stack.size() >= 2) { // ROUND: half away from zero
            const EvalValue d = toNumber(value(pop()));
            const EvalValue a = toNumber(value(pop()));
            if (a.kind == EvalValue::Error)
                return push(a);
            if (d.kind == EvalValue::Error)
                return push(d);
            // The digit count is truncated toward zero, and halves round away from zero:
            // ROUND(2.5, 0) gives 3, ROUND(-2.5, 0) gives -3, and ROUND(1234, -2) gives 1200.
            const double scale = std::pow(10.0, std::trunc(d.number));
            return push(number(std::round(a.number * scale) / scale));
        }
        m_supported = false;
    }

    EvalValue fetch(const Operand &o, int r, int c) const
    {
        // Same-sheet cells come from m_cellValue and 3-D ones from m_sheetCellValue, whose empty
        // answer becomes #REF!.
        if (o.ixti < 0)
            return m_cellValue(r, c);
        const auto v = m_sheetCellValue(static_cast<uint16_t>(o.ixti), r, c);
        return v ? *v : error(ErrRef);
    }

    // An operand's value: a single cell's for a reference, #VALUE! for a range.
    EvalValue value(const Operand &o) const
    {
        if (!o.isArea)
            return o.value;
        // A one-cell area reads that cell; a larger area has no single value.
        if (o.r1 == o.r2 && o.c1 == o.c2)
            return fetch(o, o.r1, o.c1);
        return error(ErrValue);
    }

    // Aggregates the numbers of the arguments; texts and blanks inside ranges are skipped.
    EvalValue aggregate(int argc, int function)
    {
        if (static_cast<int>(m_stack.size()) < argc)
            return error(ErrValue);
        // Starting values are 0 for SUM, +infinity for MIN and -infinity for MAX.
        double acc = function == 4 ? 0 : (function == 6 ? INFINITY : -INFINITY);
        bool any = false;
        std::optional<EvalValue> err;
        auto take = [&](double d) {
            any = true;
            acc = function == 4 ? acc + d : (function == 6 ? std::min(acc, d) : std::max(acc, d));
        };
        // The argc operands on top are read in place, oldest first, so the first error in argument
        // order wins; they are all popped together afterwards.
        for (int k = 0; k < argc; ++k) {
            const Operand o = m_stack[m_stack.size() - static_cast<size_t>(argc) + static_cast<size_t>(k)];
            if (o.isArea) {
                // Same-sheet ranges are clipped to lastRow and lastCol, so A1:IV65536 reads only
                // up to them; 3-D ranges are read in full.
                const int rowEnd = o.ixti < 0 ? std::min(o.r2, m_lastRow) : o.r2;
                const int colEnd = o.ixti < 0 ? std::min(o.c2, m_lastCol) : o.c2;
                for (int r = o.r1; r <= rowEnd; ++r)
                    for (int c = o.c1; c <= colEnd; ++c) {
                        const EvalValue v = fetch(o, r, c);
                        // Inside ranges only numbers count and the first error is kept; text,
                        // booleans and blanks are skipped.
                        if (v.kind == EvalValue::Number)
                            take(v.number);
                        else if (v.kind == EvalValue::Error && !err)
                            err = v;
                    }
            } else {
                // Direct values are converted, so a boolean counts as 1 or 0 and non-numeric text
                // is #VALUE!.
                const EvalValue v = toNumber(o.value);
                if (v.kind == EvalValue::Error) {
                    if (!err)
                        err = v;
                } else {
                    take(v.number);
                }
            }
        }
        m_stack.resize(m_stack.size() - static_cast<size_t>(argc));
        if (err)
            return *err;
        // With no number at all the result is 0, so MIN over only blanks gives 0 rather than
        // infinity.
        return number(any ? acc : 0);
    }

    Operand pop()
    {
        Operand o = m_stack.back();
        m_stack.pop_back();
        return o;
    }

    void push(EvalValue v)
    {
        Operand o;
        o.value = std::move(v);
        m_stack.push_back(std::move(o));
    }

    const CellValueFn &m_cellValue;
    const SheetCellValueFn &m_sheetCellValue;
    int m_lastRow, m_lastCol;
    std::vector<Operand> m_stack;
    bool m_supported = true;
};

} // namespace

Bytes compileFormula(std::string_view text)
{
    // One leading '=' is dropped, so "=SUM(A1:B2)" and "SUM(A1:B2)" compile alike; text the
    // grammar does not accept throws XlsError.
    if (!text.empty() && text.front() == '=')
        text.remove_prefix(1);
    return Compiler(text).run();
}

std::optional<EvalValue> evaluateFormula(const Bytes &tokens, const CellValueFn &cellValue, int lastRow, int lastCol,
                                         const SheetCellValueFn &sheetCellValue)
{
    // Returns nothing when the tokens cannot be evaluated here.
    return Evaluator(cellValue, lastRow, lastCol, sheetCellValue).run(tokens);
}

void storeResult(const EvalValue &v, Bytes &result, std::u16string &stringResult)
{
    // Writes the 8-byte cached result. A number is stored as its IEEE double. Other kinds put a
    // type in byte 0 (0 text, 1 boolean, 2 error, 3 empty text), the value in byte 2 and 0xFF in
    // bytes 6 and 7. stringResult is cleared for every kind but text.
    result.assign(8, 0);
    stringResult.clear();
    switch (v.kind) {
    case EvalValue::Number: setF64(result.data(), v.number); return;
    // Empty leaves eight zero bytes, which read as the number 0.
    case EvalValue::Empty: return;
    case EvalValue::Text:
        result[0] = v.text.empty() ? 3 : 0;
        stringResult = v.text;
        break;
    case EvalValue::Boolean:
        result[0] = 1;
        result[2] = v.code;
        break;
    case EvalValue::Error:
        result[0] = 2;
        result[2] = v.code;
        break;
    }
    result[6] = 0xFF;
    result[7] = 0xFF;
}

} // namespace kadrela::xls
