#pragma once

#include "platform/component.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class TMemIniFile;

// One named value of a settings store; Value is the text as kept in the file, bit-inverted when Encode.
class TStoredValue {
public:
    QString Name;
    QString Value;
    bool Encode = false;

    // Every UTF-16 unit replaced by its complement; its own inverse.
    static QString EnDeCrypt(const QString& AValue);
};

class TStoredValues {
public:
    TStoredValue& Add();
    TStoredValue& Insert(int Index);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    // First item with the name, ignoring case; -1 when none.
    int IndexOf(const QString& AName) const;
    TStoredValue& Items(int Index) const { return *FItems.at(size_t(Index)); }
    TStoredValue* ByName(const QString& AName) const;
    // Name, or "Item %d" when the name is empty.
    QString DisplayName(int Index) const;

private:
    std::vector<std::unique_ptr<TStoredValue>> FItems;
};

// Named values with defaults, kept in section "QzStored" of a UTF-8 ini file; other sections stay.
// In the file an inverted value escapes the units UTF-8 cannot carry (surrogates), control characters,
// blanks and "\" as "\uXXXX", so every text round-trips; inverted ASCII needs no escape.
class TQzStorage : public TComponent {
public:
    explicit TQzStorage(TComponent* AOwner = nullptr);
    ~TQzStorage() override;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    const QString& FileName() const { return FFileName; }
    // A different name reloads the values.
    void SetFileName(const QString& Value);
    TStoredValues& StoredValues() { return FStoredValues; }

    void RestoreValues();
    // Write errors of the ini file propagate.
    void SaveValues();

    // The value of the named item, inverted back when Encode; '' when there is none.
    QVariant StoredValue(const QString& AName) const;
    // Adds an item when there is none; does not save.
    void SetStoredValue(const QString& AName, const QVariant& AValue);

    // After the component's layout was loaded.
    void Loaded();
    bool Designing = false;

    static const QString SectionName;

private:
    bool OpenFile();

    bool FActive = true;
    QString FFileName;
    TStoredValues FStoredValues;
    std::unique_ptr<TMemIniFile> FIniFile;
};
