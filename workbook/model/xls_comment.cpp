/*
 * Keeps a sheet's cell comments in a hashed list keyed by row and column, and hands out a
 * temporary comment for a cell that has none. A temporary comment joins the list through Store the
 * first time a setter gives it something, and the list then takes it over from FTmpItem.
 * DeleteItem removes a stored comment by its key and destroys it. FollowShift and CopyBlock carry
 * the comments along when cells move or are copied: they read every place first and write
 * afterwards.
 */
#include "workbook/model/xls_comment.h"

#include "workbook/core/xls_base.h"
#include "workbook/core/xls_error.h"
#include "workbook/style/rich_text.h"
#include "workbook/style/xls_format.h"

#include <optional>
#include <vector>

namespace {

const QString CommentTextFormat = QStringLiteral("(font:Tahoma;size:8);");
const QString CommentAuthorFormat = QStringLiteral("(style:b;font:Tahoma;size:8);");

// Four bytes, low byte first, of the row and then the column. The list's key function and every
// lookup must build the key the same way.
QByteArray CommentKey(int Row, int Column) {
    const char key[4] = {char(Row & 0xFF), char((Row >> 8) & 0xFF), char(Column & 0xFF),
                         char((Column >> 8) & 0xFF)};
    return QByteArray(key, 4);
}

} // namespace

// ---- TCellComment

TCellComment::TCellComment(TCellComments* AOwner, int ARow, int AColumn)
    : FOwner(AOwner), FRow(uint16_t(ARow)), FColumn(uint16_t(AColumn)),
      FWidthPx(uint16_t(XLSScreenUnits().DefaultCommentWidthPx)),
      FHeightPx(uint16_t(XLSScreenUnits().DefaultCommentHeightPx)) {}

// Only a comment with an owner joins the list, and only once; the copies CopyBlock makes have no
// owner and are never stored.
void TCellComment::Store() {
    if (!FStored && FOwner)
        FOwner->StoreItem(this);
}

void TCellComment::Clear() {
    if (FStored && FOwner)
        FOwner->DeleteItem(this);
}

void TCellComment::SetText(const QString& Value) {
    // An unchanged text stores nothing, and an empty text leaves a temporary comment temporary.
    if (Value == FText)
        return;
    FText = Value;
    if (!Value.isEmpty())
        Store();
}

void TCellComment::SetAuthor(const QString& Value) {
    if (Value == FAuthor)
        return;
    FAuthor = Value;
    if (!Value.isEmpty())
        Store();
}

void TCellComment::SetRichFormat(const QString& Value) {
    if (Value == FRichFormat)
        return;
    FRichFormat = Value;
    if (!Value.isEmpty())
        Store();
}

void TCellComment::SetWidthPx(int Value) {
    // Unlike the texts, a size stores the comment even when it is unchanged, so Copy always stores
    // its destination.
    FWidthPx = uint16_t(Value);
    Store();
}

void TCellComment::SetHeightPx(int Value) {
    FHeightPx = uint16_t(Value);
    Store();
}

void TCellComment::Assign(const QString& AText, const QString& AAuthor, const QString& ARichFormat,
                          bool AddAuthorToText) {
    QString richFormat = ARichFormat;
    // With no run format given, one run in the comment font covers the whole text: for "Hello" it
    // is "1-5" followed by CommentTextFormat.
    if (richFormat.isEmpty() && !AText.isEmpty())
        richFormat = QStringLiteral("1-") + QString::number(AText.size()) + CommentTextFormat;
    SetAuthor(AAuthor);
    if (AddAuthorToText && !AAuthor.isEmpty()) {
        // The author, a colon and a line break make the prefix. For author "Ann" the prefix is 5,
        // so the bold run covers those 5 characters and the text's runs pass through
        // ShiftRunFormat with 5.
        const int prefix = int(AAuthor.size()) + 2;
        SetText(AAuthor + QStringLiteral(":\n") + AText);
        richFormat = QStringLiteral("1-") + QString::number(prefix) + CommentAuthorFormat +
                     ShiftRunFormat(richFormat, prefix);
    } else {
        SetText(AText);
    }
    SetRichFormat(richFormat);
}

void TCellComment::AssignWithSize(const QString& AText, const QString& AAuthor, const QString& ARichFormat,
                                  int AWidthPx, int AHeightPx, bool AddAuthorToText) {
    Assign(AText, AAuthor, ARichFormat, AddAuthorToText);
    SetWidthPx(AWidthPx);
    SetHeightPx(AHeightPx);
}

// ---- TCellComments

TCellComments::TCellComments()
    : FItems(16383, [](void* item, QByteArray& key) {
          const auto* comment = static_cast<TCellComment*>(item);
          key = CommentKey(comment->Row(), comment->Column());
      }) {}

