/*
 * Fills in a TScriptClass through chained calls that each return the class itself. Method and
 * Property append to the class's lists, and MemberHooks replaces both hooks. Property splits a
 * bracketed index list off the name. DefaultProperty builds such a bracketed name, registers it
 * through Property and then flags the entry it just added.
 */
#include "script/engine/script_class.h"

bool TScriptClass::InheritsFrom(const TScriptClass* other) const {
    // The parent chain is walked starting with the class itself, so a class inherits from itself.
    // Passing null returns false.
    for (const TScriptClass* c = this; c; c = c->FParent)
        if (c == other)
            return true;
    return false;
}

TScriptClass& TScriptClass::Method(const QString& decl, TScriptNative fn) {
    FMethods.push_back({decl, std::move(fn)});
    return *this;
}

TScriptClass& TScriptClass::Property(const QString& name, const QString& typeText, TScriptAccess access,
                                     TScriptGetter get, TScriptSetter set) {
    PropertyDef p;
    const int bracket = name.indexOf('[');
    if (bracket >= 0) {
        p.Name = name.left(bracket).trimmed();
        // For example, "Strings[Index: Integer]" gives Name "Strings" and IndexText "Index:
        // Integer". Every ']' after the bracket is removed.
        p.IndexText = name.mid(bracket + 1).remove(']').trimmed();
    } else {
        p.Name = name.trimmed();
    }
    p.TypeText = typeText;
    p.Access = access;
    p.Get = std::move(get);
    p.Set = std::move(set);
    FProperties.push_back(std::move(p));
    return *this;
}

TScriptClass& TScriptClass::DefaultProperty(const QString& name, const QString& indexText,
                                            const QString& typeText, TScriptAccess access, TScriptGetter get,
                                            TScriptSetter set) {
    Property(name + "[" + indexText + "]", typeText, access, std::move(get), std::move(set));
    // back() is the entry that Property pushed on the line above.
    FProperties.back().Default = true;
    return *this;
}

TScriptClass& TScriptClass::MemberHooks(TScriptMemberRead read, TScriptMemberWrite write) {
    FRead = std::move(read);
    FWrite = std::move(write);
    return *this;
}
