#include "features/Expression.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char* const kMissingQuote = "\" is missing";
const char* const kStackOverflow = "Stack overflow";
const char* const kMissingParenthesis = ") is missing";
const char* const kMissingBracket = "] is missing";
const char* const kFieldMissing = "Field is missing";
const char* const kUnknownFunction = "Unknown function";
const char* const kMissingComma = ", is missing";
const char* const kFunctionError = "Function error";
const char* const kBadOperand = "Bad operand";
const char* const kBadOperator = "Bad operator";
const char* const kOperatorError = "Operator error";

// Carriage return is not a blank here.
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

inline const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

inline bool IsTextType(int type)
{
    return type >= ValueString;
}

// Reads the operator at p: its code and the position after it; code 0 at a
// terminator (not consumed), -1 when nothing there is an operator.
int ReadOperator(const char* p, const char*& after)
{
    after = p;
    switch (*p) {
    case 0:
    case ')':
    case ',':
        return OperatorEnd;
    case '&': after = p + 1; return OperatorAnd;
    case '|': after = p + 1; return OperatorOr;
    case '=': after = p + 1; return OperatorEqual;
    case '+': after = p + 1; return OperatorAdd;
    case '-': after = p + 1; return OperatorSubtract;
    case '*': after = p + 1; return OperatorMultiply;
    case '^': after = p + 1; return OperatorPower;
    case '<':
        if (p[1] == '>') {
            after = p + 2;
            return OperatorNotEqual;
        }
        if (p[1] == '=') {
            after = p + 2;
            return OperatorLessEqual;
        }
        after = p + 1;
        return OperatorLess;
    case '>':
        if (p[1] == '=') {
            after = p + 2;
            return OperatorGreaterEqual;
        }
        after = p + 1;
        return OperatorGreater;
    case '/':
        if (p[1] == '=') {
            after = p + 2;
            return OperatorNotEqual;
        }
        after = p + 1;
        return OperatorDivide;
    case 'a':
    case 'A':
        if (p[1] == 'n' && p[2] == 'd') {
            after = p + 3;
            return OperatorAnd;
        }
        return -1;
    case 'o':
    case 'O':
        if (p[1] == 'r') {
            after = p + 2;
            return OperatorOr;
        }
        return -1;
    default:
        return -1;
    }
}

// Byte-wise folded order; a missing text is greater than any text and
// equal to another missing one.
int CompareFolded(const char* a, const char* b)
{
    if (!a || !b)
        return (a ? 0 : 1) - (b ? 0 : 1);
    const char* x = a;
    const char* y = b;
    // ASCII folds on its own; other bytes depend on the byte before them.
    auto fold = [](const char* text, const char* p) -> unsigned char {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80)
            return c >= 'a' && c <= 'z' ? c - 0x20 : c;
        return Utf8UpperAt(text, p);
    };
    for (;; ++x, ++y) {
        const unsigned char fx = fold(a, x);
        const unsigned char fy = fold(b, y);
        if (fx != fy)
            return int(fx) - int(fy);
        if (!*x)
            return 0;
    }
}

// A comparison operator applied to l and r (a text order against 0).
template <class T>
bool Compared(int code, T l, T r)
{
    switch (code) {
    case OperatorEqual: return l == r;
    case OperatorNotEqual: return l != r;
    case OperatorGreaterEqual: return l >= r;
    case OperatorGreater: return l > r;
    case OperatorLessEqual: return l <= r;
    default: return l < r;
    }
}

} // namespace

int Expression::GetErrorOffset(const char* text) const
{
    if (!errorPosition || !text)
        return -1;
    return int(errorPosition - text);
}

const char* Expression::Fail(const char* position, const char* message)
{
    errorPosition = position;
    errorMessage = message;
    return nullptr;
}

bool Expression::PushStep(StepKind kind, int argument, double number, const char* position)
{
    Step* step = m_steps.AddEmpty();
    if (!step)
        return false;
    step->kind = kind;
    step->argument = argument;
    step->number = number;
    step->position = position;
    return true;
}

