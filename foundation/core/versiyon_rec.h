#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// A program version with the URL that belongs to it. Comparisons use FVersiyonInt, the digits of the
// first three dotted parts joined as written: 26.02.03 gives 260203 while 26.2.3 gives 2623, so one
// product's versions must always be written with the same part widths.
struct TVersiyonRec {
    QString FURL;
    uint32_t FVersiyonInt = 0;
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Release = 0;
    uint32_t Beta = 0; // 0: not a beta version

    void Clear();
    void Parse(const QString& AText);
    void Create(const QString& AText, const QString& AURL);
    void Assign(const QString& AText, const QString& AURL);

    QString FormatText(const QString& APrefix) const;
    QString ToText() const { return FormatText(QStringLiteral("s")); }
    bool IsBeta() const { return Beta != 0; }
    double AsFloat() const;
    int16_t CompareText(const QString& AText) const;
};

using PVersiyonRec = std::shared_ptr<TVersiyonRec>;

double TextToFloat(const QString& AText);
