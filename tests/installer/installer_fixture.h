#pragma once

// What the window, panel and walk tests share: a program folder and a Wine prefix of their own, a
// presenter that answers every box and dialog at once, the control-panel stand-in and setup packages.

#include "foundation/widgets/message_presenter.h"
#include "installer/ana_form.h"
#include "installer/app_info.h"
#include "installer/app_panel.h"
#include "installer/installer_list.h"
#include "installer/product_table.h"
#include "platform/child_process.h"
#include "support/pe_writer.h"
#include "support/peer_process.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Answers every box at once; records the texts of message boxes. Other dialogs go to OnDialog
// (rejected when it is not set).
class TAnsweringPresenter : public IMessagePresenter {
public:
    TAnsweringPresenter() { SetMessagePresenter(this); }
    ~TAnsweringPresenter() override { SetMessagePresenter(nullptr); }

    int Execute(QDialog& ADialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&ADialog)) {
            Messages << box->text();
            if (OnMessage)
                OnMessage(box->text());
            return QMessageBox::Ok;
        }
        if (OnDialog)
            return OnDialog(ADialog);
        return QDialog::Rejected;
    }

    QStringList Messages;
    std::function<int(QDialog&)> OnDialog;
    std::function<void(const QString&)> OnMessage; // while the box is up
};

// A fresh program folder next to a fresh Wine prefix whose drive C holds the suite root.
class TInstallerEnv {
public:
    TInstallerEnv() {
        FOldPrefix = qgetenv("WINEPREFIX");
        qputenv("WINEPREFIX", Prefix().toUtf8());
        QDir().mkpath(Prefix() + "/drive_c/Korventa/Brivan9");
        QDir().mkpath(ProgramFolder());
        SetSuiteRootFolder(SuiteRoot());
        ResetRecords();
    }
    ~TInstallerEnv() {
        Installer().Attach(nullptr); // no main window outlives its test
        ResetRecords();
        SetSuiteRootFolder(QString());
        qputenv("WINEPREFIX", FOldPrefix);
    }

    QString Prefix() const { return FFolder.Path() + "/prefix"; }
    QString SuiteRoot() const { return Prefix() + "/drive_c/Korventa/Brivan9/"; }
    QString ProgramFolder() const { return SuiteRoot() + "Installer"; }
    QString Temp() const { return ProgramFolder() + "/Temp/"; }
    const TempFolder& Folder() const { return FFolder; }

    void WriteSettings(int AInstallType, int APort = 3056) const {
        FFolder.Write(
            "prefix/drive_c/Korventa/Brivan9/Installer/settings.ini",
            QStringLiteral(
                "[QzStored]\r\nINSTALLTYPE=%1\r\nKPIP=127.0.0.1\r\nKPGUNCELLEMEPORT=%2\r\nSURUCU=C\r\n")
                .arg(AInstallType)
                .arg(APort)
                .toUtf8());
    }

    // Offered versions and panels of earlier tests must not leak into this one.
    static void ResetRecords() {
        TInstallerList& list = InstallerList();
        list._Clear();
        list.List.clear();
        list.SetIndirmeModu(false);
        list.Iptal = false;
        for (const TAppInfoRef& record : TAppInfoList::Global().List) {
            record->FvWeb.Clear();
            record->FvKP.Clear();
            record->AllVersions.clear();
            record->FvInstalled.Clear(); // Refresh keeps it when the program is not found
            record->IsInstallOldVersion = false;
            record->Refresh();
        }
    }

private:
    TempFolder FFolder;
    QByteArray FOldPrefix;
};

// A main window on the environment's program folder whose start timer does not fire by itself.
inline std::unique_ptr<TAnaFormF> MakeForm(const TInstallerEnv& AEnv) {
    auto form = std::make_unique<TAnaFormF>(AEnv.ProgramFolder());
    form->TimerProgramYukle->stop();
    return form;
}

// An application of the install list with a program file of its own (not the installer, not the
// control panel).
inline QString PlainAppCode(int AIndex = 0) {
    int seen = 0;
    for (const QString& code : InstallListCodes()) {
        const TProductRow* row = FindProductRow(code);
        if (code == "QVX" || code == "PNX" || !row || row->ExeBase.isEmpty())
            continue;
        if (seen++ == AIndex)
            return code;
    }
    return {};
}

// A stand-in setup: a shell script that writes one argument per line to ALog, runs ABeforeInstall, and
// installs the program file APayload for the application under the folder of the argument that starts
// with AFolderSwitch (a Windows path on the prefix).
inline QByteArray StandInSetup(const QString& ALog, const QString& APayload, const QString& ACode,
                               const QString& AFolderSwitch = QStringLiteral("/DIR="),
                               const QByteArray& ABeforeInstall = {}) {
    const TProductRow* row = FindProductRow(ACode);
    return QStringLiteral("#!/bin/sh\n"
                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
               .arg(ALog)
               .toUtf8() +
           ABeforeInstall +
           QStringLiteral(
               "for a in \"$@\"; do case \"$a\" in %1*) dir=\"${a#%1}\";; esac; done\n"
               "dir=$(printf '%s' \"$dir\" | sed -e 's|^[Cc]:|'\"$WINEPREFIX\"'/drive_c|' -e 's|\\\\|/|g')\n"
               "mkdir -p \"$dir/%3\" && cp '%2' \"$dir/%3/%4.exe\"\n")
               .arg(AFolderSwitch, APayload, row->FolderName, row->ExeBase)
               .toUtf8();
}

// A zip of the given files (name -> bytes) made with the zip command.
inline void MakeZip(const QString& AZip, const QList<std::pair<QString, QByteArray>>& AFiles) {
    TempFolder staging;
    QStringList names;
    for (const auto& [name, bytes] : AFiles) {
        staging.Write(name, bytes);
        names << name;
    }
    QDir().mkpath(QFileInfo(AZip).absolutePath());
    TChildOptions options;
    options.WorkingDir = staging.Path();
    TChildProcess zip("zip", QStringList{"-q", "-X", AZip} + names, options);
    ASSERT_TRUE(zip.Wait(30000) && zip.ExitCode() == 0) << "zip failed for " << AZip.toStdString();
}

// Answers the folder picker with AFolder.
inline std::function<int(QDialog&)> PickFolder(const QString& AFolder) {
    return [AFolder](QDialog& ADialog) {
        auto& picker = dynamic_cast<QFileDialog&>(ADialog);
        picker.setDirectory(AFolder);
        picker.selectFile(AFolder);
        return QDialog::Accepted;
    };
}

// The panel of a code in the install list, or null.
inline TAppPanel* PanelOf(const QString& ACode) {
    TAppInfoRef record = TAppInfoList::Global().Find(ACode);
    return record ? dynamic_cast<TAppPanel*>(record->TempObject()) : nullptr;
}

inline QStringList Lines(const QString& AFile) {
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
