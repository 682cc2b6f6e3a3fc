#pragma once

namespace NTRIP {

// The default correction-input command of a receiver board type, compared
// ignoring case: "TRIMBLE", "CHC" and "OEM7" have one; any other name and
// null give "".
const char* GetBoardCommand(const char* boardType);

} // namespace NTRIP
