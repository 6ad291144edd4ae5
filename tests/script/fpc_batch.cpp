#include "fpc_batch.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <utility>

namespace {

QString PreludePath() {
    return QStringLiteral(QZ_SOURCE_DIR "/tests/fixtures/script/corpus/fpc/prelude.pas");
}

QString UnitName(int Index) {
    return QStringLiteral("qzfpc%1").arg(Index);
}

// A word of Pascal text (lower case) or a full stop, with where it starts; comments and strings are left out.
struct TWord {
    QString Text;
    qsizetype At = 0;
};

qsizetype SkipPast(const QString& Text, qsizetype From, const QString& Closing) {
    const qsizetype at = Text.indexOf(Closing, From);
    return at < 0 ? Text.size() : at + Closing.size();
}

std::vector<TWord> Words(const QString& Text) {
    std::vector<TWord> words;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text[i];
        const QChar next = i + 1 < n ? Text[i + 1] : QChar();
        if (c == u'{') {
            i = SkipPast(Text, i + 1, QStringLiteral("}"));
        } else if (c == u'(' && next == u'*') {
            i = SkipPast(Text, i + 2, QStringLiteral("*)"));
        } else if (c == u'/' && next == u'/') {
            i = SkipPast(Text, i + 2, QStringLiteral("\n"));
        } else if (c == u'\'') { // '' inside a string is a quote
            for (++i; i < n; ++i) {
                if (Text[i] != u'\'')
                    continue;
                if (i + 1 < n && Text[i + 1] == u'\'')
                    ++i;
                else
                    break;
            }
            ++i;
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < n && (Text[i].isLetterOrNumber() || Text[i] == u'_'))
                ++i;
            words.push_back({Text.mid(start, i - start).toLower(), start});
        } else {
            if (c == u'.')
                words.push_back({QStringLiteral("."), i});
            ++i;
        }
    }
    return words;
}

// Where a script's main block begins ("begin") and where its closing "end." stands; false when not found.
// Only statements stand in the main block, where an "end" closes a begin, case, try or asm.
bool FindMainBlock(const QString& Body, qsizetype& Begin, qsizetype& End) {
    const std::vector<TWord> words = Words(Body);
    qsizetype last = qsizetype(words.size()) - 2;
    while (last >= 0 && !(words[last].Text == u"end" && words[last + 1].Text == u"."))
        --last;
    int depth = 0;
    for (qsizetype i = last; i >= 0; --i) {
        const QString& w = words[i].Text;
        if (w == u"end") {
            ++depth;
        } else if (w == u"begin" || w == u"case" || w == u"try" || w == u"asm") {
            if (--depth == 0 && w == u"begin") {
                Begin = words[i].At;
                End = words[last].At;
                return true;
            }
            if (depth <= 0)
                return false;
        }
    }
    return false;
}

// The script as a unit whose routine QzFpcMain runs the main block; empty when its main block is not found.
QString UnitText(int Index, const TFpcProgram& Program) {
    qsizetype begin = 0, end = 0;
    if (!FindMainBlock(Program.Body, begin, end))
        return {};
    return Program.Switches + "\nunit " + UnitName(Index) +
           ";\ninterface\nprocedure QzFpcMain;\nimplementation\nuses " + Program.Uses + ";\n" +
           Program.Body.left(begin) + "\nprocedure QzFpcMain;\n" + Program.Body.mid(begin, end - begin) +
           "end;\n\nend.\n";
}

// The program that runs the unit its first argument names. A program's main block starts on stack the
// process has not used, where a value a script reads before it sets it (a field of a record result its
// function left alone) happens to be zero; the routine starts where the units' start-up and the argument's
// reading have been, so that stack is cleared first.
QString DriverText(const std::vector<int>& Batch) {
    QStringList units, calls;
    for (int index : Batch) {
        units << UnitName(index);
        calls << QStringLiteral("    %1: %2.QzFpcMain;").arg(index).arg(UnitName(index));
    }
    return "program qzfpcbatch;\n{$mode objfpc}\nuses " + units.join(QStringLiteral(", ")) +
           ";\n\nprocedure ClearStack;\nvar\n  Used: array[0..262143] of Byte;\nbegin\n"
           "  FillChar(Used, SizeOf(Used), 0);\nend;\n\nvar\n  Which, Code: Integer;\nbegin\n"
           "  Val(ParamStr(1), Which, Code);\n  ClearStack;\n  case Which of\n" +
           calls.join(QLatin1Char('\n')) + "\n  end;\nend.\n";
}

