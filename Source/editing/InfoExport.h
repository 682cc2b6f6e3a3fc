#pragma once

#include "coords/Grid.h"
#include "foundation/Property.h"
#include "foundation/String.h"

class LayerVector;
class MapView;

namespace Editing {

// What the export panel edits and the export reads; kept between exports.
struct ExportSettings {
    ExportSettings();
    ExportSettings(const ExportSettings&) = delete;
    ExportSettings& operator=(const ExportSettings&) = delete;
    // Back to the defaults, the export grid emptied.
    void Reset();

    Property PropExportFileName; // the file name without extension
    Property PropExportFileType; // a layer type code of the table below
    Property PropExportFileZip;
    Property PropExportJpeg;
    Property PropUseCurrentProjection;
    Grid exportGrid; // gridId 0: none chosen
};
ExportSettings& GetExportSettings();

// The extension a format code is written with (".shp"), null for a code the
// export does not write.
const char* ExportExtension(int code);

// Writes the selected records of layer (or, with recordOnly, its record open
// in the attribute editor) into a new file of the chosen format in the
// project folder, with the options of the settings; view, when given, draws
// the picture. True when the export finished; false after a message when
// nothing was exported (the name was refused, no layer, no project folder,
// an unknown format, a writer that failed).
bool ExportInfoLayer(LayerVector* layer, bool recordOnly, MapView* view);

// The path of the last export that finished (its main file, before any
// archive took it), for the callers that report it.
const String& LastExportPath();

// Tool commands 118 and 119: the export panel of the info layer's selected
// records, or of the record open in the side panel.
bool RegisterExportCommands();
void UnregisterExportCommands();

} // namespace Editing
