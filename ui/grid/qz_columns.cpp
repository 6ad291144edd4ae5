/*
 * TQzColumns owns one TQzColumn per model column, stored by logical index, while the grid's header
 * decides the shown order; Items maps a place to a logical index through the header. Before the
 * model resets, Remember stores each column's look, place, width and visibility by field name in
 * FSaved, and Rebuild then makes fresh columns, gives saved fields their settings and reorders the
 * sections. Define either updates a shown column at once or queues settings in FSaved for the next
 * Rebuild.
 */
#include "ui/grid/qz_columns.h"

#include "data/db/dataset_table_model.h"
#include "data/db/field.h"
#include "platform/date_time.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

namespace {
// The widest text a date or time column shows in its format: a late day and time with every digit the
// widest one of the font.
int DateTimeTextWidth(const TField& Field, const QFontMetrics& Metrics) {
    // The field's own DisplayFormat wins; otherwise dates, times and other date-time types each
    // get their own standard format.
    const TFieldType type = Field.DataType();
    const QString format = !Field.DisplayFormat.isEmpty() ? Field.DisplayFormat
                           : type == TFieldType::ftDate   ? QStringLiteral("ddddd")
                           : type == TFieldType::ftTime   ? QStringLiteral("tt")
                                                          : QStringLiteral("c");
    // Every digit of the sample is then swapped for the widest one, so only the count of digits
    // and the separators of the format decide the width.
    return Metrics.horizontalAdvance(WithWidestDigits(
        FormatDateTime(format, EncodeDate(2088, 12, 28) + EncodeTime(23, 58, 58, 0)), Metrics));
}
} // namespace

QString WithWidestDigits(QString Text, const QFontMetrics& Metrics) {
    // Keeps the earliest of the widest digits on ties, so '0' stays when all are equal; characters
    // that are not digits are left as they are.
    QChar widest = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
        if (Metrics.horizontalAdvance(QLatin1Char(d)) > Metrics.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    for (QChar& c : Text)
        if (c.isDigit())
            c = widest;
    return Text;
}

int TQzColumns::Count() const {
    // The item list and the header can disagree while the model changes, so the smaller count
    // keeps every loop over places inside both.
    return std::min(static_cast<int>(FItems.size()), FGrid.horizontalHeader()->count());
}

TQzColumn* TQzColumns::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        return nullptr;
    // Places are visual indexes; the header turns one into the logical index that FItems is stored
    // by.
    const int logical = FGrid.horizontalHeader()->logicalIndex(Index);
    return ByLogical(logical);
}

TQzColumn* TQzColumns::ByLogical(int Logical) const {
    if (Logical < 0 || Logical >= static_cast<int>(FItems.size()))
        return nullptr;
    return FItems[static_cast<size_t>(Logical)].get();
}

TQzColumn* TQzColumns::FindField(const QString& FieldName) const {
    // Walks in shown order, so the first match is the leftmost column of that name.
    for (int i = 0; i < Count(); ++i)
        if (TQzColumn* c = Items(i); c && c->FieldName() == FieldName)
            return c;
    return nullptr;
}

