/*
 * A read-only footer box for one grid column. SetField binds it to the field and picks the
 * statistic: the one designed for the field, else the one stored in a settings file for form, grid
 * and field. ChooseStatistic lets the options form change it. Figures come either record by record
 * through Reset, Accumulate and ShowStatistic, or in one step through TakeFigures. ShowStatistic
 * turns them into FValue, and FormatValue makes the shown text. Value and FullText settle the
 * footer first, so a pending pass is done before they are read.
 */
#include "ui/grid/qz_footer_calc_edit.h"

#include "data/db/field.h"
#include "data/db/variants.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/format_float.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/safe_call.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/grid/qz_summary_footer.h"

#include <QAction>
#include <QToolButton>

TQzFooterCalcEdit::TQzFooterCalcEdit(TQzSummaryFooter& Footer, TQZRXDBGrid& Grid)
    : QLineEdit(&Footer), FFooter(Footer), FGrid(Grid) {
    setReadOnly(true);
    setFrame(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = font();
    small.setPointSize(8);
    small.setBold(false);
    small.setItalic(false);
    setFont(small);
    setFocusPolicy(Qt::NoFocus);
    // Qt makes a tool button for the trailing action; it is found among the children to give it
    // the hand cursor.
    FButton = addAction(QIcon(), QLineEdit::TrailingPosition);
    FButton->setObjectName(QStringLiteral("ChooseStatistic"));
    for (QToolButton* button : findChildren<QToolButton*>())
        button->setCursor(Qt::PointingHandCursor);
    connect(FButton, &QAction::triggered, this, [this] { SafeCall([&] { ChooseStatistic(); }); });
    FDataLink.Control = this;
    FDataLink.OnDataChange = [this](TObject*) {
        // Only a changed display format reformats. Other data changes leave the figure, which the
        // footer's passes set.
        if (TField* field = Field(); field && field->DisplayFormat != FDisplayFormat) {
            FDisplayFormat = field->DisplayFormat;
            FormatValue();
        }
    };
}

TQzFooterCalcEdit::~TQzFooterCalcEdit() {
    FDataLink.OnDataChange = nullptr;
    // The choice is written only when a field was bound and the statistic differs from the one
    // taken at binding.
    if (FIniFile && FHasField && FMathType != VRSMathType) {
        try {
            FIniFile->WriteInteger(QString(), QStringLiteral("MathType"), static_cast<int>(FMathType));
            FIniFile->UpdateFile();
        } catch (const std::exception&) {
            // A box that goes away cannot report; the choice is simply not kept.
        }
    }
}

TField* TQzFooterCalcEdit::Field() const {
    return FDataLink.Field();
}

QString TQzFooterCalcEdit::SettingsFileName() const {
    // Without global settings or a field name there is no file. Otherwise form class "TMainForm",
    // grid "Grid1" and field "Tutar" give "TMainForm_Grid1_Tutar.ini" in the folder.
    if (!GlobalQzGenel || FFieldName.isEmpty())
        return {};
    QString formClass = FGrid.FooterFormClassName;
    // Without a class name set on the grid, the window's own class name is used.
    if (formClass.isEmpty())
        formClass = QString::fromLatin1(FGrid.window()->metaObject()->className());
    const QString folder = GlobalQzGenel->IniDizini() + QStringLiteral("Grid_SummaryFooter/");
    if (!ForceDirectories(folder))
        throw Exception(QStringLiteral("Klasör oluşturulamadı: %1").arg(folder));
    return folder + formClass + QLatin1Char('_') + FGrid.Name() + QLatin1Char('_') + FFieldName +
           QStringLiteral(".ini");
}

void TQzFooterCalcEdit::SetField(TField* Value) {
    if (!Value)
        return;
    FHasField = true;
    FFieldName = Value->FieldName();
    // A field that is not numeric keeps an empty format, so FloatToStr writes its value.
    if (IsNumericType(Value->DataType()))
        FDisplayFormat = Value->DisplayFormat;
    FDataLink.SetDataSource(FGrid.DataSource());
    FDataLink.SetFieldName(FFieldName);
    int stored = -1;
    // The file is opened only once. On a later SetField, stored stays -1 and the designed type is
    // used.
    if (!FIniFile && GlobalQzGenel) {
        FIniFile = std::make_unique<TMemIniFile>(SettingsFileName(), TIniEncoding::Ansi);
        stored = FIniFile->ReadInteger(QString(), QStringLiteral("MathType"), -1);
    }
    const TMathType designed = FGrid.Qz_SummaryFooterMT().DesignedType(FFieldName);
    TMathType type = designed;
    // A designed type wins. A stored one counts only when none is designed, and a stored number
    // past mtmin, such as 9, gives mtnone.
    if (stored >= 0 && designed == TMathType::mtnone)
        type =
            stored <= static_cast<int>(TMathType::mtmin) ? static_cast<TMathType>(stored) : TMathType::mtnone;
    // The starting choice is kept for the destructor to compare against.
    VRSMathType = type;
    SetMathType(type);
    TQzColumn* column = FGrid.GridColumns().FindField(FFieldName);
    FHint = column ? column->Look.TitleCaption : QString();
    FButton->setToolTip(FHint);
    SetValue(0);
}

void TQzFooterCalcEdit::TranslateHint(const TQzGenelCmp& Genel) {
    FButton->setToolTip(Genel._(FHint));
}

// The chooser lives on the options form: without one the button would lead nowhere.
void TQzFooterCalcEdit::SetButtonShown(bool Value) {
    FButton->setVisible(Value && TK_QzRxDBGridGenelF::Shared());
}

// The chooser's pictures: sum 0, average 1, count 2, maximum 3, minimum 4, none 5.
void TQzFooterCalcEdit::SetMathType(TMathType Value) {
    FMathType = Value;
    static constexpr int Glyphs[] = {5, 0, 1, 2, 3, 4};
    TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
    // The table is indexed by the enum's value, so mtnone maps to picture 5. A picture past the
    // image list, or no form, gives an empty icon.
    const int glyph = Glyphs[static_cast<int>(Value)];
    FButton->setIcon(form && glyph < form->ImageList16.size() ? form->ImageList16[glyph] : QIcon());
}

double TQzFooterCalcEdit::Value() const {
    FFooter.Settle();
    return FValue;
}

const QString& TQzFooterCalcEdit::FullText() const {
    FFooter.Settle();
    return FFullText;
}

void TQzFooterCalcEdit::ShowPending() {
    // The box shows "…" until FormatValue clears the flag.
    FPending = true;
    FitText();
}

void TQzFooterCalcEdit::SetValue(double Value) {
    // A box without a field keeps its empty text.
    if (!FHasField)
        return;
    FValue = Value;
    FormatValue();
}

void TQzFooterCalcEdit::FormatValue() {
    FPending = false;
    FFullText = FDisplayFormat.isEmpty() ? FloatToStr(FValue) : FormatFloat(FDisplayFormat, FValue);
    FitText();
}

namespace {
// A figure in the general format with its whole part's digits grouped ("522.956.882"), as the formatted
// boxes beside it read.
QString GroupedDigits(const QString& Figure) {
    const TFormatSettings& settings = FormatSettings();
    // A figure in exponent form, or settings with no thousands separator, is returned as it is.
    if (Figure.contains(QLatin1Char('E')) || settings.ThousandSeparator.isNull())
        return Figure;
    const qsizetype first = Figure.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype end = Figure.indexOf(settings.DecimalSeparator);
    if (end < 0)
        end = Figure.size();
    QString grouped = Figure;
    // With "," as the decimal separator, "522956882,5" has end 9, so separators go in at 6 and
    // then 3. Stopping above first keeps one from following the sign: "-123456" gives "-123.456".
    for (qsizetype at = end - 3; at > first; at -= 3)
        grouped.insert(at, settings.ThousandSeparator);
    return grouped;
}
} // namespace

// A figure wider than the box keeps its leading digits, which tell its size, and ends in a visible "…"
// (the whole figure in the tip, its digits grouped where the field gives no format): a right-aligned edit
// would otherwise show only its last digits.
void TQzFooterCalcEdit::FitText() {
    if (FPending) {
        setText(QStringLiteral("…"));
        setToolTip(QString());
        return;
    }
    const QMargins margins = textMargins();
    // Each visible trailing action then takes a square the box's height out of this room.
    int room = contentsRect().width() - margins.left() - margins.right() - 6;
    for (const QAction* action : actions())
        if (action->isVisible())
            room -= height(); // a trailing button takes about a square
    const QFontMetrics metrics(font());
    const bool fits = metrics.horizontalAdvance(FFullText) <= room;
    // The room is clamped at 0 so elidedText never gets a negative width.
    setText(fits ? FFullText : metrics.elidedText(FFullText, Qt::ElideRight, std::max(room, 0)));
    setToolTip(fits ? QString() : FDisplayFormat.isEmpty() ? GroupedDigits(FFullText) : FFullText);
    // The cursor is put at 0 so the start of the figure stays in view.
    setCursorPosition(0);
}

void TQzFooterCalcEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    FitText();
}

