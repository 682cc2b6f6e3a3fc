#pragma once

#include "features/FieldCalculation.h"

#include <string>

class Geometry;
class LayerVector;
class Record;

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

// The walk journal: the vertices of a line or area being surveyed, kept in a
// small file beside the layer as they come, so a crash loses at most the
// last few seconds of a walk. Each new vertex is appended at once; the file
// is forced to the disk every few seconds; a change other than new vertices
// at the end (an undo, a new part) rewrites it whole.
// The journal's path: the layer's file with ".rvwalk" added; empty for a
// layer that is not a file on the disk (a service, a layer in memory).
std::string SurveyJournalPath(const LayerVector& layer);
// Brings the journal up to the layer's surveyGeometry; a survey without a
// vertex, or one that is not under way, has none. A write that fails is
// told once. Only lines and areas have a journal.
void KeepSurveyJournal(LayerVector& layer);
// Forces what the journal holds to the disk now.
void SyncSurveyJournal(LayerVector& layer);
// Removes the journal: the record was created or dropped.
void DropSurveyJournal(LayerVector& layer);
// Reads the journal of layer into geometry; false when there is none or it
// cannot be read (then why says what failed, where).
bool ReadSurveyJournal(const LayerVector& layer, Geometry& geometry, std::string& why);
