#include "ui/grid/editors/qz_float_cell_hook.h"

#include "data/db/dataset.h"
#include "foundation/core/math_expression.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "ui/grid/qz_rx_db_grid.h"

TQzFloatCellHook::~TQzFloatCellHook() {
    Release();
}

bool TQzFloatCellHook::IsFloatField(const TField* Field) {
    return Field && (Field->InheritsFrom(TFieldType::ftFloat) || Field->DataType() == TFieldType::ftExtended);
}

void TQzFloatCellHook::Hook(TField* Field) {
    if (!FGrid.QzGenel1() || !IsFloatField(Field) || FOldFloatField)
        return;
    FOldFloatSetText = Field->OnSetText;
    FOldFloatFieldValidChars = Field->ValidChars;
    FHook = TFieldSetTextEvent::Bind(this, &TQzFloatCellHook::SetText);
    Field->OnSetText = FHook;
    Field->ValidChars.clear();
    FOldFloatField = Field;
}

void TQzFloatCellHook::Release() {
    TField* field = FOldFloatField;
    FOldFloatField = nullptr;
    if (!field)
        return;
    // A field the dataset has freed meanwhile is not touched.
    TDataSet* ds = FGrid.DataSet();
    if (!ds || ds->Fields().IndexOf(field) < 0)
        return;
    if (field->OnSetText == FHook)
        field->OnSetText = FOldFloatSetText;
    field->ValidChars = FOldFloatFieldValidChars;
    FOldFloatSetText = nullptr;
}

void TQzFloatCellHook::SetText(TField* Sender, const QString& Text) {
    if (Text.trimmed().isEmpty()) {
        Sender->Clear(); // an emptied cell holds no value
    } else {
        double value = 0;
        const TMathError error = ExecuteMathScript(Text, Sender->AsFloat(), value);
        if (error == TMathError::meNone) {
            Sender->SetAsFloat(value);
        } else if (TQzGenelCmp* genel = FGrid.QzGenel1()) {
            // The cell keeps its value, null included; a sum that cannot be worked out (1/0) is as
            // wrong to the user as one that cannot be read.
            genel->MesajBilgi(genel->_(QStringLiteral("Hatalı işlem girişi.")), 1, nullptr);
        }
    }
    FOldFloatSetText(Sender, Sender->Text());
}
