#pragma once

#include "ui/files/FileSelector.h"
#include "ui/input/InputManager.h"
#include "ui/widgets/SectionWidgets.h"

// An input of a file path: its editor selects files with the filter; a
// plain input of a path kind selects folders.
class FileInput : public Input {
public:
    String filter;
    uint8_t fileFlag = 0; // kept for the path line; nothing here reads it
};

// The header of the document editor: the left third cancels, the right
// third saves the document list into the property.
class InputManager::DocHeader : public SaveCancelHeaderButton {
public:
    DocHeader(InputManager* owner, Input* edited);
    ~DocHeader() override;
    bool PressSave() override;
    bool PressCancel() override;
    InputManager* manager = nullptr; // not owned
    Input* input = nullptr; // not owned
};

// The path line: shows the path being chosen; a tap opens the selector.
class InputManager::PathContent : public Content {
public:
    explicit PathContent(InputManager* owner);
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    InputManager* manager = nullptr; // not owned
    uint8_t selectFolders = 0;
    int reserved = 0;
    uint8_t fileFlag = 0;
    uint8_t reservedFlag = 0;
    String filter;
};

class InputManager::FileSelectSaveButton : public Button {
public:
    explicit FileSelectSaveButton(InputManager* owner) : manager(owner) {}
    bool Click(int x, int y) override;
    InputManager* manager = nullptr; // not owned
};

class InputManager::FileSelectDelButton : public Button {
public:
    explicit FileSelectDelButton(InputManager* owner) : manager(owner) {}
    bool Click(int x, int y) override;
    InputManager* manager = nullptr; // not owned
};

// The selector opened from the path line; a choice lands in pathText.
class InputManager::InputFileSelector : public FileSelector {
public:
    InputFileSelector(Panel* host, InputManager* owner) : FileSelector(host), manager(owner) {}
    bool OpenFile() override;
    bool Change() override;
    InputManager* manager = nullptr; // not owned
    uint8_t accepted = 0; // the last OpenFile took the choice
};