const char* Expression::Evaluate(const char* text, Array<Property>& cells)
{
    const char* end = Compile(text, cells);
    if (!end || !Run(cells))
        return nullptr;
    return end;
}

const char* Expression::Compile(const char* text, const Array<Property>& cells)
{
    m_compiled = false;
    m_steps.SetCount(0);
    m_literals.SetCount(0);
    valueCount = 0;
    base = 0;
    operatorCount = 0;
    m_depth = 0;
    errorMessage = nullptr;
    errorPosition = nullptr;
    if (!text)
        return Fail(text, kBadOperand);
    const char* end = EvaluateLevel(text, cells);
    if (!end)
        return nullptr;
    FuseComparisons();
    AddShortCuts();
    m_compiled = true;
    return end;
}

// expression: operand, then (operator, operand)..., up to a terminator.
const char* Expression::EvaluateLevel(const char* position, const Array<Property>& cells)
{
    if (m_depth >= DepthLimit)
        return Fail(position, kStackOverflow);
    ++m_depth;
    position = EvaluateOperands(position, cells);
    --m_depth;
    return position;
}

const char* Expression::EvaluateOperands(const char* position, const Array<Property>& cells)
{
    for (;;) {
        position = ParseOperand(position, cells);
        if (!position)
            return nullptr;
        position = SkipBlanks(position);
        const char* after;
        int code = ReadOperator(position, after);
        if (code < 0)
            return Fail(position, kBadOperator);
        if (!ApplyOperators(code))
            return Fail(after, kOperatorError);
        if (code == OperatorEnd)
            return position;
        m_operatorPositions[operatorCount - 1] = after;
        position = after;
    }
}

const char* Expression::ParseOperand(const char* position, const Array<Property>& cells)
{
    const char* p = SkipBlanks(position);
    const char c = *p;
    // Every operand but a parenthesis pushes a value.
    if (valueCount >= StackSize && (c == '"' || c == '-' || c == '[' || (c >= '0' && c <= '9')))
        return Fail(p, kStackOverflow);
    if (c == '"') {
        const char* close = std::strchr(p + 1, '"');
        if (!close)
            return Fail(p + std::strlen(p), kMissingQuote);
        String* literal = m_literals.AddEmpty();
        if (!literal)
            return Fail(p, kStackOverflow);
        literal->Set("");
        if (close > p + 1) {
            if (!literal->SetLength(int(close - p))) // with room for the NUL
                return Fail(p, kStackOverflow);
            std::memcpy(literal->GetData(), p + 1, size_t(close - p - 1));
            literal->GetData()[close - p - 1] = 0;
        }
        if (!PushStep(PushText, m_literals.GetCount() - 1, 0, p))
            return Fail(p, kStackOverflow);
        ++valueCount;
        return close + 1;
    }
    if (c == '(') {
        const int outerBase = base;
        base = operatorCount;
        const char* end = EvaluateLevel(p + 1, cells);
        base = outerBase;
        if (!end)
            return nullptr;
        if (*end != ')')
            return Fail(end, kMissingParenthesis);
        return end + 1;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        const char* cursor = p;
        double v = ReadRealLiteralAt(cursor);
        if (cursor == p) // cannot happen for these first bytes, but never loop
            ++cursor;
        if (!PushStep(PushNumber, 0, v, p))
            return Fail(p, kStackOverflow);
        ++valueCount;
        return cursor;
    }
    if (c == '[') {
        const char* close = std::strchr(p + 1, ']');
        if (!close)
            return Fail(p + std::strlen(p), kMissingBracket);
        const int nameLength = int(close - p - 1);
        int found = -1;
        for (int i = 0; i < cells.GetCount() && found < 0; ++i) {
            const String& name = cells[i].name;
            if (name.GetLength() != nameLength)
                continue;
            const char* text = name.GetText();
            int k = 0;
            while (k < nameLength && Utf8UpperAt(text, text + k) == Utf8UpperAt(p + 1, p + 1 + k))
                ++k;
            if (k == nameLength)
                found = i;
        }
        if (found < 0)
            return Fail(close, kFieldMissing);
        if (!PushStep(PushField, found, 0, p))
            return Fail(p, kStackOverflow);
        ++valueCount;
        return close + 1;
    }
    if (c >= 'a' && c <= 'z')
        return ParseFunction(p, cells);
    return Fail(p, kBadOperand);
}

