/*
 * Tests TQzStorage, which holds named defaults in a TStoredValues list, loads them from the
 * [QzStored] section of an INI file when a file name is set, and writes them back on SaveValues.
 * The defaults have to be added before SetFileName, because the load fills the entries already in
 * the list. Names are matched without regard to case. SetStoredValue adds a name the list does not
 * hold yet. Encoded entries pass through TStoredValue::EnDeCrypt, which is its own inverse, so one
 * call both hides and reveals a value.
 */
#include "foundation/core/qz_storage.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// Appends one entry to the store's list. An encoded entry holds the EnDeCrypt form of its value,
// the form it has in the file, and StoredValue is expected to reveal it on read.
void AddDefault(TQzStorage& store, const QString& name, const QString& value, bool encode = false) {
    TStoredValue& item = store.StoredValues().Add();
    item.Name = name;
    item.Encode = encode;
    item.Value = encode ? TStoredValue::EnDeCrypt(value) : value;
}

} // namespace

TEST(QzStorageTest, DefaultsThenSaveCreatesFileAndFolder) {
    TempFolder folder;
    // The folders new/dir do not exist yet, so the save below must create them.
    const QString file = folder.File(QStringLiteral("new/dir/settings.ini"));
    TQzStorage store;
    AddDefault(store, QStringLiteral("INSTALLTYPE"), QStringLiteral("0"));
    // Setting the file name loads the file. With no file there yet, the defaults stay as added.
    store.SetFileName(file);
    // The lookup ignores case: the default was added as INSTALLTYPE.
    EXPECT_EQ(store.StoredValue(QStringLiteral("installtype")).toString(), QStringLiteral("0"));
    store.SetStoredValue(QStringLiteral("installtype"), 2);
    store.SetStoredValue(QStringLiteral("NewKey"), QStringLiteral("x"));
    // The saved key keeps the case of the default (INSTALLTYPE), not the case given to
    // SetStoredValue. The integer 2 is written as text, and each line ends in CR LF.
    store.SaveValues();
    EXPECT_EQ(folder.Read(QStringLiteral("new/dir/settings.ini")),
              QByteArray("[QzStored]\r\nINSTALLTYPE=2\r\nNewKey=x\r\n"));
    // An unknown name gives a QVariant holding an empty QString, not an invalid QVariant.
    EXPECT_EQ(store.StoredValue(QStringLiteral("missing")), QVariant(QString()));
}

TEST(QzStorageTest, LoadsIgnoringCaseAndKeepsOtherSections) {
    TempFolder folder;
    // The stored key is lower case while the default is upper case, and another section comes
    // before [QzStored].
    const QString file =
        folder.Write(QStringLiteral("settings.ini"), "[Other]\r\nkeep=1\r\n[QzStored]\r\ninstalltype=3\r\n");
    TQzStorage store;
    AddDefault(store, QStringLiteral("INSTALLTYPE"), QStringLiteral("0"));
    AddDefault(store, QStringLiteral("Absent"), QStringLiteral("default"));
    store.SetFileName(file);
    EXPECT_EQ(store.StoredValue(QStringLiteral("INSTALLTYPE")).toString(), QStringLiteral("3"));
    // A default with no entry in the file keeps its default value.
    EXPECT_EQ(store.StoredValue(QStringLiteral("Absent")).toString(), QStringLiteral("default"));
    store.SaveValues();
    const QByteArray saved = folder.Read(QStringLiteral("settings.ini"));
    // Saving rewrites only its own section, so [Other] stays first and unchanged.
    EXPECT_TRUE(saved.startsWith("[Other]\r\nkeep=1\r\n")) << saved.constData();

    // The same name again does not reload; an inactive store does nothing.
    folder.Write(QStringLiteral("settings.ini"), "[QzStored]\r\ninstalltype=9\r\n");
    // The file now holds 9, but setting the same file name again loads nothing, so the value stays
    // 3.
    store.SetFileName(file);
    EXPECT_EQ(store.StoredValue(QStringLiteral("INSTALLTYPE")).toString(), QStringLiteral("3"));
    store.SetActive(false);
    // With the store inactive, SaveValues leaves the file byte for byte as it was written.
    store.SaveValues();
    EXPECT_EQ(folder.Read(QStringLiteral("settings.ini")), QByteArray("[QzStored]\r\ninstalltype=9\r\n"));
}

TEST(QzStorageTest, InvertedValuesRoundTrip) {
    TempFolder folder;
    const QString file = folder.File(QStringLiteral("settings.ini"));
    // The text mixes a backslash, characters near the top of the BMP, a non-ASCII letter and a
    // surrogate pair. Each must survive both EnDeCrypt and the UTF-8 file.
    const QString awkward = QStringLiteral("A \\ ") + QChar(0x2400) + QChar(0xFFF2) + QStringLiteral("ş") +
                            QChar(char16_t(0xD83D)) + QChar(char16_t(0xDE00));
    {
        TQzStorage store;
        AddDefault(store, QStringLiteral("Plain"), QStringLiteral("A"), true);
        // An encoded default with an empty value, given its real value only after loading.
        AddDefault(store, QStringLiteral("Awkward"), QString(), true);
        store.SetFileName(file);
        store.SetStoredValue(QStringLiteral("Awkward"), awkward);
        store.SaveValues();
    }
    const QByteArray bytes = folder.Read(QStringLiteral("settings.ini"));
    // A as the unit 0xFFBE, byte for byte.
    EXPECT_TRUE(bytes.contains("Plain=\xEF\xBE\xBE\r\n")) << bytes.toHex().constData();
    EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes); // valid UTF-8 throughout

    // A fresh store whose encoded defaults are empty, so the expected values can only come from
    // the file.
    TQzStorage store;
    AddDefault(store, QStringLiteral("Plain"), QString(), true);
    AddDefault(store, QStringLiteral("Awkward"), QString(), true);
    store.SetFileName(file);
    EXPECT_EQ(store.StoredValue(QStringLiteral("Plain")).toString(), QStringLiteral("A"));
    EXPECT_EQ(store.StoredValue(QStringLiteral("Awkward")).toString(), awkward);
}

TEST(QzStorageTest, CollectionHelpers) {
    TStoredValues values;
    values.Add().Name = QStringLiteral("b");
    values.Insert(0).Name = QStringLiteral("a");
    values.Add();
    // IndexOf ignores case: B finds b, which Insert(0) moved to index 1.
    EXPECT_EQ(values.IndexOf(QStringLiteral("B")), 1);
    EXPECT_EQ(values.IndexOf(QStringLiteral("z")), -1);
    EXPECT_EQ(values.DisplayName(0), QStringLiteral("a"));
    // An entry without a name is shown as Item followed by its index.
    EXPECT_EQ(values.DisplayName(2), QStringLiteral("Item 2"));
    // Applying EnDeCrypt twice returns the input, and an empty string stays empty.
    EXPECT_EQ(TStoredValue::EnDeCrypt(TStoredValue::EnDeCrypt(QStringLiteral("xyz"))), QStringLiteral("xyz"));
    EXPECT_EQ(TStoredValue::EnDeCrypt(QString()), QString());
}
