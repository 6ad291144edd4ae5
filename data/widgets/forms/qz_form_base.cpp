/*
 * Implements the base form's once-only create step and its setters. AfterConstruction guards
 * FormCreate with FCreated, so repeated calls, or a later show, do nothing. Showing the form runs
 * that step before the native window exists, which lets the frameless style chosen through
 * QzGenelB take effect.
 */
#include "data/widgets/forms/qz_form_base.h"

#include "foundation/widgets/qz_genel_cmp.h"

TQzFormBaseF::TQzFormBaseF(TComponent* AOwner, QWidget* AParent) : QWidget(AParent), TComponent(AOwner) {
    QFont tahoma = font();
    tahoma.setFamily(QStringLiteral("Tahoma"));
    setFont(tahoma);
}

void TQzFormBaseF::SetFormPrefix(const QString& Value) {
    FFormPrefix = Value;
    PrefixChange();
}

void TQzFormBaseF::SetFormDurumKodu(int16_t Value) {
    // Equal values are ignored, so DurumKoduChange fires only on a real change.
    if (Value == FFormDurumKodu)
        return;
    FFormDurumKodu = Value;
    DurumKoduChange();
}

TComponent* TQzFormBaseF::GetComboSIRA() const {
    const TComponent* frame = FindComponent(QStringLiteral("FR_FilterSort1"));
    return (frame ? frame : this)->FindComponent(QStringLiteral("ComboSIRA1"));
}

void TQzFormBaseF::FormCreate() {
    // The default code is 0, so this call fires DurumKoduChange once, during the create step.
    SetFormDurumKodu(-1);
    QzFormLoaded = false;
    NesneOzellestirmeYuklendi = false;
}

void TQzFormBaseF::AfterConstruction() {
    if (FCreated)
        return;
    FCreated = true;
    FormCreate();
}

void TQzFormBaseF::ApplyWindowStyle() {
    if (QzGenelB && QzGenelB->FormGosterimTipi == TQzFormGosterimTipi::afgtSigdirBaslikGizle)
        setWindowFlag(Qt::FramelessWindowHint, true);
}

void TQzFormBaseF::setVisible(bool visible) {
    if (visible) {
        AfterConstruction();
        // Flags are applied only before the first native window is made; later shows leave them as
        // they are.
        if (!testAttribute(Qt::WA_WState_Created))
            ApplyWindowStyle();
    }
    QWidget::setVisible(visible);
}