TQzColumn* TQzColumns::FindFieldIgnoreCase(const QString& FieldName) const {
    for (int i = 0; i < Count(); ++i)
        if (TQzColumn* c = Items(i); c && c->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TQzColumns::Move(int From, int To) {
    // A bad From is ignored and To is clamped: with 5 columns, Move(1, 9) moves place 1 to place
    // 4.
    if (Count() == 0 || From < 0 || From >= Count())
        return;
    To = std::clamp(To, 0, Count() - 1);
    if (From != To)
        FGrid.horizontalHeader()->moveSection(From, To);
}

std::vector<TQzColumnState> TQzColumns::States() const {
    std::vector<TQzColumnState> states;
    for (int i = 0; i < Count(); ++i) {
        const TQzColumn* column = Items(i);
        // Width gives the stored width for hidden columns, so hidden ones keep their size in the
        // states.
        states.push_back({column->FieldName(), column->Look, column->Width(), column->Visible()});
    }
    return states;
}

void TQzColumns::SetStates(const std::vector<TQzColumnState>& States) {
    FGrid.BeginColumnsUpdate();
    int place = 0;
    for (const TQzColumnState& state : States) {
        TQzColumn* column = FindField(state.FieldName);
        // A state whose field has no column is skipped and takes no place.
        if (!column)
            continue;
        column->Look = state.Look;
        column->SetVisible(true); // a hidden section keeps no size of its own
        column->SetWidth(state.Width);
        // The section was shown first so that this hiding stores the new width rather than the
        // zero size of a hidden section.
        column->SetVisible(state.Visible);
        // Listed columns take places 0, 1, 2 in list order; each move pushes the unlisted columns
        // right, so they follow in their previous order.
        column->SetIndex(place++);
    }
    FGrid.EndColumnsUpdate();
    if (Count() > 0)
        emit FGrid.model()->headerDataChanged(Qt::Horizontal, 0, FGrid.model()->columnCount() - 1);
    FGrid.viewport()->update();
}

TQzColumnLook TQzColumns::DefaultLook(const TField* Field) const {
    TQzColumnLook look;
    look.TitleCaption = Field ? Field->DisplayLabel() : QString();
    look.TitleFont = FGrid.font();
    look.Font = FGrid.font();
    look.ReadOnly = false;
    return look;
}

int TQzColumns::DefaultWidth(const TField* Field, const QString& Caption) const {
    const QFontMetrics metrics(FGrid.font());
    // For example a DisplayWidth of 30 clamps to 20 characters; at an average width of 7 that
    // gives 144, unless the caption's advance plus 12 is wider. Without a field 10 characters are
    // used.
    const int chars = Field ? std::clamp(Field->DisplayWidth(), 4, 20) : 10;
    int width = std::max(chars * metrics.averageCharWidth() + 4, metrics.horizontalAdvance(Caption) + 12);
    // Digits are wider than the average character: a day and time would lose their year.
    if (Field && IsDateTimeType(Field->DataType()))
        width = std::max(width, DateTimeTextWidth(*Field, metrics) + 12);
    return width;
}

void TQzColumns::Define(const QString& FieldName, const TQzColumnLook& Look, int Width) {
    // A shown column takes the settings now, and a negative width leaves its size as it is.
    if (TQzColumn* column = FindField(FieldName)) {
        column->Look = Look;
        if (Width >= 0)
            column->SetWidth(Width);
        return;
    }
    // Place 1 << 20 sorts after every remembered column in Rebuild, and a width of -1 stays so
    // that Rebuild computes the field's default width.
    FSaved.insert(FieldName, {Look, 1 << 20, Width, true});
}

void TQzColumns::Remember() {
    for (const auto& column : FItems) {
        const QString name = column->FieldName();
        // Columns without a field name cannot be matched again and are not remembered; a name seen
        // again overwrites its earlier entry.
        if (name.isEmpty())
            continue;
        FSaved.insert(name, {column->Look, column->Index(), column->Width(), column->Visible()});
    }
}

// The model has new columns: each gets the look, width and visibility its field had, and the columns
// that were known before take their old places among themselves.
void TQzColumns::Rebuild() {
    // The old columns go; the new model's header sections are set up directly below.
    FItems.clear();
    TDataSetTableModel* model = FGrid.SourceModel();
    const int count = model ? model->columnCount() : 0;
    std::vector<std::pair<int, int>> places; // old place, logical
    for (int logical = 0; logical < count; ++logical) {
        TField* field = model->FieldAt(logical);
        const auto saved = field ? FSaved.constFind(field->FieldName()) : FSaved.constEnd();
        if (saved != FSaved.constEnd()) {
            FItems.push_back(std::make_unique<TQzColumn>(FGrid, logical, saved->Look));
            // The section is shown before its width is set, so that SetVisible(false) afterwards
            // captures that width for the hidden column.
            FGrid.setColumnHidden(logical, false);
            FItems.back()->SetWidth(saved->Width < 0 ? DefaultWidth(field, saved->Look.TitleCaption)
                                                     : saved->Width);
            FItems.back()->SetVisible(saved->Visible);
            places.emplace_back(saved->Index, logical);
        } else {
            auto column = std::make_unique<TQzColumn>(FGrid, logical, DefaultLook(field));
            FGrid.setColumnHidden(logical, false);
            column->SetWidth(DefaultWidth(field, column->Look.TitleCaption));
            FItems.push_back(std::move(column));
            // Pairs sort by place and then by logical index, so columns with equal places keep the
            // model's order.
            places.emplace_back(1 << 20, logical); // new columns keep their order after the known ones
        }
    }
    std::stable_sort(places.begin(), places.end());
    QHeaderView* header = FGrid.horizontalHeader();
    // Each step fills place p by moving a section from p or later, so earlier places stay put;
    // saved places 2 and 0 for logicals 0 and 1, plus a new logical 2, give the order 1, 0, 2.
    for (int place = 0; place < static_cast<int>(places.size()); ++place) {
        const int from = header->visualIndex(places[static_cast<size_t>(place)].second);
        if (from != place)
            header->moveSection(from, place);
    }
}
