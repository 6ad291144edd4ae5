// The host's own directives: {$FilePath}, {$fileexists(...)} and {$CompFinder ...}, and the
// binding of the finder's variables to the components of a form.
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/paths.h"
#include "script/engine/script_case.h"
#include "script/host/qz_pascal_script.h"

#include <QObject>

namespace {

// Lower-cases ASCII letters only, so that positions stay those of the text.
QString AsciiLower(const QString& AText) {
    QString s = AText;
    for (QChar& c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return s;
}

using ScriptCase::AsciiUpper;

// Lower-case, because the search runs on AsciiLower of the script, so the directive is found
// however it is written.
const QString kFileExists = QStringLiteral("{$fileexists(");
// The text shown when a finder directive cannot be parsed; it goes through the helper component's
// translation when one is available.
const QString kFormMessage = QStringLiteral("QzForm variable kullanım hatası.");

} // namespace

namespace QzScriptText {

// The result is one more than the 1-based position, so callers subtract one. Example: "ab" in
// "xxab" from 1 is found at index 2, which is 1-based position 3, and 4 is returned. An empty
// substring or a start below 1 gives 0.
int PosFrom(const QString& ASubStr, const QString& AText, int AStart) {
    if (ASubStr.isEmpty() || AStart < 1)
        return 0;
    const qsizetype i = AText.indexOf(ASubStr, AStart - 1, Qt::CaseSensitive);
    return i < 0 ? 0 : static_cast<int>(i) + 2;
}

void AddUniqueText(const QString& APiece, QString& ACollection) {
    // An empty piece skips the duplicate test, since every text contains the empty string; it is
    // still appended, after a separator.
    if (!APiece.isEmpty() && ACollection.contains(APiece))
        return;
    if (!ACollection.isEmpty())
        ACollection += QStringLiteral("\r\n");
    ACollection += APiece;
}

QString CollectMarkedTexts(const QString& AText, const QString& AStartMarker, const QString& AEndMarker) {
    // The search runs on copies with only ASCII letters lowered, which keeps every index equal to
    // the original's, so mid on AText copies the pieces with their original case.
    const QString text = AsciiLower(AText);
    const QString start = AsciiLower(AStartMarker);
    const QString end = AsciiLower(AEndMarker);
    QString collection;
    int from = PosFrom(start, text, 1);
    while (from > 0) {
        const int first = from - 1; // 1-based position of the start marker
        // The end marker is searched from the start marker itself. Example: "ab{$x}" with markers
        // "{$x" and "}" gives first 3 and close 7, so last is 6 and mid(2, 4) is "{$x}".
        const int close = PosFrom(end, text, first);
        if (close == 0)
            break;
        const int last = close - 1; // 1-based position of the end marker's first character
        AddUniqueText(AText.mid(first - 1, last - first + 1), collection);
        // The next start marker is searched only after this piece's end marker, so pieces never
        // overlap.
        from = PosFrom(start, text, last + 1);
    }
    return collection;
}

QString TextBetween(const QString& AText, const QString& AOpen, QChar AClose) {
    const qsizetype open = AText.indexOf(AOpen);
    if (open < 0)
        return {};
    const qsizetype from = open + AOpen.size();
    const qsizetype close = AText.indexOf(AClose, from);
    if (close < 0)
        return {};
    return AText.mid(from, close - from);
}

} // namespace QzScriptText

void TQzPascalScript::ExpandFileDirectives(QString& AScript) const {
    // Every "{$FilePath}", in any case, becomes the program folder with a trailing delimiter,
    // before the fileexists directives are looked at.
    AScript.replace(QStringLiteral("{$FilePath}"), IncludeTrailingPathDelimiter(ProgramFolder()),
                    Qt::CaseInsensitive);
    qsizetype at = AsciiLower(AScript).indexOf(kFileExists);
    while (at >= 0) {
        const qsizetype close = AScript.indexOf(QLatin1Char('}'), at);
        // a directive without its closing brace stays in the text and ends the loop
        const QString directive = close < 0 ? QString() : AScript.mid(at, close - at + 1);
        if (!directive.isEmpty()) {
            // the path is taken as written between "(" and the first ")" after it; without ")" before
            // the brace it is empty, and no file is found
            const QString path = QzScriptText::TextBetween(directive, QStringLiteral("("), QLatin1Char(')'));
            const bool exists = !path.isEmpty() && FileExists(path);
            // Every copy of this exact directive text, in any case, is replaced at once, so a
            // repeated directive is checked only once.
            AScript.replace(directive, exists ? QStringLiteral("true") : QStringLiteral("false"),
                            Qt::CaseInsensitive);
        }
        const qsizetype next = AsciiLower(AScript).indexOf(kFileExists);
        // Finding the same position again means nothing was replaced there (no closing brace), and
        // looping on it would never end.
        if (next == at)
            break;
        at = next;
    }
}

void TQzPascalScript::BuildFormVariables(QString& AScript, QStringList& AAppend) {
    // The entries describe only the latest script; a failure below leaves the list empty.
    FQzFormVariableList.clear();
    try {
        const QString collected =
            QzScriptText::CollectMarkedTexts(AScript, QStringLiteral("{$CompFinder"), QStringLiteral("}"));
        if (collected.isEmpty())
            return;
        int id = 0;
        // The pieces are split on CR LF, the separator AddUniqueText put between them.
        for (const QString& piece : collected.split(QStringLiteral("\r\n"))) {
            ++id;
            // Everything is lower-cased here, so the names, the declared variable and its class
            // all come out lower-case.
            QString d = piece.trimmed().toLower();
            d.remove(QStringLiteral("{$compfinder"));
            d.remove(QLatin1Char('}'));
            // Commas become line breaks and blank items are dropped, so "f,,c,T" still yields
            // three items.
            d.replace(QLatin1Char(','), QLatin1Char('\n'));
            QStringList items;
            for (const QString& item : d.split(QLatin1Char('\n')))
                if (!item.trimmed().isEmpty())
                    items << item.trimmed();
            // A directive with fewer than three items raises; the handler below then drops every
            // entry and every generated line.
            if (items.size() < 3)
                throw Exception(QStringLiteral("List index out of bounds (2)"));
            auto v = std::make_unique<TQzFormVariable>();
            v->FullText = piece;
            v->FormName = items[0];
            v->CompName = items[1];
            v->CompClassName = items[2];
            v->VarName = items.size() > 3 && !items[3].isEmpty() ? items[3] : items[1];
            // IDs count the collected pieces from 1 in order; the generated procedure uses them to
            // pick the variable.
            v->ID = id;
            // The directive becomes a declaration. Example: "{$CompFinder Form1, Edit1, TEdit}"
            // turns into "edit1:tedit;", since the variable name defaults to the component name.
            AScript.replace(v->FullText, QStringLiteral("%1:%2;").arg(v->VarName, v->CompClassName),
                            Qt::CaseInsensitive);
            FQzFormVariableList.push_back(std::move(v));
        }
        if (FQzFormVariableList.empty())
            return;
        AAppend << QString() << QString()
                << QStringLiteral("procedure SetQzFormVaraible(AComponent: TComponent; AIndex: Integer);")
                << QStringLiteral("begin");
        // One line per entry, e.g. " if (AIndex=1) then edit1 := tedit(AComponent);", so a call
        // with an entry's ID assigns that entry's variable.
        for (const auto& v : FQzFormVariableList)
            AAppend << QStringLiteral(" if (AIndex=%1) then %2 := %3(AComponent);")
                           .arg(v->ID)
                           .arg(v->VarName, v->CompClassName);
        AAppend << QStringLiteral("end;") << QString();
    } catch (const std::exception&) {
        FQzFormVariableList.clear();
        AAppend.clear();
        // Without a helper component of its own, the host falls back to the global one, and
        // without that to a plain message box.
        TQzGenelCmp* genel = FQzGenel ? FQzGenel : GlobalQzGenel;
        if (genel)
            genel->MesajBilgi(genel->_(kFormMessage), 1);
        else
            ShowMessageBox(kFormMessage, QString(), MB_ICONASTERISK);
    }
}

namespace {

// The names a finder entry's form name may match: the component's name and its class names.
QStringList ClassNamesOf(TScriptEngine* AEngine, TComponent* AComponent) {
    // Upper-cased, to match the upper-cased form names they are compared with: the script class
    // the engine knows for the component, then its Qt class name.
    QStringList names;
    if (AEngine)
        if (TScriptClass* c = AEngine->ClassOf(AComponent))
            names << AsciiUpper(c->Name());
    if (auto* qobject = dynamic_cast<QObject*>(AComponent))
        names << AsciiUpper(QString::fromLatin1(qobject->metaObject()->className()));
    return names;
}

} // namespace

// AComponent is returned unchanged in every case; the work is the side effect of assigning the
// finder variables.
TComponent* TQzPascalScript::ComponentToGlobalVariable(TComponent* AComponent, const QString& ACompName) {
    if (FQzFormVariableList.empty() || !AComponent)
        return AComponent;
    std::shared_ptr<TScriptEngine> engine = FEngine;
    // the procedure is generated with the entries; without it (a failed compile) nothing is bound
    if (!engine || !engine->FindProc(QStringLiteral("SetQzFormVaraible")))
        return AComponent;
    const QString name = AsciiUpper(AComponent->Name());
    const QString compName = AsciiUpper(ACompName);
    const QStringList classNames = ClassNamesOf(engine.get(), AComponent);
    for (const auto& v : FQzFormVariableList) {
        const QString form = AsciiUpper(v->FormName);
        // An entry applies when its form name equals the component's name, the name passed in, or
        // one of its class names, all compared upper-cased.
        if (form != name && form != compName && !classNames.contains(form))
            continue;
        TComponent* found = AComponent->FindComponent(v->CompName);
        if (!found)
            continue;
        // The generated procedure gets the found component and the entry's ID, and casts the
        // component into the entry's variable.
        std::vector<TScriptValue> cells{QzWrapObject(*engine, found), TScriptValue::Int(v->ID)};
        RunProcIn(engine, QStringLiteral("SetQzFormVaraible"), cells);
    }
    return AComponent;
}
