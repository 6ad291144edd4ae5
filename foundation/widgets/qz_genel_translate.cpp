/*
 * Gives TQzGenelCmp its translation side. _() routes a text through the loaded language file, and
 * a first start takes over the language another program left in SelectedLang.Ini. It also builds a
 * language file of database field names. VeritabaniDilDosyasiCikarToplu walks the main menu's
 * commands and opens each window, then VeritabaniDilDosyasiCikarTek appends the sort combo box
 * items the file lacks. The pending commands live in a list file that is rewritten after each one,
 * so a run that stops partway is continued on the next call. VeritabaniDilIslemi stays set for the
 * whole batch.
 */
#include "foundation/core/qz_storage.h"
#include "foundation/core/str.h"
#include "foundation/widgets/file_search.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/drives.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QFileInfo>

QString TQzGenelCmp::LangStrEncode(const QString& Value) {
    return TStr::QzLangStrEncode(Value);
}

QString TQzGenelCmp::LangStrDecode(const QString& Value) {
    return TStr::QzLangStrDecode(Value);
}

QString TQzGenelCmp::_(const QString& Value) const {
    // With no FileSearch the text is only passed through LangStrDecode and comes back
    // untranslated.
    return FileSearch ? FileSearch->Translate(Value) : LangStrDecode(Value);
}

void TQzGenelCmp::ControlDilYukle(TComponent* Control) {
    if (FileSearch)
        FileSearch->DilDosyasiYukle(Control, false);
}

bool TQzGenelCmp::TurkceAraYuz() const {
    // Without a language file the interface counts as Turkish.
    if (!FileSearch)
        return true;
    // Only the file name is compared, in lower case, so "Türkçe.lng" and "TURKCE.LNG" in any
    // folder both count.
    const QString name = ExtractFileName(FileSearch->Filename()).toLower();
    return name == QStringLiteral("türkçe.lng") || name == QStringLiteral("turkce.lng");
}

void TQzGenelCmp::HandOverLanguage(const std::function<void(const QString& Value)>& AStore) {
    const QString file = ResolvePath(ProgramDizini(), QStringLiteral("SelectedLang.Ini"));
    // The selection file is deleted after reading, even when AStore is null, so each file is
    // handed over only once.
    if (!FileExists(file))
        return;
    TStringList lines;
    lines.LoadFromFile(file);
    if (AStore)
        AStore(lines.Values(QStringLiteral("LANGUAGEFILE")));
    QFile::remove(file);
}

void TQzGenelCmp::IlkCalistirmaDilAyarla(TQzStorage* StoredComp, const QString& FieldName) {
    // The lambda captures StoredComp and FieldName by reference, which works because
    // HandOverLanguage calls it before returning.
    HandOverLanguage(StoredComp ? std::function<void(const QString&)>([&](const QString& value) {
        StoredComp->SetStoredValue(FieldName, value);
        StoredComp->SaveValues();
    })
                                : nullptr);
}

void TQzGenelCmp::IlkCalistirmaDilAyarla(TMemIniFile* StoredComp, const QString& FieldName) {
    HandOverLanguage(StoredComp ? std::function<void(const QString&)>([&](const QString& value) {
        // The value goes under an empty section name, and the file is written out at once.
        StoredComp->WriteString(QString(), FieldName, value);
        StoredComp->UpdateFile();
    })
                                : nullptr);
}

QString TQzGenelCmp::LanguageToolMarker() const {
    // The database language extraction runs only while this marker file exists in the program
    // directory.
    return ResolvePath(ProgramDizini(), QStringLiteral("DilDosyasiCikar.txt"));
}

void TQzGenelCmp::VeritabaniDilDosyasiCikarTek(const QString& DosyaAdi, TComponent* Form) {
    if (!Form || !FileExists(LanguageToolMarker()))
        return;
    // The combo is looked for inside the FR_FilterSort1 frame when the form has one, else directly
    // on the form.
    TComponent* frame = Form->FindComponent(QStringLiteral("FR_FilterSort1"));
    auto* combo =
        dynamic_cast<QComboBox*>((frame ? frame : Form)->FindComponent(QStringLiteral("ComboSIRA2")));
    if (!combo)
        return;
    TStringList lines;
    if (FileExists(DosyaAdi))
        lines.LoadFromFile(DosyaAdi, TTextEncoding::UTF8);
    // Skips blank names and any name containing OZELALANTANIM_. A name is added only when no line
    // already has it as the key before '=', and it is added with a blank value ("NAME= "). Each
    // check scans the whole file.
    const auto addMissing = [&lines](const QString& name) {
        if (name.isEmpty() || name.contains(QStringLiteral("OZELALANTANIM_")))
            return;
        for (int i = 0; i < lines.Count(); ++i)
            if (lines[i].section(QLatin1Char('='), 0, 0) == name)
                return;
        lines.Add(name + QStringLiteral("= "));
    };
    // Item 0 is skipped. For "CARI.UNVAN" both "CARI.UNVAN" and "CARI" are added; a dot at
    // position 0 adds only the whole item.
    for (int i = 1; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        addMissing(item);
        const qsizetype dot = item.indexOf(QLatin1Char('.'));
        if (dot > 0)
            addMissing(item.left(dot).trimmed());
    }
    // The file is rewritten even when nothing was added.
    lines.SaveToFile(DosyaAdi, TTextEncoding::UTF8);
}

