#include "features/CodeList.h"
#include "features/Expression.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

const ExpressionFunction kFunctions[ExpressionFunctionCount] = {
    {"null", 0, 1, "null()", "empty value"},
    {"pi", 0, 1, "pi()", "value of PI"},
    {"user", 0, 1, "user()", "current user name"},
    {"sqrt", 1, 2, "sqrt(val)", "square root of val"},
    {"ln", 1, 2, "ln(val)", "natural logarithm of val"},
    {"lg", 1, 2, "lg(val)", "10 based logarithm of val"},
    {"exp", 1, 2, "exp(val)", "val power of e (2.71828..)"},
    {"sin", 1, 3, "sin(val)", "sine of val"},
    {"cos", 1, 3, "cos(val)", "cosine of val"},
    {"tan", 1, 3, "tan(val)", "tangent of val"},
    {"asin", 1, 3, "asin(val)", "inverse sine of val"},
    {"acos", 1, 3, "acos(val)", "inverse cosine of val"},
    {"atan", 1, 3, "atan(val)", "inverse tangent of val"},
    {"atan2", 2, 4, "atan2(x, y)", "inverse tangent of x/y"},
    {"hypot", 2, 4, "hypot(x, y)", "longest side of a right-angled triangle: sqrt(x^2+y^2)"},
    {"deg", 1, 4, "deg(val)", "radian val to degree"},
    {"rad", 1, 4, "rad(val)", "degree val to radian"},
    {"abs", 1, 4, "abs(val)", "absolute value of val"},
    {"floor", 1, 4, "floor(val)", "largest integer which is smaller or equal to val"},
    {"round", 2, 4, "round(val, rnd)", "round val to the multiplication of rnd"},
    {"rand", 1, 4, "rand(max)", "random value between 0..max"},
    {"days", 1, 5, "days(str)", "convert date and time str sting to seconds"},
    {"date", 1, 5, "date(val)", "convert val seconds to date and time string"},
    {"chr", 1, 6, "chr(code)", "convert ASCII code to string"},
    {"asc", 1, 6, "asc(str)", "convert the first character of str to ASCII code"},
    {"len", 1, 6, "len(str)", "lenght of str (number of characters)"},
    {"upper", 1, 6, "upper(str)", "convert str to uppercase"},
    {"lower", 1, 6, "lower(str)", "convert str to lowercase"},
    {"val", 1, 7, "val(str)", "convert str to numeric value"},
    {"str", 1, 7, "str(val)", "convert val to string"},
    {"fix", 2, 7, "fix(val, dec)", "convert val to string using dec number of decimal digits"},
    {"gen", 2, 7, "gen(val, digit)", "convert val to string using digit number of digits"},
    {"left", 2, 8, "left(str, num)", "first num character of str"},
    {"right", 2, 8, "right(str, num)", "last num character of str"},
    {"mid", 3, 8, "mid(str, pos, num)", "num characters of str starting from pos"},
    {"find", 2, 8, "find(str, pat)", "find pat in str, return the starting position or zero"},
    {"replace", 3, 8, "replace(str, pat, rep)", "replace pat with rep in str"},
    {"if", 3, 9, "if(cond, true, false)",
        "return the value of true if condition is true, else return the value of false"},
    {"lookup", 3, 9, "lookup(fieldname, value, findByName)",
        "return the enum desc. of fieldname by value name if findByName is true, else return the enum name of "
        "fieldname by value desc"},
    {"area", 1, 10, "area(0)", "return the area of part sub-polygon, or the full area if part is 0"},
    {"perim", 1, 10, "perim(0)", "return the perimeter of part sub-polygon, or the full perimeter if part is 0"},
    {"length", 1, 10, "length(0)", "return the length of part sub-polyline, or the full length if part is 0"},
    {"posx", 1, 10, "posx(idx)", "return the x coordinate of idx-th vertex"},
    {"posy", 1, 10, "posy(idx)", "return the y coordinate of idx-th vertex"},
    {"posz", 1, 10, "posz(idx)", "return the z coordinate of idx-th vertex"},
};

const char* const kGroupNames[ExpressionGroupCount] = {
    "Constant functions",
    "Exponential and logarithmic",
    "Trigonometric functions",
    "Other math functions",
    "Date functions",
    "String conversions",
    "String-number conversions",
    "String functions",
    "Conditional functions",
    "Geometric functions",
};

inline bool IsText(const Value& v)
{
    return v.type >= ValueString;
}

void SetReal(Value& v, double x)
{
    v.type = ValueReal;
    v.real = x;
}

// The text form: a text's own text, a number formatted, null for a null
// number or a missing text.
const char* TextForm(const Value& v)
{
    return v.GetText();
}

