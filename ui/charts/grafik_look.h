#pragma once

#include "ui/shell/ui_text.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class TMemIniFile;

// The chart types of the chart form, in the order of its type list.
enum class TGrafikTuru {
    gtCizgi,
    gtDikeyCubuk,
    gtYatayCubuk,
    gtBolge,
    gtNokta,
    gtPasta,
    gtHizliCizgi,
    gtOk,
    gtGantt,
};
constexpr int GrafikTuruCount = 9;

// What a mark (the text at a point) shows, in the order of the style list.
enum class TMarksStyle {
    smsValue,
    smsPercent,
    smsLabel,
    smsLabelPercent,
    smsLabelValue,
    smsLegend,
    smsPercentTotal,
    smsLabelPercentTotal,
    smsXValue,
};
constexpr int MarksStyleCount = 9;

// Where the legend stands, in the order of its list.
enum class TLegendKonum { lkUstte, lkAltta, lkSagda, lkSolda };

// The look of the chart form as its options page sets it and its look file keeps it: exactly the
// thirteen stored properties, under the names of the controls that hold them.
struct TGrafikLook {
    QFont MarksFont = QFont(QStringLiteral("Tahoma"), 8); // FontDialog1.Font
    TColor MarksFontColor = 0;                            //   (its colour)
    TColor MarksBackColor = 0xFFFFFF;                     // ColorDialog1.Color
    int GrafikTuru = int(TGrafikTuru::gtDikeyCubuk);      // ComboBox_GrafikTuru.ItemIndex
    bool View3D = true;                                   // CheckBox3D.Checked
    int Percent3D = 15;                                   // ScrollBar1.Position, 1..100
    int Rota = 360;                                       // ScrollBar2.Position, 270..360
    bool LegendVisible = true;                            // CheckBox1.Checked
    int LegendKonum = int(TLegendKonum::lkSagda);         // ComboBox1.ItemIndex
    bool MarksVisible = false;                            // cbMarkVisible.Checked
    bool MarksTransparent = false;                        // cbMarksTransparent.Checked
    int MarksStyle = int(TMarksStyle::smsLabel);          // ComboBox_MarksStyle.ItemIndex
    bool AxesHidden = false;                              // CheckBoxCizgi.Checked
    bool CokRenkli = false;                               // CheckBoxCokRenkli.Checked

    bool operator==(const TGrafikLook& Other) const = default;

    // Reads the look from the section of the form, keeping the current value of every property the file
    // does not hold (or holds as no value of its kind).
    void Load(const TMemIniFile& Ini, const QString& Section);
    void Save(TMemIniFile& Ini, const QString& Section) const;
};

// The captions of the lists, untranslated.
QStringList GrafikTuruItems();
QStringList MarksStyleItems();
QStringList LegendKonumItems();

// The storage's Boolean texts: "TRUE", "YES" and "Y" read as true, "FALSE", "NO" and "N" as false (any
// case); anything else is no Boolean.
bool ReadStorageBool(const QString& Text, bool& Value);