namespace {

QString ItemName(const QAction* AItem) {
    // The component name is preferred, so actions built with the component mixin are matched by
    // the name given in their window's layout.
    if (const auto* component = dynamic_cast<const TComponent*>(AItem))
        return component->Name();
    return AItem->objectName();
}

// The names of the commands under the items, in menu order, at any depth.
void CollectCommands(const QList<QAction*>& AItems, QStringList& ANames) {
    for (const QAction* item : AItems) {
        // Submenus are descended rather than listed. Only items with a click handler and a
        // non-blank name are collected, and YYeniUretimYapParcalama1 is left out.
        if (const QMenu* menu = item->menu())
            CollectCommands(menu->actions(), ANames);
        else if (TQzGenelCmp::MenuItemHasClick(item) && !ItemName(item).isEmpty() &&
                 ItemName(item) != QStringLiteral("YYeniUretimYapParcalama1"))
            ANames << ItemName(item);
    }
}

QMenuBar* MenuBarOf(QWidget* AMainForm) {
    // This is a QMainWindow's own bar, otherwise the first QMenuBar among the form's descendants.
    if (auto* main = qobject_cast<QMainWindow*>(AMainForm))
        return main->menuBar();
    return AMainForm ? AMainForm->findChild<QMenuBar*>() : nullptr;
}

QAction* FindCommand(QWidget* AMainForm, const QString& AName) {
    if (!AMainForm)
        return nullptr;
    // All QAction descendants of the main form are searched, not only those in the menu; the first
    // name match wins.
    for (QAction* item : AMainForm->findChildren<QAction*>())
        if (ItemName(item) == AName)
            return item;
    return nullptr;
}

} // namespace

QString TQzGenelCmp::DilDosyasiMenuListesi() const {
    // A fixed Windows path is mapped to the local file system.
    return WindowsPathToLocal(QStringLiteral("c:\\dil_dosyasi_menuler.txt"));
}

void TQzGenelCmp::VeritabaniDilDosyasiCikarToplu(const QString& DosyaAdi) {
    VeritabaniDilIslemi = true;
    // A failing run must not leave new windows kept off the tab bar for the rest of the session.
    struct TResetFlag {
        // The destructor clears the flag on every exit, including the rethrow inside the loop.
        bool& Flag;
        ~TResetFlag() { Flag = false; }
    } resetFlag{VeritabaniDilIslemi};
    const QString listFile = DilDosyasiMenuListesi();
    TStringList work;
    // An existing list means an earlier run stopped midway. It is continued, and the output file
    // collected so far is kept; only a fresh run collects the commands and deletes the old output.
    if (FileExists(listFile)) {
        work.LoadFromFile(listFile, TTextEncoding::UTF8);
    } else {
        QStringList names;
        if (QMenuBar* bar = MenuBarOf(GetMainForm()))
            CollectCommands(bar->actions(), names);
        work.AddStrings(names);
        ForceDirectories(ExtractFilePath(listFile));
        // The list is saved before any window opens, so the remaining commands survive if the run
        // is cut off.
        work.SaveToFile(listFile, TTextEncoding::UTF8);
        QFile::remove(DosyaAdi);
    }
    // The head command is dropped and the file saved at once, so a handled command is never run
    // again on resuming.
    const auto nextCommand = [&] {
        work.Delete(0);
        work.SaveToFile(listFile, TTextEncoding::UTF8);
    };
    while (work.Count() > 0) {
        try {
            if (QAction* item = FindCommand(GetMainForm(), work[0])) {
                try {
                    // Only std::exception from the command is swallowed; anything else reaches the
                    // outer catch.
                    item->trigger();
                } catch (const std::exception&) {
                    // A window that cannot open is passed over.
                }
            }
            if (QWidget* child = ActiveMDIChild()) {
                // The form-loaded event is delivered synchronously, before the combo is read.
                QEvent loaded(FormEvent(QZ_MSG_FORMLOADED));
                QApplication::sendEvent(child, &loaded);
                VeritabaniDilDosyasiCikarTek(DosyaAdi, dynamic_cast<TComponent*>(child));
                // Inside an MDI area the subwindow frame is closed, not only the form.
                // processEvents lets the close finish before the next command opens a window.
                auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
                (sub ? static_cast<QWidget*>(sub) : child)->close();
                QApplication::processEvents();
            }
        } catch (...) {
            // A failing command is removed from the list before the exception propagates, so the
            // next run starts after it.
            nextCommand();
            throw;
        }
        nextCommand();
    }
    // Database_Ekler.lng beside the output file is appended whole, without addMissing's duplicate
    // check.
    const QString extras = ResolvePath(QFileInfo(DosyaAdi).absolutePath(), QStringLiteral("Database_Ekler.lng"));
    if (FileExists(extras)) {
        TStringList lines;
        if (FileExists(DosyaAdi))
            lines.LoadFromFile(DosyaAdi, TTextEncoding::UTF8);
        TStringList more;
        more.LoadFromFile(extras, TTextEncoding::UTF8);
        lines.AddStrings(more);
        lines.SaveToFile(DosyaAdi, TTextEncoding::UTF8);
    }
    // The list is deleted only after every command, so its presence marks an unfinished run.
    QFile::remove(listFile);
    MesajBilgiB(_(QStringLiteral("İşlem tamamlandı.")));
}
