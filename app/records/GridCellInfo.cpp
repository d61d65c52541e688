#include "records/GridCellInfo.h"

namespace etrade {

// The market flag's key is spelled "CellMarket" while the field is cellMarktet; stored
// archives use this key.
void GridCellInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32("GridCellInfoCellID", cellID);
    coder.encodeText("GridCellInfoCellName", cellName);
    coder.encodeInt32("GridCellInfoCellWidth", cellWidth);
    coder.encodeInt32("GridCellInfoCellSortID", cellSortID);
    coder.encodeBool("GridCellInfoCellShowFlag", cellShowFlag);
    coder.encodeBool("GridCellInfoCellFixFlag", cellFixFlag);
    coder.encodeInt32("GridCellInfoCellMarket", cellMarktet);
}

GridCellInfo GridCellInfo::initWithCoder(const platform::KeyedUnarchiver& coder) {
    GridCellInfo cell;
    cell.cellID = coder.decodeInt32("GridCellInfoCellID");
    cell.cellName = coder.decodeText("GridCellInfoCellName");
    cell.cellWidth = coder.decodeInt32("GridCellInfoCellWidth");
    cell.cellSortID = coder.decodeInt32("GridCellInfoCellSortID");
    cell.cellShowFlag = coder.decodeBool("GridCellInfoCellShowFlag");
    cell.cellFixFlag = coder.decodeBool("GridCellInfoCellFixFlag");
    cell.cellMarktet = coder.decodeInt32("GridCellInfoCellMarket");
    return cell;
}

}  // namespace etrade
