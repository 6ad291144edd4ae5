#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

// A script as Free Pascal builds it: the script's own text (declarations and a main block ending in
// "end.") after the compiler's switches and the units it uses.
struct TFpcProgram {
    QString Switches; // "{$mode delphiunicode}{$B+}{$H+}"
    QString Uses;     // "SysUtils, Math, prelude"
    QString Body;

    // The script as a program of its own, as a reader builds it by hand.
    QString Standalone() const;
};

// What one program printed, or why it was not built.
struct TFpcResult {
    bool Built = false;
    QString BuildMessages; // the compiler's messages when it was not built
    QString Output;        // standard output
    QString ErrorOutput;   // standard error (an unhandled exception's class and message)
};

// Builds many scripts with Free Pascal in one compiler run and runs each in a process of its own. Most of
// a build's time goes to loading the run-time library's units and linking, which a batch pays once: each
// script becomes a unit whose main block is a routine, and one program calls the routine its command line
// names. A script that cannot be built that way (a main block jumping to a label of the program) is built
// on its own, as is each one the compiler refuses in the batch, so that its messages are its own. The
// prelude unit of the corpus (tests/fixtures/script/corpus/fpc/prelude.pas) is there for every script.
class TFpcBatch {
public:
    // Options: the compiler's options for every build ("-O1").
    TFpcBatch(QString Fpc, QStringList Options);

    // Adds a script; its result comes at the same place of Run's list.
    void Add(TFpcProgram Program);
    // Builds and runs every script added.
    std::vector<TFpcResult> Run();

private:
    struct TItem {
        TFpcProgram Program;
        QString Unit; // the unit's text, empty when it is built on its own
    };
    QString FFpc;
    QStringList FOptions;
    QTemporaryDir FDir;
    std::vector<TItem> FItems;

    bool BuildBatch(std::vector<int>& Batch, QString& Messages);
    TFpcResult RunProgram(const QString& Program, const QStringList& Arguments) const;
    TFpcResult BuildAndRunAlone(const TFpcProgram& Program);
    void WriteFile(const QString& Name, const QString& Text) const;
};
