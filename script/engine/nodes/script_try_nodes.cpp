#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_stmt_nodes.h"

// try with except or finally parts, and raise. The VM dispatches exceptions by the regions the
// try statements mark in the code (see ScriptVm::Run).
namespace ScriptNodes {

namespace {

using namespace Detail;

struct TryExceptNode final : TScriptStmt {
    TScriptStmtPtr Body;
    std::vector<TExceptHandler> Handlers;
    TScriptStmtPtr Otherwise;
    bool HasOn = false;
    // The body is a region whose exceptions the VM hands to the handlers' code (see ScriptVm::Run);
    // each handler's code drops the exception when it ends.
    bool Emit(TCodeGen& g) override {
        const TScriptStmt* self = g.Where();
        auto info = std::make_unique<ScriptVm::TExceptInfo>();
        info->HasOn = HasOn;
        const auto begin = static_cast<uint32_t>(g.Pc());
        g.Stmt(Body.get());
        const auto bodyEnd = static_cast<uint32_t>(g.Pc());
        const TLabel end = g.NewLabel();
        g.EmitJump(TOp::Jmp, end);
        auto handler = [&](TScriptStmt* body) {
            const auto start = static_cast<int32_t>(g.Pc());
            g.SetWhere(self);
            g.PushTry({TCodeGen::TTry::TKind::Handler, {}, {}, {}});
            g.Stmt(body);
            g.PopTry();
            g.AddRegion({ScriptVm::TRegion::TKind::Handler, static_cast<uint32_t>(start),
                         static_cast<uint32_t>(g.Pc()), 0, 0, nullptr});
            g.Emit(TOp::PopExc);
            g.EmitJump(TOp::Jmp, end);
            return start;
        };
        for (TExceptHandler& h : Handlers) {
            const int32_t off = h.VarSlot >= 0 ? TCodeGen::Slot(h.VarSlot, ScriptVm::TCat::Value).Off : -1;
            info->Handlers.push_back({h.Class, off, handler(h.Body.get())});
        }
        if (Otherwise)
            info->Otherwise = handler(Otherwise.get());
        g.AddRegion({ScriptVm::TRegion::TKind::Except, begin, bodyEnd, 0, 0, info.get()});
        g.Code().Excepts.push_back(std::move(info));
        g.Bind(end);
        return true;
    }
};

struct TryFinallyNode final : TScriptStmt {
    TScriptStmtPtr Body, Fin;
    // The finally part keeps in two registers how it was entered: the body ended, a jump out of
    // the body (and where to), or an exception (kept by the VM); its end goes on accordingly.
    bool Emit(TCodeGen& g) override {
        using TTry = TCodeGen::TTry;
        const size_t mark = g.Mark();
        const TReg state = g.Temp(ScriptVm::TCat::Int), target = g.Temp(ScriptVm::TCat::Int);
        const TLabel fin = g.NewLabel();
        const auto begin = static_cast<uint32_t>(g.Pc());
        g.PushTry({TTry::TKind::FinallyBody, fin, state, target});
        g.Stmt(Body.get());
        const size_t body = g.PopTry();
        const auto bodyEnd = static_cast<uint32_t>(g.Pc());
        g.Emit(TOp::SetI, state.Off).K = ScriptVm::kFinNormal;
        g.Bind(fin);
        const auto finStart = static_cast<uint32_t>(g.Pc());
        g.AddRegion({ScriptVm::TRegion::TKind::Finally, begin, bodyEnd, static_cast<int32_t>(finStart),
                     state.Off, nullptr});
        g.PushTry({TTry::TKind::FinallyCode, {}, state, target});
        g.Stmt(Fin.get());
        g.PopTry();
        g.AddRegion({ScriptVm::TRegion::TKind::FinallyCode, finStart, static_cast<uint32_t>(g.Pc()), 0,
                     state.Off, nullptr});
        g.Emit(TOp::EndFin, state.Off, target.Off);
        g.EmitWaysOut(body);
        g.Release(mark);
        return true;
    }
};

struct RaiseNode : TScriptStmt {
    TScriptExprPtr Obj;
    void Exec(TScriptContext& c) override {
        if (!Obj)
            std::rethrow_exception(Reraised(c).Exception);
        throw Raised(Obj->Eval(c));
    }
    // "raise E" and "raise;": the VM's Raise and Reraise instructions, which reach a handler without
    // a native throw.
    bool Emit(TCodeGen& g) override {
        if (!Obj) {
            g.Emit(TOp::Reraise);
            return true;
        }
        const size_t mark = g.Mark();
        const TReg v = g.Value(*Obj);
        g.Release(mark);
        if (v.Cat != TCat::Value)
            return false;
        g.Emit(TOp::Raise, v.Off);
        return true;
    }
};

} // namespace

EScriptRaise Raised(const TScriptValue& v) {
    const TScriptValue d = v.Deref();
    TObject* o = d.Obj();
    if (!o)
        throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
    const std::shared_ptr<TScriptObjectBox> box = d.O;
    if (auto* ex = dynamic_cast<TScriptExceptionObject*>(o))
        return EScriptRaise(ex->Message, box->Class ? box->Class->Name() : ex->ClassName, box);
    // an object of no exception class: its class name is all there is to tell
    const QString name = box->Class ? box->Class->Name() : QStringLiteral("TObject");
    return EScriptRaise(name, name, box);
}

namespace {

// Only an exception whose object is of the class EAbort may be the silent abort, which stays one.
bool IsAbort(const std::exception_ptr& ep, const TScriptObjectBox& box) {
    if (!box.Class || box.Class->Name() != QLatin1String("EAbort"))
        return false;
    try {
        std::rethrow_exception(ep);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

TReraise Reraised(TScriptContext& c) {
    const std::exception_ptr ep = c.Engine->CurrentException();
    if (!ep)
        throw EScriptError(QStringLiteral("No exception to re-raise"));
    auto box = c.Engine->CurrentExceptionBox();
    auto* ex = box && box->Alive ? dynamic_cast<TScriptExceptionObject*>(box->Instance) : nullptr;
    if (!ex || IsAbort(ep, *box))
        return {ep, nullptr};
    const EScriptRaise raised(ex->Message, box->Class ? box->Class->Name() : ex->ClassName, box);
    return {std::make_exception_ptr(raised), std::move(box)};
}

std::shared_ptr<TScriptObjectBox> ExceptionBox(TScriptContext& c, const std::exception& e) {
    if (const auto* raised = dynamic_cast<const EScriptRaise*>(&e); raised && raised->Box)
        return raised->Box;
    if (const auto* se = dynamic_cast<const EScriptError*>(&e))
        return c.Engine->ExceptionObject(se->ClassName(), se->Message());
    if (const auto* abort = dynamic_cast<const EAbort*>(&e))
        return c.Engine->ExceptionObject(QStringLiteral("EAbort"), abort->Message());
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return c.Engine->ExceptionObject(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    if (const auto* host = dynamic_cast<const Exception*>(&e))
        return c.Engine->ExceptionObject(QStringLiteral("Exception"), host->Message());
    return c.Engine->ExceptionObject(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
}

std::shared_ptr<TScriptObjectBox> ExceptionBox(TScriptContext& c, std::exception_ptr ep) {
    try {
        std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        return ExceptionBox(c, e);
    }
}

TScriptStmtPtr TryExcept(TScriptStmtPtr body, std::vector<TExceptHandler> handlers, TScriptStmtPtr otherwise,
                         bool hasOn) {
    auto n = std::make_unique<TryExceptNode>();
    n->Body = std::move(body);
    n->Handlers = std::move(handlers);
    n->Otherwise = std::move(otherwise);
    n->HasOn = hasOn;
    return n;
}

TScriptStmtPtr TryFinally(TScriptStmtPtr body, TScriptStmtPtr fin) {
    auto n = std::make_unique<TryFinallyNode>();
    n->Body = std::move(body);
    n->Fin = std::move(fin);
    return n;
}

TScriptStmtPtr Raise(TScriptExprPtr obj) {
    auto n = std::make_unique<RaiseNode>();
    n->Obj = std::move(obj);
    return n;
}

} // namespace ScriptNodes
