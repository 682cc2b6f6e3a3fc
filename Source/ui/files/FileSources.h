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

// What one drive operation (a listing, a file fetched or sent) came to; a
// failure has said so.
enum class DriveResult {
    Failed,
    SignIn, // the sign-in address came back instead
    Done,
};

// What a file with its companion files, fetched or sent, came to.
enum class PackResult {
    Failed,
    SignIn,
    MemberMissing, // a required companion is not there (nothing of it kept)
    Complete,
};
