/*
 * Maps any object to its data source through the data-aware interface, or to null.
 */
#include "data/widgets/forms/data_aware_control.h"

#include <QObject>

TDataSource* GetControlDataSource1(const QObject* AControl) {
    const auto* control = dynamic_cast<const IQzDataAwareControl*>(AControl);
    return control ? control->DataSource() : nullptr;
}