// The compiler's messages (it writes them to standard output).
QString Messages(QProcess& Compiler) {
    return QString::fromUtf8(Compiler.readAllStandardOutput() + Compiler.readAllStandardError());
}

} // namespace

QString TFpcProgram::Standalone() const {
    return "program t;\n" + Switches + "\nuses " + Uses + ";\n" + Body;
}

TFpcBatch::TFpcBatch(QString Fpc, QStringList Options) : FFpc(std::move(Fpc)), FOptions(std::move(Options)) {
    QFile::copy(PreludePath(), FDir.filePath(QStringLiteral("prelude.pas")));
}

void TFpcBatch::Add(TFpcProgram Program) {
    const QString unit = UnitText(int(FItems.size()), Program);
    FItems.push_back({std::move(Program), unit});
}

std::vector<TFpcResult> TFpcBatch::Run() {
    std::vector<int> batch;
    for (int i = 0; i < int(FItems.size()); ++i) {
        if (FItems[i].Unit.isEmpty())
            continue;
        WriteFile(UnitName(i) + ".pas", FItems[i].Unit);
        batch.push_back(i);
    }
    QString messages;
    while (!batch.empty() && !BuildBatch(batch, messages)) {
    }
    std::vector<TFpcResult> results(FItems.size());
    for (int i : batch)
        results[i] = RunProgram(FDir.filePath(QStringLiteral("qzfpcbatch")), {QString::number(i)});
    for (int i = 0; i < int(FItems.size()); ++i)
        if (!results[i].Built)
            results[i] = BuildAndRunAlone(FItems[i].Program);
    return results;
}

// Builds the batch program over the scripts of Batch; when the compiler refuses one, that one leaves the
// batch (all of them when its messages name none) and false asks for another try.
bool TFpcBatch::BuildBatch(std::vector<int>& Batch, QString& CompilerMessages) {
    WriteFile(QStringLiteral("qzfpcbatch.pas"), DriverText(Batch));
    QProcess compiler;
    compiler.setWorkingDirectory(FDir.path());
    compiler.start(FFpc, FOptions + QStringList{QStringLiteral("qzfpcbatch.pas")});
    compiler.waitForFinished(-1);
    if (compiler.exitStatus() == QProcess::NormalExit && compiler.exitCode() == 0)
        return true;
    CompilerMessages = Messages(compiler);
    static const QRegularExpression kRefused(QStringLiteral("^qzfpc(\\d+)\\.pas\\("),
                                             QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = kRefused.match(CompilerMessages);
    const auto refused =
        m.hasMatch() ? std::find(Batch.begin(), Batch.end(), m.captured(1).toInt()) : Batch.end();
    if (refused == Batch.end())
        Batch.clear();
    else
        Batch.erase(refused);
    return false;
}

TFpcResult TFpcBatch::RunProgram(const QString& Program, const QStringList& Arguments) const {
    QProcess run;
    run.setWorkingDirectory(FDir.path());
    run.start(Program, Arguments);
    run.waitForFinished(60000);
    TFpcResult result;
    result.Built = true;
    result.Output = QString::fromUtf8(run.readAllStandardOutput());
    result.ErrorOutput = QString::fromUtf8(run.readAllStandardError());
    return result;
}

TFpcResult TFpcBatch::BuildAndRunAlone(const TFpcProgram& Program) {
    WriteFile(QStringLiteral("t.pas"), Program.Standalone());
    QProcess compiler;
    compiler.setWorkingDirectory(FDir.path());
    compiler.start(FFpc, FOptions + QStringList{QStringLiteral("t.pas")});
    compiler.waitForFinished(-1);
    if (compiler.exitStatus() != QProcess::NormalExit || compiler.exitCode() != 0) {
        TFpcResult refused;
        refused.BuildMessages = Messages(compiler);
        return refused;
    }
    return RunProgram(FDir.filePath(QStringLiteral("t")), {});
}

void TFpcBatch::WriteFile(const QString& Name, const QString& Text) const {
    QFile file(FDir.filePath(Name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(Text.toUtf8());
}