const char* Expression::ParseFunction(const char* p, const Array<Property>& cells)
{
    int number = -1;
    const char* open = nullptr;
    for (int n = 0; n < ExpressionFunctionCount && number < 0; ++n) {
        const char* name = GetExpressionFunction(n)->name;
        const size_t length = std::strlen(name);
        if (std::strncmp(p, name, length) == 0 && p[length] == '(') {
            number = n;
            open = p + length;
        }
    }
    if (number < 0)
        return Fail(p, kUnknownFunction);
    const int argumentCount = GetExpressionFunction(number)->argumentCount;
    const char* position = open + 1;
    if (argumentCount == 0) {
        if (*position != ')')
            return Fail(position, kMissingParenthesis);
        if (valueCount >= StackSize)
            return Fail(position, kStackOverflow);
        if (!PushStep(PushPlaceholder, 0, 0, position))
            return Fail(position, kStackOverflow);
        ++valueCount;
    } else {
        for (int a = 0; a < argumentCount; ++a) {
            const int outerBase = base;
            base = operatorCount;
            const char* end = EvaluateLevel(position, cells);
            base = outerBase;
            if (!end)
                return nullptr;
            if (a + 1 < argumentCount) {
                if (*end != ',')
                    return Fail(end, kMissingComma);
            } else if (*end != ')') {
                return Fail(end, kMissingParenthesis);
            }
            position = end + 1;
        }
        --position; // back on the closing ")"
    }
    if (valueCount < 1)
        return Fail(position, kFunctionError);
    if (!PushStep(Call, number, 0, position))
        return Fail(position, kStackOverflow);
    valueCount -= argumentCount > 1 ? argumentCount - 1 : 0;
    return position + 1;
}

bool Expression::ApplyOperators(int code)
{
    const int level = code / 16;
    while (valueCount > 1 && operatorCount > base && operators[operatorCount - 1] / 16 >= level) {
        --operatorCount;
        if (!PushStep(Apply, operators[operatorCount], 0, m_operatorPositions[operatorCount]))
            return false;
        --valueCount;
    }
    if (code == OperatorEnd)
        return true;
    if (operatorCount >= StackSize)
        return false;
    operators[operatorCount++] = code;
    return true;
}

void Expression::PushCell(Value& target, const Property& cell) const
{
    const int type = cell.type;
    if (type == ValueString || type == ValueDocument || type == ValueEnumByName) {
        target.type = ValueString;
        if (cell.text.IsAbsent())
            target.text = String();
        else
            target.text.Set(cell.text.GetText());
        return;
    }
    target.type = ValueReal;
    switch (KindOfType(type)) {
    case ValueKind::Integer: target.real = cell.integer; break;
    case ValueKind::Real: target.real = cell.real; break;
    case ValueKind::Text: target.real = TextToReal(cell.text.GetText()); break;
    }
}

// A cell compared with a literal is the commonest condition; marked here
// so that Run compares without copying either into the stack.
void Expression::FuseComparisons()
{
    const int count = m_steps.GetCount();
    for (int k = 0; k + 2 < count; ++k) {
        const Step& literal = m_steps[k + 1];
        const Step& apply = m_steps[k + 2];
        if (m_steps[k].kind == PushField && (literal.kind == PushNumber || literal.kind == PushText)
            && apply.kind == Apply && apply.argument >= OperatorEqual && apply.argument <= OperatorLess)
            m_steps[k].kind = FieldCompare;
    }
}

