/*
 * Holds the out-of-line parts of the script event bridge. These wrap host objects for scripts and
 * find them again, read characters and run handlers that are bare script procedures. The file also
 * keeps the process-wide list of event properties, which Register fills through Add and Find
 * searches newest first.
 */
#include "script/host/qz_script_events.h"

#include "platform/component.h"

#include <deque>

namespace {

// A deque, because push_back keeps references to existing elements valid, so pointers Find has
// returned stay usable after later registrations.
std::deque<TQzEventProperty>& Properties() {
    static std::deque<TQzEventProperty> properties;
    return properties;
}

} // namespace

TScriptValue QzWrapObject(TScriptEngine& AEngine, TObject* AObject) {
    if (!AObject)
        return TScriptValue::NilObject();
    TScriptClass* hint = nullptr;
    // The TComponent class is offered as a hint only when the engine maps no class to the object's
    // type.
    if (!AEngine.ClassOf(AObject) && dynamic_cast<TComponent*>(AObject))
        hint = AEngine.FindClass(QStringLiteral("TComponent"));
    return AEngine.Wrap(AObject, false, hint);
}

TObject* QzObjectOf(const TScriptValue& AValue) {
    const TScriptValue v = AValue.Deref();
    if (v.Kind != TScriptValueKind::Obj || !v.Box() || !v.Box()->Alive)
        return nullptr;
    return v.Box()->Instance;
}

QChar TQzArg<QChar>::FromScript(const TScriptValue& v) {
    const TScriptValue d = v.Deref();
    // A string gives its first character, or a null character when it is empty; any other kind is
    // read as a character code.
    if (d.Kind == TScriptValueKind::Str)
        return d.S.isEmpty() ? QChar() : d.S.at(0);
    return QChar(static_cast<char16_t>(d.ToInt()));
}

TScriptValue TQzScriptProcHandler::Call(TScriptEngine&, std::vector<TScriptValue>& AArgs) const {
    std::shared_ptr<TScriptEngine> engine = Binding ? Binding->Engine() : nullptr;
    // With the host gone or nothing compiled there is no engine, so the call returns an empty
    // value without running anything.
    if (!engine)
        return {};
    return Binding->Run(engine, AArgs);
}

namespace QzEventDetail {

void Add(TQzEventProperty AProperty) {
    auto& list = Properties();
    // a later registration of the same class and name replaces the earlier one
    list.push_back(std::move(AProperty));
}

} // namespace QzEventDetail

namespace QzEventProperties {

// The name is trimmed and compared without regard to case, and a match must also accept the
// object.
const TQzEventProperty* Find(TObject* AObject, const QString& AName) {
    if (!AObject)
        return nullptr;
    const QString name = AName.trimmed();
    if (name.isEmpty())
        return nullptr;
    const auto& list = Properties();
    // the latest registration first, so that a descendant's own property wins over its ancestor's
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->Name.compare(name, Qt::CaseInsensitive) == 0 && it->Accepts(AObject))
            return &*it;
    return nullptr;
}

} // namespace QzEventProperties