TCellComments::~TCellComments() {
    Clear();
}

void TCellComments::Clear() {
    // Deletes from the end; the temporary comment is not held by the list, so it goes separately.
    while (Count() > 0)
        DeleteItem(Items(Count() - 1));
    FTmpItem.reset();
}

TCellComment* TCellComments::Items(int Index) const {
    return static_cast<TCellComment*>(FItems.Items(Index));
}

TCellComment* TCellComments::FindComment(int ARow, int AColumn) {
    return static_cast<TCellComment*>(FItems.ItemByKey(CommentKey(ARow, AColumn)));
}

TCellComment* TCellComments::Comment(int ARow, int AColumn) {
    // Columns 0 to 255 and rows 0 to 65535; anything else raises EXLS_BADROWCOL.
    if (AColumn >= 256 || AColumn < 0 || ARow < 0 || ARow > 65535)
        throw EXLSError(EXLS_BADROWCOL);
    if (TCellComment* stored = FindComment(ARow, AColumn))
        return stored;
    // Replacing FTmpItem destroys the previous temporary comment, so a pointer to it from an
    // earlier call is dead.
    FTmpItem = std::make_unique<TCellComment>(this, ARow, AColumn);
    return FTmpItem.get();
}

void TCellComments::StoreItem(TCellComment* Item) {
    // Releasing hands ownership to the list, so the next Comment call does not destroy this one.
    if (FTmpItem.get() == Item)
        FTmpItem.release();
    FItems.Add(Item);
    Item->FStored = true;
}

void TCellComments::DeleteItem(TCellComment* Item) {
    FItems.RemoveItemByKey(CommentKey(Item->Row(), Item->Column()));
    delete Item;
}

void TCellComments::FollowShift(const TCellShift& Shift) {
    struct TPlace {
        TCellComment* Comment;
        std::optional<TRangeRect> To;
    };
    std::vector<TPlace> moved, stayed;
    // A block set down on other cells replaces their comments.
    const auto landing = Shift.Slides() ? std::nullopt : Shift.Landing();
    const TRangeRect block = Shift.Moved();
    for (int i = 0; i < Count(); ++i) {
        TCellComment* comment = Items(i);
        const TRangeRect at{comment->FRow, comment->FRow, uint8_t(comment->FColumn),
                            uint8_t(comment->FColumn), 0};
        // A comment in the landing area that is not itself moved is overwritten and goes, as does
        // one that Shift.Apply gives no place.
        const bool overwritten = landing && RectInRect(at, *landing) && !RectInRect(at, block);
        const auto to = overwritten ? std::nullopt : Shift.Apply(at);
        (to && *to == at ? stayed : moved).push_back({comment, to});
    }
    // Every moved comment leaves the list before any is put back. When rows 5 and 6 shift down
    // one, row 5's comment must not find and delete row 6's, which is moving on to row 7.
    for (const TPlace& place : moved)
        FItems.RemoveItemByKey(CommentKey(place.Comment->Row(), place.Comment->Column()));
    for (const TPlace& place : moved) {
        if (!place.To) {
            delete place.Comment;
            continue;
        }
        // A comment that stayed where this one lands is replaced.
        if (TCellComment* there = FindComment(place.To->RowFrom, place.To->ColumnFrom))
            DeleteItem(there);
        place.Comment->FRow = place.To->RowFrom;
        place.Comment->FColumn = place.To->ColumnFrom;
        FItems.Add(place.Comment);
    }
}

void TCellComments::Copy(const TCellComment& ASource, TCellComment& ADest) {
    ADest.SetText(ASource.Text());
    ADest.SetAuthor(ASource.Author());
    ADest.SetRichFormat(ASource.RichFormat());
    ADest.SetWidthPx(ASource.WidthPx());
    ADest.SetHeightPx(ASource.HeightPx());
}

void TCellComments::CopyBlock(const TRangeRect& Source, int RowOffset, int ColumnOffset) {
    // Read every source first, so that a block copied onto itself copies what it held before.
    std::vector<TCellComment> copies;
    for (int i = 0; i < Count(); ++i) {
        const TCellComment& comment = *Items(i);
        const int row = comment.Row() + RowOffset, column = comment.Column() + ColumnOffset;
        if (!CellInRect(comment.Row(), comment.Column(), Source) || row < 0 || row > XLSMaxRow ||
            column < 0 || column > XLSMaxColumn)
            continue;
        copies.emplace_back(nullptr, row, column);
        Copy(comment, copies.back());
    }
    // Copy stores each destination before the next Comment call, so no temporary is replaced
    // before it is kept.
    for (const TCellComment& copy : copies)
        Copy(copy, *Comment(copy.Row(), copy.Column()));
}
