// String cells scripts hold as numbers (StrToPString and its kin): numbers of a process-wide table,
// never addresses; an unknown number raises instead of reading stray memory.
#include "platform/exception.h"
#include "script/host/functions/qz_script_functions.h"

#include <QHash>

namespace QzScriptFunctions {

namespace {

using V = TScriptValue;

struct TCells {
    QHash<int32_t, QString> Texts;
    int32_t Next = 0x00100000;
};

TCells& Cells() {
    static TCells cells;
    return cells;
}

QString& Cell(int64_t AValue) {
    auto it = Cells().Texts.find(static_cast<int32_t>(AValue));
    if (AValue < 1 || AValue > INT32_MAX || it == Cells().Texts.end())
        throw Exception(QStringLiteral("Invalid string cell %1").arg(AValue));
    return *it;
}

void Dispose(int64_t AValue) {
    Cell(AValue);
    Cells().Texts.remove(static_cast<int32_t>(AValue));
}

} // namespace

void AddMemory(TEntries& o) {
    Add(o, "function StrToPString(AMemAdress: Integer; AValue: String): Integer;", [](TScriptCall& c) {
        int64_t cell = c.Int(0);
        if (cell < 1) {
            cell = Cells().Next++;
            Cells().Texts.insert(static_cast<int32_t>(cell), QString());
        }
        Cell(cell) = c.Str(1);
        return V::Int(cell);
    });
    Add(o, "function PStringToStr(AValue: Integer): String;",
        [](TScriptCall& c) { return V::Str(Cell(c.Int(0))); });
    Add(o, "function PStringToStrAndDispose(AValue: Integer): String;", [](TScriptCall& c) {
        const QString text = Cell(c.Int(0));
        Dispose(c.Int(0));
        return V::Str(text);
    });
    // the text of a cell up to its first #0
    Add(o, "function PCharToStr(AValue: Integer): String;", [](TScriptCall& c) {
        const QString& text = Cell(c.Int(0));
        const auto nul = text.indexOf(QChar(0));
        return V::Str(nul < 0 ? text : text.left(nul));
    });
    Add(o, "procedure PDispose(AValue: Integer);", [](TScriptCall& c) {
        Dispose(c.Int(0));
        return V();
    });
}

} // namespace QzScriptFunctions
