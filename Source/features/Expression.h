#pragma once

#include "features/Geometry.h"
#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "foundation/Value.h"

#include <cstdint>

// One built-in function of the expression language, as the parser and the
// function keyboard of the expression input know it.
struct ExpressionFunction {
    const char* name; // lower case
    int32_t argumentCount; // 0 to 3
    int32_t group; // 1 to 10
    const char* syntax;
    const char* description;
};

inline constexpr int ExpressionFunctionCount = 45;
inline constexpr int ExpressionGroupCount = 10;

// Numbers of the functions that need more than their arguments.
enum ExpressionFunctionNumber {
    FunctionArea = 39,
    FunctionPerim = 40,
    FunctionLength = 41,
    FunctionPosX = 42,
    FunctionPosY = 43,
    FunctionPosZ = 44,
};

// Null for a number outside 0..44.
const ExpressionFunction* GetExpressionFunction(int number);
// Group 1..10; "" outside.
const char* GetExpressionGroupName(int group);

// Operator codes; the precedence level is the code divided by 16.
enum ExpressionOperator : int32_t {
    OperatorEnd = 0,
    OperatorAnd = 16,
    OperatorOr = 17,
    OperatorEqual = 32,
    OperatorNotEqual = 33,
    OperatorGreaterEqual = 34,
    OperatorGreater = 35,
    OperatorLessEqual = 36,
    OperatorLess = 37,
    OperatorAdd = 48,
    OperatorSubtract = 49,
    OperatorMultiply = 64,
    OperatorDivide = 65,
    OperatorPower = 80,
};

// Text repetition with "*" stops at the widest text a field can hold.
inline constexpr int ExpressionTextLimit = 8192;

// The evaluator of the expression language: field values by name in square
// brackets, literals, operators by precedence and the built-in functions,
// computed on fixed stacks of 32 values and 32 operators.
//
// The text is read once into a small program of stack steps (Compile) that
// Run then executes against any record whose cells have the same names in
// the same order, so a loop over a table reads the text once. Evaluate does
// both for a single record. Every error the text can raise is found by
// Compile, except a text repetition beyond the limit, which only Run sees.
//
// Calling protocol for one record: set the geometry (or none), Evaluate
// (or Compile once, then Run per record), and on success read values[0].
// On failure errorMessage and errorPosition tell what and where.
class Expression {
public:
    static constexpr int StackSize = 32;
    // Nesting of parentheses and function calls; each level is a native
    // stack frame, so hostile text must not go deeper.
    static constexpr int DepthLimit = 256;

    Expression() = default;
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // Both return the position of the character that ended the expression
    // (its end, ")" or ","), or null on failure.
    const char* Evaluate(const char* text, Array<Property>& cells);
    const char* Compile(const char* text, const Array<Property>& cells);
    // Runs the last compiled program; false on failure (or when nothing
    // compiled). The cells must be shaped like those given to Compile.
    bool Run(Array<Property>& cells);
    bool IsCompiled() const { return m_compiled; }
    // What the compiled program reads: the flag of every cell it pushes is
    // set in used (count flags); true when it measures the geometry.
    bool MarkUsedCells(uint8_t* used, int count) const;
    // Whether the compiled program calls a function (some read the clock,
    // the user or a random source).
    bool CallsFunctions() const;

    // The callers' rule for conditions: an Int other than 0.
    bool IsTrue() const { return values[0].type == ValueInt && values[0].integer != 0; }
    const Value& GetResult() const { return values[0]; }
    // Offset of the error position into text, -1 when there is none.
    int GetErrorOffset(const char* text) const;

    // The steps of evaluation, public for callers that drive the stacks
    // themselves. ParseOperand and ApplyOperators build the program;
    // CallFunction computes on the value stack.
    const char* ParseOperand(const char* position, const Array<Property>& cells);
    bool ApplyOperators(int code);
    bool CallFunction(int number);
    double GeometryMeasure(int number, int index) const;

    int32_t valueCount = 0;
    Value values[StackSize];
    int32_t base = 0;
    int32_t operatorCount = 0;
    int32_t operators[StackSize] = {};
    const char* errorPosition = nullptr;
    const char* errorMessage = nullptr; // one of the fixed texts; null after success
    const Geometry* geometry = nullptr; // not owned

private:
    // FieldCompare is a PushField whose next two steps push a literal and
    // compare it with the cell; Run does the three at once where it can.
    // SkipIfFalse and SkipIfTrue stand before the right operand of an "and"
    // and an "or": when the left value decides, it becomes the result and
    // the run goes on at step argument, past the operator.
    enum StepKind : uint8_t {
        PushNumber,
        PushText,
        PushField,
        PushPlaceholder,
        Apply,
        Call,
        FieldCompare,
        SkipIfFalse,
        SkipIfTrue,
    };
    struct Step {
        StepKind kind;
        int32_t argument; // literal, cell, operator code, function number or step
        double number;
        const char* position; // after the operator, for errors while running
    };

    const char* EvaluateLevel(const char* position, const Array<Property>& cells);
    const char* EvaluateOperands(const char* position, const Array<Property>& cells);
    const char* ParseFunction(const char* position, const Array<Property>& cells);
    bool PushStep(StepKind kind, int argument, double number, const char* position);
    const char* Fail(const char* position, const char* message);
    bool ApplyBinary(int code, Value& left, const Value& right);
    void PushCell(Value& target, const Property& cell) const;
    void FuseComparisons();
    void AddShortCuts();
    bool CompareCell(const Property& cell, const Step& literal, int code, Value& out) const;

    Array<Step> m_steps;
    Array<String> m_literals;
    const char* m_operatorPositions[StackSize] = {};
    bool m_compiled = false;
    int32_t m_depth = 0;
    String m_scratch;
};
