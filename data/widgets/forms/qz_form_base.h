#pragma once

#include "platform/component.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <utility>

class TQzGenelCmp;

// The base form of data windows: the prefix that keys its saved settings, a state code, and whether a
// saved criteria set was loaded into it. Its OnCreate step runs once the whole object is built, so that a
// subclass hears DurumKoduChange: create forms with QzCreateForm, or call AfterConstruction yourself
// (showing the form runs it too).
class TQzFormBaseF : public QWidget, public TComponent {
    Q_OBJECT
    // The state code as form display finds and sets it.
    Q_PROPERTY(int FormDurumKodu READ FormDurumKoduProperty WRITE SetFormDurumKoduProperty)

public:
    explicit TQzFormBaseF(TComponent* AOwner = nullptr, QWidget* AParent = nullptr);

    const QString& FormPrefix() const { return FFormPrefix; }
    // Stores the prefix and calls PrefixChange, every time.
    void SetFormPrefix(const QString& Value);
    int16_t FormDurumKodu() const { return FFormDurumKodu; }
    // Calls DurumKoduChange when the code changes.
    void SetFormDurumKodu(int16_t Value);
    int FormDurumKoduProperty() const { return FFormDurumKodu; }
    void SetFormDurumKoduProperty(int Value) { SetFormDurumKodu(int16_t(Value)); }
    bool NesneOzellestirmeYuklendi = false;

    TQzGenelCmp* QzGenelB = nullptr; // not owned; form display sets it
    bool QzFormLoaded = false;

    // "ComboSIRA1" of the sort frame "FR_FilterSort1", or of the form when it has no such frame.
    TComponent* GetComboSIRA() const;

    void FormCreate();
    void AfterConstruction();
    void setVisible(bool visible) override;

protected:
    virtual void DurumKoduChange() {}
    virtual void PrefixChange() {}

private:
    // The caption bar goes when form display shows forms fitted without one.
    void ApplyWindowStyle();

    QString FFormPrefix;
    int16_t FFormDurumKodu = 0;
    bool FCreated = false;
};

// Builds a form and runs its OnCreate step.
template <class F, class... Args> F* QzCreateForm(Args&&... AArgs) {
    auto* form = new F(std::forward<Args>(AArgs)...);
    form->AfterConstruction();
    return form;
}
