// The menu's "Logvard": the timber-stock module, made on first use.
#include "app/App.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "stock/Stock.h"

bool App::OpenStock(Panel* panel)
{
    CallTrace trace("App::OpenStock");
    if (!stock) {
        stock = std::make_unique<Stock::Stock>();
        // Once per run, whatever it answers: it has said what failed, and
        // the module keeps what it could read (the stored movements first);
        // its login and download run on the busy worker.
        stock->Init(DataRoot().GetText());
    }
    Panel* root = panel ? dynamic_cast<Panel*>(panel->GetRoot()) : nullptr;
    return stock->Open(root);
}
