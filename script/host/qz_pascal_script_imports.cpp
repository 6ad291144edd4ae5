// The host functions of the events, messages, store, finder and log families, declared to every compile by
// their headers (the full function table holds them among the others) and bound to the host's methods.
#include "script/engine/script_heap.h"
#include "script/engine/script_number_object.h"
#include "script/host/qz_global_store.h"
#include "script/host/qz_pascal_script.h"
#include "script/host/qz_script_handles.h"

#include <QPointer>

namespace {

using V = TScriptValue;

// The values of an open array argument.
std::vector<TScriptValue> ArrayValues(const TScriptValue& AValue) {
    const TScriptValue v = AValue.Deref();
    if (TScriptArrayData* a = v.ArrayData())
        return a->Values();
    return {};
}

} // namespace

void TQzPascalScript::RegisterHostFunctions(TScriptEngine& e) {
    // the platform's type kinds and tkBoolean (22), for ExecEvent1; the class registration declares it
    // too when it runs first
    if (!e.HasType(QStringLiteral("TTypeKind")))
        e.RegisterType(
            QStringLiteral("TTypeKind"),
            QStringLiteral("(tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, "
                           "tkClass, tkMethod, tkWChar, tkLString, tkWString, tkVariant, tkArray, "
                           "tkRecord, tkInterface, tkInt64, tkDynArray, tkUString, tkClassRef, "
                           "tkPointer, tkProcedure, tkBoolean)"));

    // every function runs on this host while it lives
    QPointer<TQzPascalScript> self(this);
    auto add = [&e, self](const char* header, std::function<V(TQzPascalScript&, TScriptCall&)> body) {
        e.RegisterFunction(QString::fromUtf8(header), [self, body](TScriptCall& c) -> V {
            if (!self)
                throw EScriptError(QStringLiteral("The script host is gone"));
            return body(*self, c);
        });
    };
    auto obj = [](TScriptCall& c, int i) { return QzObjectOf(c.Arg(i)); };
    // an object the host only keeps and hands back: a number cast to an object stays that number
    auto slot = [](TScriptCall& c, int i) { return TScriptNumberObject::SlotOf(c.Arg(i)); };
    auto wrap = [](TScriptCall& c, TObject* o) { return QzWrapObject(*c.Engine, o); };

    // events and timers
    add("procedure SetEventMethod(AObject:TObject; AEventName, AMethod:String);",
        [obj](TQzPascalScript& h, TScriptCall& c) {
            h.SetEventMethod(obj(c, 0), c.Str(1), c.Str(2));
            return V();
        });
    add("function GetEvent(AObject: TObject; AMethodName: string): TObject;", [obj](TQzPascalScript& h,
                                                                                    TScriptCall& c) {
        TQzCalcHelperEvent* event = h.GetEvent(obj(c, 0), c.Str(1));
        return event ? c.Engine->Wrap(event, true, c.Engine->FindClass(QStringLiteral("TQzCalcHelperEvent")))
                     : V::NilObject();
    });
    add("procedure RestoreEvent(AQzCalcHelperEvent: TObject);", [obj](TQzPascalScript& h, TScriptCall& c) {
        h.RestoreEvent(obj(c, 0));
        return V();
    });
    add("function ExecEvent(AObject: TObject; AMethodName: string; AParams: Array of Variant): Variant;",
        [obj](TQzPascalScript& h, TScriptCall& c) {
            return h.ExecEvent(obj(c, 0), c.Str(1), ArrayValues(c.Arg(2)));
        });
    add("function ExecEvent1(AObject: TObject; AMethodName: string;  AParams: array of Variant; "
        "AReturnTypeKind: "
        "TTypeKind): Variant;",
        [obj](TQzPascalScript& h, TScriptCall& c) {
            return h.ExecEvent1(obj(c, 0), c.Str(1), ArrayValues(c.Arg(2)), static_cast<int>(c.Int(3)));
        });
    add("function ExecNotifyEvent(AObject: TObject; AMethodName: string): Boolean;",
        [obj](TQzPascalScript& h, TScriptCall& c) {
            return V::Bool(h.ExecNotifyEvent(obj(c, 0), c.Str(1)));
        });
    add("procedure ExecTimerEvent(AInterval: Integer; AEventName: String);",
        [](TQzPascalScript& h, TScriptCall& c) {
            h.ExecTimerEvent(static_cast<int>(c.Int(0)), c.Str(1));
            return V();
        });
    add("procedure PostMessageCalcEvent(AEventName: String; ASender: TObject);",
        [obj](TQzPascalScript& h, TScriptCall& c) {
            h.PostMessageCalcEvent(c.Str(0), obj(c, 1));
            return V();
        });
    add("function _Pobject(AObject: TObject): Integer;",
        [slot](TQzPascalScript& h, TScriptCall& c) { return V::Int(h._Pobject(slot(c, 0))); });
    add("function _PobjectToObj(AValue: Integer): TObject;",
        [wrap](TQzPascalScript& h, TScriptCall& c) { return wrap(c, h._PobjectToObj(c.Int(0))); });
    add("procedure _PobjectFree(AValue: Integer);", [](TQzPascalScript& h, TScriptCall& c) {
        h._PobjectFree(c.Int(0));
        return V();
    });
    add("function _Integer(AObject: TObject): Integer;",
        [slot](TQzPascalScript& h, TScriptCall& c) { return V::Int(h._Integer(slot(c, 0))); });
    add("function _IntegerToObject(AValue: Integer): TObject;",
        [wrap](TQzPascalScript& h, TScriptCall& c) { return wrap(c, h._IntegerToObject(c.Int(0))); });

    // messages, the global store and the hidden window
    add("function SendScriptMessage(AReceiverClassName: String; AMessage: String; AParam:Integer; AObject: "
        "TObject): Integer;",
        [slot](TQzPascalScript& h, TScriptCall& c) {
            return V::Int(h.SendScriptMessage(c.Str(0), c.Str(1), static_cast<int>(c.Int(2)), slot(c, 3)));
        });
    add("function GlobalStoreExists(AKey: Variant): Boolean;",
        [](TQzPascalScript&, TScriptCall& c) { return V::Bool(QzGlobalStore::Exists(c.Arg(0))); });
    add("function GlobalStoreGetValue(AKey: Variant): Variant;",
        [](TQzPascalScript&, TScriptCall& c) { return QzGlobalStore::GetValue(c.Arg(0)); });
    add("function GlobalStoreGetObject(AKey: Variant): TObject;",
        [wrap](TQzPascalScript&, TScriptCall& c) { return wrap(c, QzGlobalStore::GetObject(c.Arg(0))); });
    add("function GlobalStoreDelete(AKey: Variant): Boolean;",
        [](TQzPascalScript&, TScriptCall& c) { return V::Bool(QzGlobalStore::Delete(c.Arg(0))); });
    add("function GlobalStoreAdd(AKey: Variant; AValue: Variant; AObject: TObject): Integer;",
        [slot](TQzPascalScript&, TScriptCall& c) {
            return V::Int(QzGlobalStore::Add(c.Arg(0), c.Arg(1), slot(c, 2)));
        });
    add("procedure GlobalStoreClear;", [](TQzPascalScript&, TScriptCall&) {
        QzGlobalStore::Clear();
        return V();
    });
    add("procedure FreeMessageBaseComponent;", [](TQzPascalScript& h, TScriptCall&) {
        h.FreeMessageBaseComponent();
        return V();
    });
    add("function Handle: Integer;", [](TQzPascalScript& h, TScriptCall&) { return V::Int(h.Handle()); });
    // window messages reach the hosts' windows as typed calls; other windows are not reached
    add("function SendMessage(hWnd: HWND; Msg: Cardinal;  wParam, lParam: Integer): Integer;",
        [](TQzPascalScript&, TScriptCall& c) {
            return V::Int(static_cast<int32_t>(
                QzScriptWindows::Send(c.Int(0), static_cast<uint32_t>(c.Int(1)), c.Int(2), c.Int(3))));
        });
    add("function PostMessage(hWnd: HWND; Msg: Cardinal;  wParam, lParam: Integer): Integer;",
        [](TQzPascalScript&, TScriptCall& c) {
            return V::Int(
                QzScriptWindows::Post(c.Int(0), static_cast<uint32_t>(c.Int(1)), c.Int(2), c.Int(3)) ? 1 : 0);
        });
    add("procedure FreeAndNil(Obj: TObject);", [](TQzPascalScript&, TScriptCall& c) {
        // the object reads as freed in every script at once; a widget goes once no script runs
        const TScriptValue v = c.Arg(0).Deref();
        TScriptObjectBox* box = v.Box();
        if (!box || !box->Alive)
            return V();
        if (box->Owned)
            c.Engine->FreeObject(v);
        else
            QzObjectWatch::FreeObject(box->Instance);
        return V();
    });

    // the component finder
    add("function ComponentToGlobalVariable(AComponent: TComponent; ACompName: string): TComponent;",
        [obj, wrap](TQzPascalScript& h, TScriptCall& c) {
            return wrap(c, h.ComponentToGlobalVariable(dynamic_cast<TComponent*>(obj(c, 0)), c.Str(1)));
        });

    // the log window
    add("procedure AddLogScr(Const ALogType, ALogMsg: String);", [](TQzPascalScript& h, TScriptCall& c) {
        h.AddLogScr(c.Str(0), c.Str(1));
        return V();
    });
}
