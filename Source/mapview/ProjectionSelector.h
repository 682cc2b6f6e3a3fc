#pragma once

#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"

// Picks a coordinate system from the catalogue "Grid.txt": a home view with
// the search field, the recent systems and the world regions; search results
// fifteen at a time; the countries of a region and the systems of a country.
// A choice always lands in the selector's own grid; with apply set it also
// lands in the caller's grid, becomes the newest recent system and adapts the
// map's coordinate decimals. Then the enclosing parameter editor takes over,
// or a selector of its own closes.
class ProjectionSelector : public Panel {
public:
    class ProjSearchInput : public Input {
    public:
        explicit ProjSearchInput(ProjectionSelector* owner) : selector(owner) {}
        bool Change() override;

    private:
        ProjectionSelector* selector = nullptr; // not owned
    };

    // Value 0 back, 1 recent, 2..14 a region, above 14 a country (its name).
    class ProjSelectorButton : public Button {
    public:
        explicit ProjSelectorButton(ProjectionSelector* owner) : selector(owner) {}
        bool Click(int x, int y) override;

    private:
        ProjectionSelector* selector = nullptr; // not owned
    };

    // One result row; it owns its record, so it outlives a refill of the list.
    class GridContent : public Content {
    public:
        GridContent(ProjectionSelector* owner, const GridItem& rec) : selector(owner) { item.CopyFrom(rec); }
        bool Click(int x, int y) override;
        const GridItem& Item() const { return item; }

    private:
        GridItem item;
        ProjectionSelector* selector = nullptr; // not owned
    };

    // Value 0 the previous page, 1 the next one.
    class PagerButton : public Button {
    public:
        explicit PagerButton(ProjectionSelector* owner) : selector(owner) {}
        bool Click(int x, int y) override;

    private:
        ProjectionSelector* selector = nullptr; // not owned
    };

    enum Mode { ModeHome = 0, ModeSearch = 1, ModeRecent = 2, ModeRegion = 3 };
    static constexpr int RegionCount = 13;
    static constexpr int WgsRecordId = 3812;

    // target may be null (nothing but the own grid receives a choice then).
    ProjectionSelector(Grid* target, const char* name, bool applyChoice, bool header);
    ~ProjectionSelector() override;

    bool BuildContentPanel();
    // After a choice: the enclosing editor's Change, else the selector closes.
    bool Change() override;

    // The handlers' work, also for tests and the demo.
    bool Search();
    bool Page(bool forward);
    bool PressButton(int buttonValue, const char* buttonName);
    bool Choose(const GridItem& rec);

    // The button label of region value 2..14 and the catalogue text it
    // queries; null outside.
    static const char* RegionLabel(int buttonValue);
    static const char* RegionQuery(int buttonValue);

    // Puts text into the search field, as typing does; Search runs it.
    void TypeSearch(const char* text) { searchProperty.SetText(text); }

    Grid* TargetGrid() const { return targetGrid; }
    const Grid& OwnGrid() const { return grid; }
    Mode ShownMode() const { return Mode(mode); }
    const Array<GridItem>& Listed() const { return list; }
    const Property& SearchField() const { return searchProperty; }
    int FirstShown() const { return firstShown; }
    int NumberShown() const { return numberShown; }
    int Total() const { return total; }
    int Level() const { return level; }
    const String& Region() const { return region; }
    const String& Country() const { return country; }
    Panel* ContentPanel() const { return contentPanel; }
    Panel* PagerPanel() const { return pagerPanel; }

private:
    void SortList();
    void AddSearchInput();
    void AddResultRow(const GridItem& rec);
    void AddSelectorButton(int icon, const char* label, int buttonValue);

    Grid* targetGrid = nullptr; // not owned
    uint8_t apply = 0;
    Grid grid;
    int mode = ModeHome;
    Array<GridItem> list;
    Property searchProperty;
    int firstShown = 0;
    int numberShown = 0;
    int total = 0;
    int level = 0;
    String region;
    String country;
    Panel* contentPanel = nullptr;
    Panel* pagerPanel = nullptr;
};
