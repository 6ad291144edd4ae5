#pragma once

#include <QString>
#include <QVariant>

// A database connection as the foundation's helpers need it: the first value of a query's first row.
// The data layer hands its connections in through this, so that the foundation does not depend on it.
class IQzConnection {
public:
    virtual ~IQzConnection() = default;
    // Null when the query returns no row; database errors are raised.
    virtual QVariant SingleValue(const QString& ASql) = 0;
};

// A text as an SQL string literal: in apostrophes, every apostrophe doubled.
inline QString QuotedSqlText(const QString& AText) {
    QString quoted = AText;
    return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}
