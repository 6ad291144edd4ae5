#pragma once

class QObject;
class TDataSource;

// A control that shows and edits a field of a data source through its field data link.
class IQzDataAwareControl {
public:
    virtual ~IQzDataAwareControl() = default;
    virtual TDataSource* DataSource() const = 0;
};

// The data source of a data-aware control's field link; null for any other object or without a link.
TDataSource* GetControlDataSource1(const QObject* AControl);