void TQzFooterCalcEdit::ChooseStatistic() {
    // The chooser opens only while the grid's summary footer is enabled.
    if (!FGrid.Qz_SummaryFooterEnabled)
        return;
    if (TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared())
        form->ShowSummaryChooser(FGrid, *this);
}

// ---- the pass

void TQzFooterCalcEdit::Reset() {
    clear();
    FFullText.clear();
    // Every running figure is cleared before a pass.
    Toplam = {};
    Sayisi = Max = Min = 0;
    MinHesaplama = false;
    SetValue(0);
}

void TQzFooterCalcEdit::Accumulate() {
    TField* field = Field();
    if (!field)
        return;
    // Null records count too. Values 10, null and 20 give Toplam 30 and Sayisi 3, so the average
    // is 10.
    Sayisi += 1;
    if (field->IsNull())
        return; // counts, adds nothing, and leaves maximum and minimum alone
    const double value = field->AsFloat();
    // The sum adds the field's BCD value, not the double read above.
    Toplam += field->AsBCD();
    // The first value that is not null seeds both maximum and minimum, so an all-negative column
    // does not end with a maximum of 0.
    if (!MinHesaplama) {
        Max = Min = value;
        MinHesaplama = true;
        return;
    }
    Max = std::max(Max, value);
    Min = std::min(Min, value);
}

