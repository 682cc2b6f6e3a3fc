#pragma once

#include "foundation/String.h"

class Layer;
class Panel;
class Property;

// What the value editors need from outside the toolkit: the clipboard, the
// open project's folder and the record-document panel of the tables. The
// default answers through the foundation and the application's CoreHost;
// tests put a recording double in its place.
class InputHost {
public:
    virtual ~InputHost() = default;
    virtual bool GetClipboardText(String& out);
    virtual bool SetClipboardText(const char* text);
    // The folder of the open project file with its final "/"; false when
    // no project is open.
    virtual bool GetProjectFolder(String& out);
    // The document panel's hand-over of a new photo and its list rebuild.
    virtual bool AddNewDocument(Panel* documentPanel);
    virtual bool BuildDocumentItems(Panel* documentPanel);
    // The record-document panel of the tables, set up from a document-list
    // text; none while the tables are not there.
    virtual Panel* CreateDocumentPanel(const char* documents, Layer* layer, bool readOnly, int lengthLimit);
    // Writes the panel's document list into the property's text.
    virtual bool SaveDocumentPanel(Panel* documentPanel, Property* property);
};
