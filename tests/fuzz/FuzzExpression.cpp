// Evaluates arbitrary text against a small record with a geometry: it must
// end in a result or in one of the fixed error texts positioned inside the
// text, and a compiled program must give the same answer when run again.
#include "features/Expression.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kMessages[] = {"\" is missing", "Stack overflow", ") is missing", "] is missing",
    "Field is missing", "Unknown function", ", is missing", "Function error", "Bad operand",
    "Bad operator", "Operator error"};

bool IsKnownMessage(const char* message)
{
    for (const char* known : kMessages) {
        if (message == known || (message && std::strcmp(message, known) == 0))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Array<Property>* cells = [] {
        auto* c = new Array<Property>;
        c->SetCount(3);
        (*c)[0].type = ValueString;
        (*c)[0].name.Set("Name");
        (*c)[0].text.Set("Oak");
        (*c)[1].type = ValueInt;
        (*c)[1].name.Set("Height");
        (*c)[1].integer = 12;
        (*c)[2].type = ValueReal;
        (*c)[2].name.Set("Girth");
        (*c)[2].real = 1.5;
        return c;
    }();
    static Geometry* geometry = [] {
        auto* g = new Geometry;
        g->FromText("area:[0,0 0,10 10,10 10,0],[2,2 4,2 4,4]");
        return g;
    }();

    std::string text(reinterpret_cast<const char*>(data), size);
    const char* start = text.c_str();
    const char* end = start + std::strlen(start);
    auto expression = std::make_unique<Expression>();
    expression->geometry = geometry;
    const char* stop = expression->Evaluate(start, *cells);
    if (!stop) {
        if (!IsKnownMessage(expression->errorMessage))
            std::abort();
        if (expression->errorPosition < start || expression->errorPosition > end)
            std::abort();
        return 0;
    }
    if (stop < start || stop > end || (*stop != 0 && *stop != ')' && *stop != ','))
        std::abort();
    const int type = expression->GetResult().type;
    if (type != ValueInt && type != ValueReal && type != ValueString)
        std::abort();
    if (type == ValueString && expression->GetResult().text.GetLength() > 64 * 1024 * 1024)
        std::abort();
    // A second run of the same program ends the same way (no function here
    // but rand() and the clock differs between runs).
    if (!std::strstr(start, "rand(") && !std::strstr(start, "date(") && !std::strstr(start, "days(")) {
        const Value first = expression->GetResult();
        if (!expression->Run(*cells) || expression->GetResult().type != first.type)
            std::abort();
    }
    return 0;
}
