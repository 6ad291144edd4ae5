#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

// The suite's constants that library code reads: suite version, program and executable versions,
// application code and a few settings.
class TSabitler {
public:
    // Replaces (and frees) the instance held so far and becomes the held instance.
    static TSabitler& Create(const QString& AAppKod, const QString& AVersiyon, uint8_t ABrivanVersion);

    uint8_t BrivanVersion = 0;
    QString Versiyon;
    QString VersiyonExe;
    QString AppKod;
    bool IsLogin = false;

    // Indexed properties: 0 VersiyonInt, 1 VersiyonExeInt, 10 AppKodFull, 11 ABKTESMIRAServer,
    // 12 IsDebug, 13 FolderLog, 14 FolderTemp.
    QVariant GetValue(int AIndex);
    void SetValue(int AIndex, const QVariant& AValue);

    int32_t VersiyonInt() { return GetValue(0).toInt(); }
    int32_t VersiyonExeInt() { return GetValue(1).toInt(); }
    QString AppKodFull() { return GetValue(10).toString(); }
    QString ABKTESMIRAServer() { return GetValue(11).toString(); }
    bool IsDebug() { return GetValue(12).toBool(); }
    void SetIsDebug(bool AValue) { SetValue(12, AValue); }
    QString FolderLog() { return GetValue(13).toString(); }
    QString FolderTemp() { return GetValue(14).toString(); }

    QString ToJson() const;

private:
    int32_t FVersiyonInt = 0;
    int32_t FVersiyonExeInt = 0;
};

// The process-wide instance, created on first use empty.
TSabitler& Sabitler();
// Frees the instance at shut-down.
void ReleaseSabitler();
