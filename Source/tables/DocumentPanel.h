#pragma once

#include "foundation/Property.h"
#include "platform/Camera.h"
#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/files/FileSelector.h"
#include "ui/input/InputHost.h"

#include <cstdint>
#include <string>
#include <vector>

class LayerVector;

// The editor of a record's document list: lists the documents, opens them,
// adds a camera photo, browsed files and typed web addresses, removes marked
// rows, downloads documents kept only in the cloud, and writes the list back
// into the field. Nothing reaches the record before Save.
class DocumentPanel : public Panel {
public:
    class ItemContent : public FileSelector::FileListItem {
    public:
        ItemContent();
        ~ItemContent() override;
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;

        DocumentPanel* owner = nullptr; // not owned
        uint8_t marked = 0;
        uint8_t webAddress = 0;
        uint8_t notDownloaded = 0;
        uint64_t serial = 0; // finds the row again after a download
    };
    class ToolButton : public Button {
    public:
        bool Click(int x, int y) override;
        DocumentPanel* owner = nullptr; // not owned
        int kind = 0; // 2 capture, 3 browse, 4 remove, 6 share
    };
    class NewUrlButtonInput : public Input {
    public:
        bool Change() override;
        DocumentPanel* owner = nullptr; // not owned
    };
    class DocFileSelector : public FileSelector {
    public:
        using FileSelector::FileSelector;
        bool OpenFile() override;
        bool Change() override;
        DocumentPanel* owner = nullptr; // not owned
    };

    DocumentPanel();
    ~DocumentPanel() override;

    bool SetDocumentPanel(const char* text, LayerVector* layer, bool readOnly, int maxLength);
    bool BuildItemList();
    // The full path of a new captured document; its name goes to newFileName.
    bool GetNewPath(const char* extension, String& out);
    bool AddNew();
    bool AddFromBrowse(const char* path);
    bool AddUrl(const char* url);
    void RemoveSelected();
    // Writes the list into a Document cell; refuses a list longer than the
    // cell allows ("Overflow!"). The cloud copies of removed rows go only
    // after a successful save.
    bool Save(Property* cell);
    bool Browse();
    bool Capture();
    // Gives the unmarked local documents the record's name and uploads them
    // on a worker; the rows take the new names when it ends, if the panel is
    // still open. False when nothing started (the busy flag is held).
    bool ShareSelectedAsync();

    String listText;
    String baseFolder;
    String newFileName;
    Property PropNewUrl;
    int maxLength = 0;
    Panel* itemList = nullptr; // a child
    LayerVector* layer = nullptr; // not owned
    uint64_t serial = 0; // finds the panel again when a share ends
    bool sharing = false; // a share's worker may still rename the listed files

    // A cloud copy to delete once the list is saved.
    struct PendingDelete {
        std::string projectId, layerId, guid, extension;
    };
    std::vector<PendingDelete> pendingDeletes;

private:
    bool AppendEntry(const char* entry);
    bool Download(ItemContent& row);
};

// The document panel behind the value editors' Document inputs.
class DocumentInputHost : public InputHost {
public:
    bool AddNewDocument(Panel* documentPanel) override;
    bool BuildDocumentItems(Panel* documentPanel) override;
    Panel* CreateDocumentPanel(const char* documents, Layer* layer, bool readOnly, int lengthLimit) override;
    bool SaveDocumentPanel(Panel* documentPanel, Property* property) override;
};
DocumentInputHost& GetDocumentInputHost();

// Takes one photo into path: true when the capture ran (a photo or not);
// a written photo is announced by key 1001 to the focused control.
bool CameraCapture(const char* path);
// The preview picture of a YUYV or MJPEG frame, 0xAARRGGBB, bottom row
// first as Canvas::DrawImage takes it; false for a frame that does not
// decode to its stated size.
bool CameraFrameImage(const Platform::CameraFrame& frame, std::vector<uint32_t>& image);