// "a and b" with a false is false, "a or b" with a true is true, whatever
// b is: b is skipped then, unless running it could fail (a function or a
// text repetition), whose failure the skip would hide.
void Expression::AddShortCuts()
{
    const int count = m_steps.GetCount();
    std::vector<int> skipTo(size_t(count), -1); // at the right operand's first step: its operator
    bool any = false;
    for (int a = 0; a < count; ++a) {
        const Step& apply = m_steps[a];
        if (apply.kind != Apply || (apply.argument != OperatorAnd && apply.argument != OperatorOr))
            continue;
        // The right operand ends just before its operator; walking back,
        // it starts where one value more was pushed than taken.
        int depth = 0;
        for (int k = a - 1; k >= 0; --k) {
            const Step& step = m_steps[k];
            if (step.kind == Call || (step.kind == Apply && step.argument == OperatorMultiply))
                break;
            depth += step.kind == Apply ? -1 : 1;
            if (depth == 1) {
                skipTo[size_t(k)] = a;
                any = true;
                break;
            }
        }
    }
    if (!any)
        return;
    Array<Step> steps;
    std::vector<int> moved(size_t(count), 0);
    for (int k = 0; k < count; ++k) {
        if (skipTo[size_t(k)] >= 0) {
            Step skip = m_steps[skipTo[size_t(k)]];
            skip.kind = skip.argument == OperatorAnd ? SkipIfFalse : SkipIfTrue;
            skip.argument = skipTo[size_t(k)]; // an old index until all moved
            if (!steps.Add(skip))
                return; // no memory: the program stays without skips
        }
        moved[size_t(k)] = steps.GetCount();
        if (!steps.Add(m_steps[k]))
            return;
    }
    for (Step& step : steps) {
        if (step.kind == SkipIfFalse || step.kind == SkipIfTrue)
            step.argument = moved[size_t(step.argument)] + 1;
    }
    m_steps = std::move(steps);
}

// What PushCell, the literal's push and ApplyBinary give together, for the
// pairs whose comparison needs no text form: a number cell against a
// number, a text cell against a text. False for any other pair.
bool Expression::CompareCell(const Property& cell, const Step& literal, int code, Value& out) const
{
    const int type = cell.type;
    bool result;
    if (type == ValueString || type == ValueDocument || type == ValueEnumByName) {
        if (literal.kind != PushText)
            return false;
        const int order = CompareFolded(cell.text.IsAbsent() ? nullptr : cell.text.GetText(),
            m_literals[literal.argument].GetText());
        result = Compared(code, order, 0);
    } else {
        if (literal.kind != PushNumber)
            return false;
        double l;
        switch (KindOfType(type)) {
        case ValueKind::Integer: l = cell.integer; break;
        case ValueKind::Real: l = cell.real; break;
        default: return false;
        }
        const double r = literal.number;
        result = Compared(code, l, r);
    }
    out.type = ValueInt;
    out.integer = result ? 1 : 0;
    return true;
}

bool Expression::Run(Array<Property>& cells)
{
    if (!m_compiled)
        return false;
    valueCount = 0;
    base = 0;
    operatorCount = 0;
    const int stepCount = m_steps.GetCount();
    for (int k = 0; k < stepCount; ++k) {
        const Step& step = m_steps[k];
        switch (step.kind) {
        case FieldCompare:
            if (step.argument >= cells.GetCount()) {
                Fail(step.position, kFieldMissing);
                return false;
            }
            if (CompareCell(cells[step.argument], m_steps[k + 1], m_steps[k + 2].argument, values[valueCount])) {
                ++valueCount;
                k += 2;
                break;
            }
            PushCell(values[valueCount++], cells[step.argument]);
            break;
        case PushNumber:
        case PushPlaceholder: {
            Value& v = values[valueCount++];
            v.type = ValueReal;
            v.real = step.number;
            break;
        }
        case PushText: {
            Value& v = values[valueCount++];
            v.type = ValueString;
            v.text.Set(m_literals[step.argument].GetText());
            break;
        }
        case PushField:
            if (step.argument >= cells.GetCount()) {
                Fail(step.position, kFieldMissing);
                return false;
            }
            PushCell(values[valueCount++], cells[step.argument]);
            break;
        case SkipIfFalse:
        case SkipIfTrue: {
            // As ApplyBinary reads the left value.
            Value& left = values[valueCount - 1];
            const bool l = left.GetInt() > 0;
            if (l == (step.kind == SkipIfTrue)) {
                left.type = ValueInt;
                left.integer = l ? 1 : 0;
                k = step.argument - 1;
            }
            break;
        }
        case Apply:
            if (!ApplyBinary(step.argument, values[valueCount - 2], values[valueCount - 1])) {
                Fail(step.position, kOperatorError);
                return false;
            }
            --valueCount;
            break;
        case Call:
            if (!CallFunction(step.argument)) {
                Fail(step.position, kFunctionError);
                return false;
            }
            break;
        }
    }
    errorPosition = nullptr;
    errorMessage = nullptr;
    return valueCount >= 1;
}

