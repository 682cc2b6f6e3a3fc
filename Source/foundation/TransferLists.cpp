#include "foundation/TransferLists.h"

Array<FileSyncItem> FileSyncItems;
Array<DriveTransferItem> DriveTransferItems;
