#include "formats/interchange/LegacyImports.h"

#include "foundation/CallTrace.h"
#include "foundation/Fail.h"
#include "foundation/LogWriter.h"

namespace {

bool Refuse(const char* path)
{
    return Fail(FileError::UnsupportedFormat, path ? path : "");
}

} // namespace

bool DAT::Load(Map*, const char* path)
{
    CallTrace trace("DAT::Load");
    return Refuse(path);
}

void DAT::Clear()
{
}

bool EXP::Load(Map*, MapView*, const char* path)
{
    CallTrace trace("EXP::Load");
    return Refuse(path);
}

bool SMP::Load(Map*, MapView*, const char* path)
{
    CallTrace trace("SMP::Load");
    return Refuse(path);
}

bool SMP::Parlagfu(Map*)
{
    CallTrace trace("SMP::Parlagfu");
    return Refuse("parlagfu.smp");
}
