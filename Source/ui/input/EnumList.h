#pragma once

#include "ui/input/InputManager.h"

// One item of an enumeration list: its icon is the item's extra number, its
// name the item's name, its second text the label, its value the item's
// index. A tap chooses it, or ticks it in a multiple-choice list.
class InputManager::EnumKey : public Button {
public:
    explicit EnumKey(InputManager* owner);
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    InputManager* manager = nullptr; // not owned
    int code = -1; // the item's value
    String codeText; // the item's name, the text written back
    uint8_t multiChoice = 0;
    uint8_t ticked = 0;
};

// The OK of a multiple-choice list: stores the ticked names in list order.
class InputManager::AddMultiSelectCodesButton : public Button {
public:
    explicit AddMultiSelectCodesButton(InputManager* owner);
    bool Click(int x, int y) override;
    // The names of the ticked items in list order, joined by ",".
    void CollectSelected(Panel* list, String& out);

    InputManager* manager = nullptr; // not owned
};

// A key of the search keyboard: 27 Back, 29 Shift, 32 Space, 0 a letter.
// It draws as the keys of the text keyboards.
class InputManager::SearchInputKey : public InputManager::InputKey {
public:
    explicit SearchInputKey(InputManager* owner);
    bool Click(int x, int y) override;
};
