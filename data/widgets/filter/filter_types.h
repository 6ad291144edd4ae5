#pragma once

#include "platform/event.h"

#include <QString>
#include <QStringList>

// The published types of the filter editors; their ordinal values are stored in the settings files.

enum class TFilterType {
    ftEsit,
    ftKucuk,
    ftBuyuk,
    ftEsitDegil,
    ftKucukEsit,
    ftBuyukEsit,
    ftLike1,    // starts with
    ftNotLike1, // does not start with
    ftLike2,    // contains
    ftNotLike2, // does not contain
    ftIsNull,
    ftIsNotNull,
    ftEmpty,
    ftSQLCode
};
constexpr int FilterTypeCount = int(TFilterType::ftSQLCode) + 1;

enum class TDateFilterType {
    dftEsit,
    dftKucuk,
    dftBuyuk,
    dftEsitDegil,
    dftKucukEsit,
    dftBuyukEsit,
    dftIsNull,
    dftIsNotNull,
    dftEmpty
};
constexpr int DateFilterTypeCount = int(TDateFilterType::dftEmpty) + 1;

enum class TQzFFieldType { FtString, ftInteger };
enum class TQZFSQLUpperType { sutYok, sutVT, sutSART, sutVTSART };

enum class TQzFilterServiceCompOperator {
    afcoEqual,
    afcoGreater,
    afcoLess,
    afcoGreaterAndEqual,
    afcoLessAndEqual,
    afcoNotEqual,
    afcoLike1,
    afcoNotLike1,
    afcoLike2,
    afcoNotLike2,
    afcoIsNull,
    afcoIsNotNull,
    afcoEmpty,
    afcoSQLCode
};

// A filter condition for callers that build their own query; belongs to whoever asked for it.
struct TQzFilterServiceCriteria {
    QString FieldName;
    TQzFilterServiceCompOperator CompOperator = TQzFilterServiceCompOperator::afcoEqual;
    QStringList Values;
};

// The handler of a custom filter: puts the fragment of the asked group into AResult.
using TGetSqlEvent = TEvent<void(const QString& AFiltreGrubu, QString& AResult)>;