void TQzFooterCalcEdit::TakeFigures(qint64 Count, const TColumnFigures& Figures) {
    Sayisi = static_cast<double>(Count);
    Toplam = Figures.Sum;
    // Each is null when the column holds no value or the aggregate was not asked for it.
    auto present = [](const QVariant& v) { return v.isValid() && !v.isNull(); };
    // Maximum and minimum count as found when either is present; a missing one reads as 0.
    MinHesaplama = present(Figures.Min) || present(Figures.Max);
    Min = present(Figures.Min) ? VarToFloat(Figures.Min) : 0.0;
    Max = present(Figures.Max) ? VarToFloat(Figures.Max) : 0.0;
}

void TQzFooterCalcEdit::ShowStatistic() {
    // The flag is cleared so the next pass seeds maximum and minimum anew.
    MinHesaplama = false;
    switch (FMathType) {
    case TMathType::mtnone:
        SetValue(0);
        break;
    case TMathType::mttoplami:
        SetValue(Toplam.ToDouble());
        break;
    case TMathType::mtortlamasi:
        // With Sayisi 0 no value is set, so the box keeps what it had: 0 after Reset.
        if (Sayisi > 0)
            SetValue(Toplam.ToDouble() / Sayisi);
        break;
    case TMathType::mtsayisi:
        SetValue(Sayisi);
        break;
    case TMathType::mtmax:
        SetValue(Max);
        break;
    case TMathType::mtmin:
        SetValue(Min);
        break;
    }
}
