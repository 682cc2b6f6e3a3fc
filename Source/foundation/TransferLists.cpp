#include "foundation/TransferLists.h"

Array<FileSyncItem>& FileSyncItems()
{
    static Array<FileSyncItem> value;
    return value;
}

Array<DriveTransferItem>& DriveTransferItems()
{
    static Array<DriveTransferItem> value;
    return value;
}
