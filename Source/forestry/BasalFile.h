#pragma once

#include "forestry/BasalModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* BasalFileMagic = "Bramsel_BasalTable";

// The file's bytes; false (out unchanged) when a list holds more than the
// file's 16-bit counts can say.
bool EncodeBasalMeasures(const std::vector<BasalMeasure>& measures, std::string& out);
// Reads the file's bytes into out (emptied first), each measurement named
// parcelId. False for a wrong first line, a negative count or a cut file;
// out then keeps the measurements read whole before the fault.
bool DecodeBasalMeasures(const uint8_t* data, size_t size, const char* parcelId, std::vector<BasalMeasure>& out);

// Writes through a temporary file renamed over path; false, the old file
// as it was, when a count is too large or anything fails.
bool WriteBasalFile(const char* path, const std::vector<BasalMeasure>& measures);
bool ReadBasalFile(const char* path, const char* parcelId, std::vector<BasalMeasure>& out);
