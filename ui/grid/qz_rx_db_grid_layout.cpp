// The grid's layout files: names, save and load, the designed copy and the Enter-key order.
#include "foundation/widgets/qz_genel_cmp.h"
#include "ui/grid/qz_grid_layout.h"
#include "ui/grid/qz_rx_db_grid.h"

namespace {
// The grid-layout folder, or "" without a general component (then no file is used at all).
QString GridFolder(const TQzGenelCmp* Genel) {
    return Genel ? Genel->GridDizini() : QString();
}
} // namespace

// Folder, owner class and grid name joined by an underscore, then FQZ_IniEkParam, with no
// separator added after the folder: folder "G/", owner "TFormX", name "Grid1", param "A" gives
// "G/TFormX_Grid1A.ini".
QString TQZRXDBGrid::GetIniFileNameUser() const {
    const QString folder = GridFolder(FQzGenel);
    if (folder.isEmpty())
        return {};
    return QStringLiteral("%1%2_%3%4.ini").arg(folder, OwnerClassName(), Name(), FQZ_IniEkParam);
}

// The same name with "_o" before the extension, where RaporGridSakla2 keeps the designed copy.
QString TQZRXDBGrid::GetIniFileNameOrj() const {
    const QString folder = GridFolder(FQzGenel);
    if (folder.isEmpty())
        return {};
    return QStringLiteral("%1%2_%3%4_o.ini").arg(folder, OwnerClassName(), Name(), FQZ_IniEkParam);
}

QString TQZRXDBGrid::GetTabOrderFileName() const {
    const QString folder = GridFolder(FQzGenel);
    if (folder.isEmpty())
        return {};
    return QStringLiteral("%1%2_%3%4_TabOrder.ini").arg(folder, OwnerClassName(), Name(), FQZ_IniEkParam);
}

// The columns' hash sits between the owner and the name, so a change to the list of column field
// names yields another file.
QString TQZRXDBGrid::GetIniFileNameMD5() const {
    const QString folder = GridFolder(FQzGenel);
    if (folder.isEmpty())
        return {};
    return folder +
           QStringLiteral("%1_%2_%3%4").arg(OwnerClassName(), GetColumnsMD5(), Name(), FQZ_IniEkParam) +
           QStringLiteral(".ini");
}

QString TQZRXDBGrid::GetColumnsMD5() const {
    QStringList names;
    for (int i = 0; i < FColumns.Count(); ++i)
        names << FColumns.Items(i)->FieldName();
    return TQzGridLayout::ColumnsMD5(names);
}

void TQZRXDBGrid::Save(const QString& FileName) {
    TQzGridLayout(*this).Save(FileName);
}

void TQZRXDBGrid::Load(const QString& FileName) {
    TQzGridLayout(*this).Load(FileName);
}

void TQZRXDBGrid::LoadMD5() {
    Load(GetIniFileNameMD5());
    OnCustomize(this);
}

// The layout the window was made with is kept as the designed copy before the user's is applied.
void TQZRXDBGrid::RaporGridSakla2() {
    // A failure to save the designed copy is logged when FQzGenel exists and is otherwise dropped,
    // so the user's layout still loads; a failing Load is not caught and skips OnCustomize.
    try {
        Save(GetIniFileNameOrj());
    } catch (const std::exception& e) {
        if (FQzGenel)
            FQzGenel->AddError(ExceptionMessage(e));
    }
    Load(GetIniFileNameUser());
    OnCustomize(this);
}

void TQZRXDBGrid::ReadTabOrderFile() {
    TQzGridLayout::ReadTabOrder(GetTabOrderFileName(), FQz_CustTabOrderList, FIsCustomTabOrder);
}

// Without a grid folder the order lives only in memory; with one it is written and read back, so
// the list and the flag in memory match the file.
void TQZRXDBGrid::SetCustomTabOrder(bool On, const QStringList& FieldNames) {
    const QString file = GetTabOrderFileName();
    if (file.isEmpty()) {
        FQz_CustTabOrderList.Clear();
        FQz_CustTabOrderList.AddStrings(FieldNames);
        FIsCustomTabOrder = On;
        return;
    }
    TQzGridLayout::WriteTabOrder(file, On, FieldNames);
    ReadTabOrderFile();
}
