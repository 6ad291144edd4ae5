#include "foundation/core/qz_storage.h"
#include "foundation/core/str.h"
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QComboBox>
#include <QFile>

QString TQzGenelCmp::LangStrEncode(const QString& Value) {
    return TStr::QzLangStrEncode(Value);
}

QString TQzGenelCmp::LangStrDecode(const QString& Value) {
    return TStr::QzLangStrDecode(Value);
}

QString TQzGenelCmp::_(const QString& Value) const {
    return FileSearch ? FileSearch->Translate(Value) : LangStrDecode(Value);
}

void TQzGenelCmp::ControlDilYukle(TComponent* Control) {
    if (FileSearch)
        FileSearch->DilDosyasiYukle(Control, false);
}

bool TQzGenelCmp::TurkceAraYuz() const {
    if (!FileSearch)
        return true;
    const QString name = ExtractFileName(FileSearch->Filename()).toLower();
    return name == QStringLiteral("türkçe.lng") || name == QStringLiteral("turkce.lng");
}

void TQzGenelCmp::HandOverLanguage(const std::function<void(const QString& Value)>& AStore) {
    const QString file = ResolvePath(ProgramDizini(), QStringLiteral("SelectedLang.Ini"));
    if (!FileExists(file))
        return;
    TStringList lines;
    lines.LoadFromFile(file);
    if (AStore)
        AStore(lines.Values(QStringLiteral("LANGUAGEFILE")));
    QFile::remove(file);
}

void TQzGenelCmp::IlkCalistirmaDilAyarla(TQzStorage* StoredComp, const QString& FieldName) {
    HandOverLanguage(StoredComp ? std::function<void(const QString&)>([&](const QString& value) {
        StoredComp->SetStoredValue(FieldName, value);
        StoredComp->SaveValues();
    })
                                : nullptr);
}

void TQzGenelCmp::IlkCalistirmaDilAyarla(TMemIniFile* StoredComp, const QString& FieldName) {
    HandOverLanguage(StoredComp ? std::function<void(const QString&)>([&](const QString& value) {
        StoredComp->WriteString(QString(), FieldName, value);
        StoredComp->UpdateFile();
    })
                                : nullptr);
}

QString TQzGenelCmp::LanguageToolMarker() const {
    return ResolvePath(ProgramDizini(), QStringLiteral("DilDosyasiCikar.txt"));
}

void TQzGenelCmp::VeritabaniDilDosyasiCikarTek(const QString& DosyaAdi, TComponent* Form) {
    if (!Form || !FileExists(LanguageToolMarker()))
        return;
    TComponent* frame = Form->FindComponent(QStringLiteral("FR_FilterSort1"));
    auto* combo =
        dynamic_cast<QComboBox*>((frame ? frame : Form)->FindComponent(QStringLiteral("ComboSIRA2")));
    if (!combo)
        return;
    TStringList lines;
    if (FileExists(DosyaAdi))
        lines.LoadFromFile(DosyaAdi, TTextEncoding::UTF8);
    const auto addMissing = [&lines](const QString& name) {
        if (name.isEmpty() || name.contains(QStringLiteral("OZELALANTANIM_")))
            return;
        for (int i = 0; i < lines.Count(); ++i)
            if (lines[i].section(QLatin1Char('='), 0, 0) == name)
                return;
        lines.Add(name + QStringLiteral("= "));
    };
    for (int i = 1; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        addMissing(item);
        const qsizetype dot = item.indexOf(QLatin1Char('.'));
        if (dot > 0)
            addMissing(item.left(dot).trimmed());
    }
    lines.SaveToFile(DosyaAdi, TTextEncoding::UTF8);
}
