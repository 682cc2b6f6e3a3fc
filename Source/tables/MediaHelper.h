#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <string>
#include <vector>

class LayerGroup;
class LayerVector;
class Property;
class Record;

// The document list of a record: the text of a Document field, entries
// separated by ";" (a closing ";" optional), entries shorter than two bytes
// skipped, "0" an empty list. An entry is a web address or a file reference
// relative to the project folder.
namespace DocList {

std::vector<std::string> Split(const char* text);
// After any leading bytes up to 0x20 it begins with "http" (any case).
bool IsWebAddress(const char* entry);
// The title (after the last "/", before the last ".") has 17 characters with
// "-" as the ninth: a file that may exist only on the cloud service.
bool IsCloudMediaName(const char* entry);
// An entry another device wrote may be fetched into the project only when
// it stays inside: relative, no "..", "\", ":" or control byte.
bool IsSafeEntry(const char* entry);
// The title of a path, as IsCloudMediaName reads it.
std::string Title(const char* path);

} // namespace DocList

// Keeps the document files of a record of a cloud layer in step with the
// service: collects the record's files, uploads the local ones as shared
// copies under cloud media names and rewrites the lists, or downloads the
// cloud files missing locally.
class MediaHelper {
public:
    struct MediaItem {
        Property* cell = nullptr; // not owned
        String path;
        uint8_t cloudNamed = 0;
    };

    // The existing file an entry names, tried as baseFolder + entry, then
    // under "Media/" and "Media/<layer name>/"; false (out empty) when none.
    static bool GetDocPath(LayerVector* layer, const char* baseFolder, const char* entry, String& out);

    // Whether a document file may be uploaded, or a download written to
    // path: its real place (links resolved) lies in the working folder's
    // tree or in the project folder's, or the user picked the file in this
    // session (NoteChosenFile). Lists come from other devices too.
    static bool MayTransfer(const char* path, const char* projectFolder);
    // A file the user picked for a document list (Browse), wherever it is.
    static void NoteChosenFile(const char* path);

    // Collects what to transfer of record; true when there is anything.
    bool Init(LayerVector* layer, Record* record, bool upload);
    void CollectPaths(Property& cell, Array<String>& out, bool upload);
    // The number of files uploaded; rewrites the record's cells. Each copy
    // made for the service keeps a note of its source until ForgetSent, so
    // that a run that dies before the rewritten record is saved sends the
    // same copy under the same name again, never a second one.
    int UploadShared();
    // The record naming the copies uploaded since the last call is saved:
    // their notes go.
    void ForgetSent();
    // UploadShared over every record of one cloud layer, the rewritten
    // records saved: the number of files uploaded, and whether that save
    // went through (the copies' notes stay when it did not).
    struct LayerUpload {
        int uploaded = 0;
        bool saved = true;
    };
    LayerUpload UploadLayer(LayerVector* vector);
    // The number of files downloaded.
    int DownLoadShared();
    // Init with UploadShared or DownLoadShared over every record of every
    // cloud layer of group; count adds what moved.
    bool RefreshAll(LayerGroup* group, int& count, bool upload);
    // Uploads, then downloads, then tells what moved; a warning card when
    // a file could not be uploaded.
    void RefreshMedia(LayerGroup* group);

    LayerVector* layer = nullptr; // not owned
    Record* record = nullptr; // not owned
    std::vector<MediaItem> items;

private:
    String projectFolder;
    std::vector<std::string> sentNotes;
    int failedUploads = 0; // files UploadShared tried and could not send
};

// The application's media helper (the media refresh's).
MediaHelper& GetAppMediaHelper();

// Re-encodes a JPEG photo to 1024 pixels on its long side at quality 80;
// the target is written through a temporary name. False when any step fails.
bool ResizeJpegPhoto(const char* source, const char* target);

// The identifier of the cloud project a layer belongs to: the ID of the top
// of its tree.
String ProjectIdOf(LayerVector* layer);
// The project folder of the layer's map (ending in "/"), else the open
// project's, else the working folder.
String BaseFolderOf(LayerVector* layer);