void SetStringFromScratch(Value& v, const String& text)
{
    v.type = ValueString;
    v.text.Set(text.GetText());
}

// upper/lower: every byte folded against the original text.
void FoldText(Value& v, String& scratch, bool upper)
{
    if (!IsText(v) || v.text.IsAbsent())
        return;
    const char* text = v.text.GetText();
    const int length = v.text.GetLength();
    scratch.Set("");
    if (!scratch.Reserve(length + 1))
        return;
    for (int k = 0; k < length; ++k)
        scratch.AppendChar(char(upper ? Utf8UpperAt(text, text + k) : Utf8LowerAt(text, text + k)));
    v.text.Set(scratch.GetText());
}

// lookup: the code list bound to the field name turns a name into its label
// (byName) or a label into its name.
void Lookup(Value& field, const Value& value, const Value& byName, String& scratch)
{
    const char* fieldName = TextForm(field);
    const char* key = TextForm(value);
    scratch.Set(key ? key : "");
    if (fieldName && key) {
        std::lock_guard<std::mutex> lock(GlobalEnums::GetLock());
        if (const CodeList* list = GetGlobalEnums().Find(fieldName)) {
            const bool findByName = byName.GetInt() != 0;
            for (const CodeItem& code : list->codes) {
                const String& match = findByName ? code.name : code.label;
                if (CompareText(match.GetText(), key, false) == 0) {
                    scratch.Set((findByName ? code.label : code.name).GetText());
                    break;
                }
            }
        }
    }
    const bool empty = scratch.IsEmpty();
    switch (field.GetKind()) {
    case ValueKind::Text:
        field.text.Set(scratch.GetText());
        break;
    case ValueKind::Real:
        field.real = empty ? NoRealValue : TextToReal(scratch.GetText());
        break;
    case ValueKind::Integer:
        field.integer = empty ? NoIntValue : TextToInt(scratch.GetText());
        break;
    }
}

// Length in characters: bytes that do not continue a UTF-8 sequence.
int CharacterCount(const char* text)
{
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        n += (*p & 0xC0) != 0x80;
    return n;
}

} // namespace

const ExpressionFunction* GetExpressionFunction(int number)
{
    return number >= 0 && number < ExpressionFunctionCount ? &kFunctions[number] : nullptr;
}

const char* GetExpressionGroupName(int group)
{
    return group >= 1 && group <= ExpressionGroupCount ? kGroupNames[group - 1] : "";
}

double Expression::GeometryMeasure(int number, int index) const
{
    if (!geometry || index < 0)
        return 0;
    const Array<GeometryPart>& parts = geometry->parts;
    auto measure = [number](const GeometryPart& part) {
        switch (number) {
        case FunctionArea: return part.GetSignedArea(false);
        case FunctionPerim: return part.GetPerimeter(false);
        default: return part.GetLength(false);
        }
    };
    switch (number) {
    case FunctionArea:
    case FunctionPerim:
    case FunctionLength: {
        if (index > parts.GetCount())
            return 0;
        if (index >= 1)
            return measure(parts[index - 1]);
        double sum = 0;
        for (const GeometryPart& part : parts)
            sum += measure(part);
        return sum;
    }
    case FunctionPosX:
    case FunctionPosY:
    case FunctionPosZ: {
        Point p;
        if (index == 0) {
            p = geometry->labelPoint;
        } else {
            if (parts.GetCount() == 0 || parts[0].GetCount() < index)
                return 0;
            p = parts[0][index - 1];
        }
        return number == FunctionPosX ? p.x : number == FunctionPosY ? p.y : p.z;
    }
    default:
        return 0;
    }
}

