#pragma once

#include "features/FieldCalculation.h"

class Record;

// The position sources a measurement may start when no position arrives.
// The GNSS subsystem lies above the layers, so the application installs
// the starter; without one nothing is started.
enum class LocationSourceKind { Geolocation, NmeaReplay, ComPort };

class LocationSourceStarter {
public:
    // True while an input thread feeds the receiver state.
    virtual bool IsRunning() = 0;
    // Starts one input thread (port for ComPort); false when it could not.
    virtual bool Start(LocationSourceKind kind, int port) = 0;

protected:
    ~LocationSourceStarter() = default;
};

// Installs the starter (null: none). Done once at start.
void SetLocationSourceStarter(LocationSourceStarter* starter);
LocationSourceStarter* GetLocationSourceStarter();

// Takes the cells of a record that is used again back to the state of new
// ones, keeping the storage of the texts Table::Populate fills in again, so
// the record populates exactly as a new one would.
void ResetRecordCells(Record& record);

// The unit codes of the settings, as record calculations take them.
CalculationUnits CurrentCalculationUnits();

// The tool command that creates the record of a GNSS survey.
inline constexpr int kSurveyCreateGeomCommand = 135;
// The speech level of the survey announcements.
inline constexpr int kSurveyVoiceLevel = 2;