bool Expression::ApplyBinary(int code, Value& left, const Value& right)
{
    switch (code) {
    case OperatorAnd:
    case OperatorOr: {
        const bool l = left.GetInt() > 0;
        const bool r = right.GetInt() > 0;
        left.type = ValueInt;
        left.integer = code == OperatorAnd ? (l && r) : (l || r);
        return true;
    }
    case OperatorEqual:
    case OperatorNotEqual:
    case OperatorGreaterEqual:
    case OperatorGreater:
    case OperatorLessEqual:
    case OperatorLess: {
        bool result;
        if (IsTextType(left.type)) {
            const char* l = left.text.IsAbsent() ? nullptr : left.text.GetText();
            const int order = CompareFolded(l, right.GetText());
            result = Compared(code, order, 0);
        } else {
            const double l = left.GetReal();
            const double r = right.GetReal();
            result = Compared(code, l, r);
        }
        left.type = ValueInt;
        left.integer = result ? 1 : 0;
        return true;
    }
    case OperatorAdd:
        if (IsTextType(left.type)) {
            const char* r = right.GetText();
            if (r) {
                if (left.text.IsAbsent())
                    left.text.Set("");
                left.text.Append(r);
            }
            return true;
        }
        left.real = left.GetReal() + right.GetReal();
        left.type = ValueReal;
        return true;
    case OperatorMultiply:
        if (IsTextType(left.type)) {
            const int n = right.GetInt();
            const int length = left.text.IsAbsent() ? 0 : left.text.GetLength();
            // An empty text stays empty however often it is repeated.
            if (n <= 1 || length == 0)
                return true;
            // Capped so that a shared expression cannot exhaust memory.
            if (int64_t(length) * n > ExpressionTextLimit)
                return false;
            if (!left.text.Reserve(length * n + 1))
                return false;
            for (int k = 1; k < n; ++k)
                std::memcpy(left.text.GetData() + length * k, left.text.GetData(), size_t(length));
            left.text.GetData()[length * n] = 0;
            left.text.SetLength(length * n + 1);
            return true;
        }
        left.real = left.GetReal() * right.GetReal();
        left.type = ValueReal;
        return true;
    case OperatorSubtract:
        left.real = left.GetReal() - right.GetReal();
        left.type = ValueReal;
        return true;
    case OperatorDivide:
        left.real = left.GetReal() / right.GetReal();
        left.type = ValueReal;
        return true;
    case OperatorPower:
        left.real = std::pow(left.GetReal(), right.GetReal());
        left.type = ValueReal;
        return true;
    default:
        return false;
    }
}

bool Expression::CallsFunctions() const
{
    for (const Step& step : m_steps) {
        if (step.kind == Call)
            return true;
    }
    return false;
}

bool Expression::MarkUsedCells(uint8_t* used, int count) const
{
    bool geometryUsed = false;
    for (const Step& step : m_steps) {
        if ((step.kind == PushField || step.kind == FieldCompare) && step.argument >= 0 && step.argument < count)
            used[step.argument] = 1;
        else if (step.kind == Call && step.argument >= FunctionArea)
            geometryUsed = true;
    }
    return geometryUsed;
}