bool Expression::CallFunction(int number)
{
    if (valueCount < 1)
        return false;
    const ExpressionFunction* function = GetExpressionFunction(number);
    if (!function)
        return true;
    const int arguments = function->argumentCount > 1 ? function->argumentCount : 1;
    if (valueCount < arguments)
        return false;
    Value& x = values[valueCount - arguments];
    const Value& y = arguments > 1 ? values[valueCount - arguments + 1] : x;
    const Value& z = arguments > 2 ? values[valueCount - arguments + 2] : x;
    valueCount -= arguments - 1;

    switch (number) {
    case 0: SetReal(x, NoRealValue); break;
    case 1: SetReal(x, 3.141592653589793); break;
    case 2:
        x.type = ValueString;
        x.text = GetCore().GetCloudUser();
        if (x.text.IsEmpty())
            x.text = String();
        break;
    case 3: SetReal(x, std::sqrt(x.GetReal())); break;
    case 4: SetReal(x, std::log(x.GetReal())); break;
    case 5: SetReal(x, std::log10(x.GetReal())); break;
    case 6: SetReal(x, std::exp(x.GetReal())); break;
    case 7: SetReal(x, std::sin(x.GetReal())); break;
    case 8: SetReal(x, std::cos(x.GetReal())); break;
    case 9: SetReal(x, std::tan(x.GetReal())); break;
    case 10: SetReal(x, std::asin(x.GetReal())); break;
    case 11: SetReal(x, std::acos(x.GetReal())); break;
    case 12: SetReal(x, std::atan(x.GetReal())); break;
    case 13: x.SetReal(std::atan2(y.GetReal(), x.GetReal())); break;
    case 14: {
        const double a = x.GetReal();
        const double b = y.GetReal();
        x.SetReal(std::sqrt(a * a + b * b));
        break;
    }
    case 15: SetReal(x, x.GetReal() * 57.29577951308232); break;
    case 16: SetReal(x, x.GetReal() * 0.017453292519943295); break;
    case 17: SetReal(x, std::fabs(x.GetReal())); break;
    case 18: SetReal(x, std::floor(x.GetReal())); break;
    case 19: {
        const double step = y.GetReal();
        if (step != 0)
            x.SetReal(step * std::floor(x.GetReal() / step + 0.5));
        break;
    }
    case 20: SetReal(x, x.GetReal() * double(Random(0x7FFFFFFF)) / 2147483648.0); break;
    case 21: {
        double t = 0;
        ParseDateTime(t, TextForm(x), DateOrder());
        SetReal(x, t);
        break;
    }
    case 22: {
        double t = x.GetReal();
        if (t == 0)
            t = GetNowTime();
        m_scratch.Set("");
        if (t != NoTime)
            FormatDateTime(t, m_scratch, 3, DateOrder(), DateSeparator());
        SetStringFromScratch(x, m_scratch);
        break;
    }
    case 23: {
        const char c = char(x.GetInt() & 0xFF);
        x.type = ValueString;
        x.text.Set("");
        if (c)
            x.text.AppendChar(c);
        break;
    }
    case 24: {
        const char* text = TextForm(x);
        if (text)
            SetReal(x, static_cast<unsigned char>(text[0]));
        break;
    }
    case 25: {
        const char* text = TextForm(x);
        SetReal(x, text ? CharacterCount(text) : 0);
        break;
    }
    case 26: FoldText(x, m_scratch, true); break;
    case 27: FoldText(x, m_scratch, false); break;
    case 28:
        if (x.type != ValueReal)
            SetReal(x, x.GetReal());
        break;
    case 29:
        if (x.type != ValueString) {
            const char* text = TextForm(x);
            m_scratch.Set(text ? text : "");
            SetStringFromScratch(x, m_scratch);
        }
        break;
    case 30:
    case 31: {
        const double v = x.GetReal();
        m_scratch.Set("");
        m_scratch.AppendReal(v, y.GetInt(), number == 30);
        SetStringFromScratch(x, m_scratch);
        break;
    }
    case 32:
    case 33:
        if (IsText(x) && !x.text.IsAbsent()) {
            const int n = y.GetInt();
            const int length = x.text.GetLength();
            if (n >= 0 && n <= length)
                x.text.Mid(number == 32 ? 0 : length - n, n);
        }
        break;
    case 34:
        if (IsText(x) && !x.text.IsAbsent())
            x.text.Mid(y.GetInt() - 1, z.GetInt());
        break;
    case 35: {
        // The text form of a number is searched as well.
        const char* text = TextForm(x);
        const char* pattern = TextForm(y);
        double position = 0;
        if (text && pattern) {
            if (!*pattern) {
                position = 1;
            } else {
                m_scratch.Set(text);
                const int at = m_scratch.FindNoCase(pattern);
                position = at >= 0 ? at + 1 : 0;
            }
        }
        SetReal(x, position);
        break;
    }
    case 36:
        if (IsText(x) && !x.text.IsAbsent()) {
            const char* pattern = TextForm(y);
            if (pattern && *pattern) {
                String find(pattern);
                const char* with = TextForm(z);
                x.text.Replace(find.GetText(), with ? with : "");
            }
        }
        break;
    case 37:
        if (x.GetInt() != 0) {
            x.type = y.type;
            x.integer = y.integer;
            x.real = y.real;
            x.text.Assign(y.text);
        } else {
            x.type = z.type;
            x.integer = z.integer;
            x.real = z.real;
            x.text.Assign(z.text);
        }
        break;
    case 38: Lookup(x, y, z, m_scratch); break;
    default: SetReal(x, GeometryMeasure(number, x.GetInt())); break;
    }
    return true;
}
