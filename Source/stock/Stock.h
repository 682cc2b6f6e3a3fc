#pragma once

#include "foundation/Property.h"
#include "stock/StockTables.h"

class Panel;

namespace Stock {

// The timber-stock module: one per run, made by the main menu's "Logvard"
// on first use. It owns the folder, the lists, the movements and the
// properties every input of the module edits on the interface thread; the
// refresh and the upload of the menu call the service from workers.
class Stock {
public:
    Stock() = default;
    ~Stock();
    Stock(const Stock&) = delete;
    Stock& operator=(const Stock&) = delete;

    // The folder under dataRoot, the properties, the stored movements and
    // the stored base data, then the login and the base-data download on
    // the busy worker (StartSignIn). The movements are read whatever the
    // network and the login say, so that no later save replaces them unread.
    // False when the folder cannot be made or nothing could start.
    bool Init(const char* dataRoot);
    // The online check and the login on the busy worker, behind a progress
    // row with a stop mark; for BaseData then the five lists, written and
    // shown on the interface thread. A stop or a failed login is said and
    // changes no table. Login closes the login panel once it succeeded;
    // BaseData opens the movement list when openListWhenLoaded is set.
    enum class SignIn { BaseData, Login };
    bool StartSignIn(SignIn purpose);
    void DefineProps();
    bool FillMovementTypes();
    // Rebuilds the items of the list-bound properties; after every base-data load.
    void FillPropertyEnums();
    bool CheckBaseData(bool showMessage, bool download);

    // Between the actual movement and properties 1 to 19.
    void MovementHeader2Prop(bool toHeader);
    // Between the actual item of the actual movement and properties 20 to 24.
    void Item2Prop(bool toItem);
    // HeaderWrong: a header property is wrong (its message set); ItemsWrong:
    // the header is valid but the items are not.
    enum class Verdict { Valid, HeaderWrong, ItemsWrong };
    Verdict Verify(bool checkItems);

    bool GenerateIncome();
    bool DeleteActualMovement();
    bool RefreshBaseData();
    // The refresh of the menu: the requests on a worker behind a stoppable
    // progress row, the lists written and shown on the interface thread; a
    // stop is said and writes nothing.
    bool StartRefreshBaseData();
    // The upload of the menu: on the busy worker behind a stoppable progress
    // row; the list is refreshed from its result on the interface thread.
    bool StartUploadMovements();

    MovementHeader* ActualMovement();
    MovementItem* ActualItem();

    // The panels (StockPanels.cpp). Open builds the main panel over root
    // and holds the map drawing until that panel is destroyed.
    bool Open(Panel* root);
    bool OpenLoginPanel();
    bool OpenMovements();
    bool OpenNewMovement();
    bool OpenActualMovement();
    // The log recording of the actual item: false without one.
    bool OpenGrouppedLogRecording();
    bool OpenSingleLogRecording();
    // The item's quantity from its log measures.
    void RecomputeQuantity(MovementItem& item);
    void RefreshMovementList();
    void RefreshItemList();
    Panel* BuildMovementHeaderPanel(const MovementHeader& header);
    void PrepareHeaderPanel(bool clearPartner);
    // Shows page 0 (header) or 1 (items) of the actual movement.
    void ShowPage(int page);
    // Writes both movement tables.
    bool Save();

    Panel* mainPanel = nullptr; // owned by the root panel while open
    Panel* loginPanel = nullptr; // inside the main panel while open
    // The start-up download runs; the list opens after it when asked.
    bool signingIn = false;
    bool openListWhenLoaded = false;
    Panel* pagePanel = nullptr; // inside the actual movement panel

    // The folder, the lists, the movements and the change counter.
    StockData data;
    Array<CodeItem> movementTypes; // auxInt: the sign of the movement
    int actualMovement = -1;
    int actualItem = -1;
    int actualPage = 0;

    // The header chain, 1 to 18 in this order.
    Property movementType; // 1
    Property storeId; // 2
    Property storeName; // 3
    Property year; // 4
    Property permission; // 5: the job sheet; the header keeps its name
    Property shipmentHeader; // 6
    Property destinationId; // 7
    Property destinationName; // 8
    Property partnerId; // 9
    Property partnerName; // 10
    Property partnerCountry; // 11
    Property partnerZip; // 12
    Property partnerCity; // 13
    Property partnerStreet; // 14
    Property plateNumber; // 15
    Property deliveryNumber; // 16
    Property shipmentId; // 17
    Property time; // 18
    Property recordingType; // 19
    // The item chain, 20 to 22.
    Property species; // 20
    Property product; // 21
    Property quantity; // 22
    Property newSpecies; // 23: same name as 20, so never looked up by name
    Property newProduct; // 24: same name as 21
    Property syncHeader; // 25
    Property logCount; // 26
    Property logLength; // 27
    Property logDiameter; // 28
};

} // namespace Stock
