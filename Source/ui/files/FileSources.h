#pragma once

// Where the file selector lists from: the list of places itself, the local
// folders, or one of the online drives.
enum FileSource : int {
    SourcePlaces = 0,
    SourceLocal = 1,
    SourceGoogleDrive = 3,
    SourceDropbox = 4,
    SourceOneDrive = 5,
};
