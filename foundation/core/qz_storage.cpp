#include "foundation/core/qz_storage.h"

#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QFileInfo>

const QString TQzStorage::SectionName = QStringLiteral("QzStored");

namespace {

bool NeedsEscape(char16_t u) {
    return u <= 0x20 || u == u'\\' || (u >= 0xD800 && u <= 0xDFFF);
}

QString EscapeUnits(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (NeedsEscape(c.unicode()))
            out += QString::asprintf("\\u%04X", uint(c.unicode()));
        else
            out += c;
    }
    return out;
}

// Any character that is not a hex digit gives -1, so a malformed escape is copied through
// literally.
int HexValue(QStringView text) {
    int value = 0;
    for (QChar c : text) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

QString UnescapeUnits(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 5 < value.size() && value[i + 1] == u'u') {
            const int code = HexValue(QStringView(value).mid(i + 2, 4));
            if (code >= 0) {
                out += QChar(char16_t(code));
                i += 5;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

} // namespace

// Each UTF-16 unit is bitwise complemented. Applying the function twice gives back the original,
// so the same function encodes and decodes.
QString TStoredValue::EnDeCrypt(const QString& AValue) {
    QString out(AValue.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < AValue.size(); ++i)
        out[i] = QChar(char16_t(~AValue[i].unicode()));
    return out;
}

TStoredValue& TStoredValues::Add() {
    FItems.push_back(std::make_unique<TStoredValue>());
    return *FItems.back();
}

TStoredValue& TStoredValues::Insert(int Index) {
    auto item = std::make_unique<TStoredValue>();
    TStoredValue& result = *item;
    // Out-of-range indexes are clamped: a negative index inserts at the front, and one past the
    // end appends.
    const size_t at = std::min(size_t(std::max(Index, 0)), FItems.size());
    FItems.insert(FItems.begin() + qsizetype(at), std::move(item));
    return result;
}

// Names are compared with case ignored, and the first match wins.
int TStoredValues::IndexOf(const QString& AName) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Name.compare(AName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TStoredValue* TStoredValues::ByName(const QString& AName) const {
    const int index = IndexOf(AName);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

QString TStoredValues::DisplayName(int Index) const {
    const QString& name = Items(Index).Name;
    return name.isEmpty() ? QStringLiteral("Item %1").arg(Index) : name;
}

TQzStorage::TQzStorage(TComponent* AOwner) : TComponent(AOwner) {}

TQzStorage::~TQzStorage() = default;

// Changing Active either way calls RestoreValues, but when it becomes false OpenFile refuses and
// nothing is read.
void TQzStorage::SetActive(bool Value) {
    if (Value == FActive)
        return;
    FActive = Value;
    RestoreValues();
}

void TQzStorage::SetFileName(const QString& Value) {
    if (Value == FFileName)
        return;
    FFileName = Value;
    RestoreValues();
}

bool TQzStorage::OpenFile() {
    if (!FActive || FFileName.isEmpty() || Designing)
        return false;
    // The file object is rebuilt on each open, so it reflects the file's current content, and the
    // folder is created first.
    FIniFile.reset();
    ForceDirectories(QFileInfo(FFileName).absolutePath());
    FIniFile = std::make_unique<TMemIniFile>(FFileName, TIniEncoding::Utf8);
    return true;
}

void TQzStorage::RestoreValues() {
    if (!OpenFile())
        return;
    for (int i = 0; i < FStoredValues.Count(); ++i) {
        TStoredValue& item = FStoredValues.Items(i);
        // A key missing from the file leaves the item's current value.
        if (!FIniFile->ValueExists(SectionName, item.Name))
            continue;
        const QString text = FIniFile->ReadString(SectionName, item.Name, item.Value);
        // Encoded values are only unescaped here and stay in the complemented form they were saved
        // in.
        item.Value = item.Encode ? UnescapeUnits(text) : text;
    }
}

void TQzStorage::SaveValues() {
    if (!OpenFile())
        return;
    for (int i = 0; i < FStoredValues.Count(); ++i) {
        const TStoredValue& item = FStoredValues.Items(i);
        FIniFile->WriteString(SectionName, item.Name, item.Encode ? EscapeUnits(item.Value) : item.Value);
    }
    FIniFile->UpdateFile();
}

QVariant TQzStorage::StoredValue(const QString& AName) const {
    const TStoredValue* item = FStoredValues.ByName(AName);
    if (!item)
        return QString();
    // An unknown name gives an empty string. An Encode value is complemented back to its plain
    // text.
    return item->Encode ? TStoredValue::EnDeCrypt(item->Value) : item->Value;
}

void TQzStorage::SetStoredValue(const QString& AName, const QVariant& AValue) {
    TStoredValue* item = FStoredValues.ByName(AName);
    if (!item) {
        // An unknown name becomes a new item, which reaches the file only at the next SaveValues.
        item = &FStoredValues.Add();
        item->Name = AName;
    }
    const QString text = AValue.toString();
    item->Value = item->Encode ? TStoredValue::EnDeCrypt(text) : text;
}

void TQzStorage::Loaded() {
    if (!Designing)
        RestoreValues();
}
