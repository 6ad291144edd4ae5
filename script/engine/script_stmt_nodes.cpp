#include "script/engine/script_stmt_nodes.h"

#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_expr_nodes.h"

namespace ScriptNodes {

namespace {

using K = TScriptTypeKind;
using VK = TScriptValueKind;

struct LabelNode : TScriptStmt {
    int Id = 0;
    TScriptStmtPtr Stmt;
    void Exec(TScriptContext& c) override {
        if (Stmt) {
            c.Current = Stmt.get();
            Stmt->Exec(c);
        }
    }
};

struct GotoNode : TScriptStmt {
    int Id = 0;
    void Exec(TScriptContext& c) override {
        c.GotoLabel = Id;
        c.Flow = TScriptFlow::Goto;
    }
};

struct BlockNode : TScriptStmt {
    std::vector<TScriptStmtPtr> List;
    void Exec(TScriptContext& c) override {
        for (auto& s : List) {
            c.Current = s.get();
            s->Exec(c);
            if (c.Flow != TScriptFlow::None) {
                if (c.Flow == TScriptFlow::Goto)
                    JumpWithin(c);
                return;
            }
        }
    }
    // A goto whose label stands in this block goes on from the label; other gotos pass outward.
    // Kept out of line so that the statement loop stays as tight as without gotos.
    [[gnu::noinline, gnu::cold]] void JumpWithin(TScriptContext& c) {
        for (size_t k = LabelIndex(c.GotoLabel); k < List.size(); k = LabelIndex(c.GotoLabel)) {
            c.Flow = TScriptFlow::None;
            for (; k < List.size() && c.Flow == TScriptFlow::None; ++k) {
                c.Current = List[k].get();
                List[k]->Exec(c);
            }
            if (c.Flow != TScriptFlow::Goto)
                return;
        }
    }
    size_t LabelIndex(int id) const {
        for (size_t k = 0; k < List.size(); ++k)
            if (const auto* l = dynamic_cast<const LabelNode*>(List[k].get()); l && l->Id == id)
                return k;
        return List.size();
    }
};

struct AssignNode : TScriptStmt {
    TScriptExprPtr Target, Value;
    Cat C = Cat::Other;
    bool Clone = false;
    void Exec(TScriptContext& c) override {
        switch (C) {
        case Cat::Int:
        case Cat::Char: {
            const int64_t v = Value->EvalInt(c);
            TScriptValue* t = Target->Ref(c);
            t->Kind = VK::Int;
            t->I = v;
            return;
        }
        case Cat::Float: {
            const long double v = Value->EvalFloat(c);
            TScriptValue* t = Target->Ref(c);
            t->Kind = VK::Float;
            t->F = v;
            return;
        }
        case Cat::Bool: {
            const bool v = Value->EvalBool(c);
            TScriptValue* t = Target->Ref(c);
            t->Kind = VK::Bool;
            t->I = 0;
            t->B = v;
            return;
        }
        case Cat::Str: {
            QString v = Value->EvalStr(c);
            TScriptValue* t = Target->Ref(c);
            t->Kind = VK::Str;
            t->S = std::move(v);
            return;
        }
        default: {
            TScriptValue v = Value->Eval(c);
            if (v.Kind == VK::Ref)
                v = TScriptValue(*v.R);
            if (Clone)
                v = ScriptConv::CloneAggregate(v, Target->Type);
            *Target->Ref(c) = std::move(v);
        }
        }
    }
};

// v := v + x on an integer variable, in place.
struct AccumulateNode : TScriptStmt {
    TScriptExprPtr Target, Value;
    K Kind{};
    void Exec(TScriptContext& c) override {
        const int64_t d = Value->EvalInt(c);
        TScriptValue* t = Target->Ref(c);
        const int64_t cur = t->Kind == VK::Int ? t->I : t->ToInt();
        const uint64_t r = static_cast<uint64_t>(cur) + static_cast<uint64_t>(d);
        t->Kind = VK::Int;
        t->I = Kind == K::Integer ? static_cast<int32_t>(static_cast<uint32_t>(r))
                                  : ScriptConv::WrapToType(static_cast<int64_t>(r), Kind);
    }
};

template <bool Global> struct AccumulateSlotNode : TScriptStmt {
    int Slot = 0;
    TScriptExprPtr Value;
    void Exec(TScriptContext& c) override {
        const int64_t d = Value->EvalInt(c);
        TScriptValue& t = (Global ? c.Globals : c.Frame)[Slot];
        const int64_t cur = t.Kind == VK::Int ? t.I : t.ToInt();
        t.Kind = VK::Int;
        t.I = static_cast<int32_t>(static_cast<uint32_t>(cur) + static_cast<uint32_t>(d));
    }
};

template <bool Global> TScriptStmtPtr AccumulateSlot(int slot, TScriptExprPtr value) {
    auto n = std::make_unique<AccumulateSlotNode<Global>>();
    n->Slot = slot;
    n->Value = std::move(value);
    return n;
}

// s := s + x appends in place, so building a string in a loop stays linear.
struct AppendNode : TScriptStmt {
    TScriptExprPtr Target, Value;
    void Exec(TScriptContext& c) override {
        const QString v = Value->EvalStr(c);
        TScriptValue* t = Target->Ref(c);
        if (t->Kind != VK::Str) {
            t->Kind = VK::Str;
            t->S.clear();
        }
        t->S.append(v);
    }
};

struct StrCharAssignNode : TScriptStmt {
    TScriptExprPtr Str, Idx, Value;
    void Exec(TScriptContext& c) override {
        const int64_t ch = Value->EvalInt(c);
        const int64_t i = Idx->EvalInt(c);
        TScriptValue* t = Str->Ref(c);
        if (i < 1 || i > t->S.size())
            throw EScriptError(QStringLiteral("Out Of String Range"), QStringLiteral("ERangeError"));
        t->S[static_cast<qsizetype>(i - 1)] = QChar(static_cast<char16_t>(ch));
    }
};

struct ExprStmtNode : TScriptStmt {
    TScriptExprPtr E;
    void Exec(TScriptContext& c) override { E->Eval(c); }
};

struct IfNode : TScriptStmt {
    TScriptExprPtr Cond;
    TScriptStmtPtr Then, Else;
    void Exec(TScriptContext& c) override {
        if (Cond->EvalBool(c)) {
            if (Then)
                Then->Exec(c);
        } else if (Else) {
            Else->Exec(c);
        }
    }
};

// Returns true when the loop must end.
inline bool LoopFlow(TScriptContext& c) {
    if (c.Flow == TScriptFlow::None)
        return false;
    if (c.Flow == TScriptFlow::Continue) {
        c.Flow = TScriptFlow::None;
        return false;
    }
    if (c.Flow == TScriptFlow::Break)
        c.Flow = TScriptFlow::None;
    return true;
}

struct WhileNode : TScriptStmt {
    TScriptExprPtr Cond;
    TScriptStmtPtr Body;
    void Exec(TScriptContext& c) override {
        while (Cond->EvalBool(c)) {
            if (Body) {
                Body->Exec(c);
                if (LoopFlow(c))
                    return;
            }
        }
    }
};

struct RepeatNode : TScriptStmt {
    TScriptStmtPtr Body;
    TScriptExprPtr Cond;
    void Exec(TScriptContext& c) override {
        do {
            Body->Exec(c);
            if (LoopFlow(c))
                return;
        } while (!Cond->EvalBool(c));
    }
};

struct ForNode : TScriptStmt {
    TScriptExprPtr Var, From, To;
    TScriptStmtPtr Body;
    bool Down = false;
    bool IsBool = false;
    void Store(TScriptValue* v, int64_t i) const {
        if (IsBool) {
            v->Kind = VK::Bool;
            v->I = 0;
            v->B = i != 0;
        } else {
            v->Kind = VK::Int;
            v->I = i;
        }
    }
    void Exec(TScriptContext& c) override {
        const int64_t a = From->EvalInt(c);
        const int64_t b = To->EvalInt(c);
        if (Down ? a < b : a > b)
            return;
        // the loop variable is a plain variable: its cell stays where it is during the loop
        TScriptValue* cell = Var->Ref(c);
        for (int64_t i = a;; Down ? --i : ++i) {
            Store(cell, i);
            if (Body) {
                Body->Exec(c);
                if (LoopFlow(c))
                    return;
            }
            if (i == b)
                break;
        }
    }
};

struct CaseNode : TScriptStmt {
    TScriptExprPtr Selector;
    std::vector<TCaseBranch> Branches;
    TScriptStmtPtr Otherwise;
    bool IsString = false;
    void Exec(TScriptContext& c) override {
        if (IsString) {
            const QString s = Selector->EvalStr(c);
            for (auto& b : Branches)
                for (auto& [lo, hi] : b.Ranges)
                    if (lo.S == s)
                        return Run(c, b.Body.get());
        } else {
            const int64_t v = Selector->EvalInt(c);
            for (auto& b : Branches)
                for (auto& [lo, hi] : b.Ranges)
                    if (v >= lo.I && v <= hi.I)
                        return Run(c, b.Body.get());
        }
        if (Otherwise)
            Otherwise->Exec(c);
    }
    static void Run(TScriptContext& c, TScriptStmt* s) {
        if (s)
            s->Exec(c);
    }
};

struct FlowNode : TScriptStmt {
    TScriptFlow F{};
    void Exec(TScriptContext& c) override { c.Flow = F; }
};

struct ExitWithNode : TScriptStmt {
    TScriptStmtPtr Store;
    void Exec(TScriptContext& c) override {
        Store->Exec(c);
        c.Flow = TScriptFlow::Exit;
    }
};

void NoteErrorWhere(TScriptContext& c) {
    if (!c.ErrorWhereSet && c.Current) {
        c.ErrorWhere = c.Current->Where;
        c.ErrorWhereSet = true;
    }
}

// The exception a handler deals with, as an object the script can inspect.
std::shared_ptr<TScriptObjectBox> CurrentExceptionBox(TScriptContext& c, std::exception_ptr ep) {
    try {
        std::rethrow_exception(ep);
    } catch (const EScriptRaise& e) {
        if (e.Box)
            return e.Box;
        return c.Engine->ExceptionObject(e.ClassName(), e.Message());
    } catch (const EScriptError& e) {
        return c.Engine->ExceptionObject(e.ClassName(), e.Message());
    } catch (const EAbort& e) {
        return c.Engine->ExceptionObject(QStringLiteral("EAbort"), e.Message());
    } catch (const Exception& e) {
        return c.Engine->ExceptionObject(QStringLiteral("Exception"), e.Message());
    } catch (const std::exception& e) {
        return c.Engine->ExceptionObject(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
    }
}

struct TryExceptNode : TScriptStmt {
    TScriptStmtPtr Body;
    std::vector<TExceptHandler> Handlers;
    TScriptStmtPtr Otherwise;
    bool HasOn = false;
    void Exec(TScriptContext& c) override {
        TScriptValue* frame = c.Frame;
        try {
            Body->Exec(c);
            return;
        } catch (const std::exception&) {
            NoteErrorWhere(c);
            c.Frame = frame;
            c.Flow = TScriptFlow::None;
            const std::exception_ptr ep = std::current_exception();
            const auto box = CurrentExceptionBox(c, ep);
            c.Engine->PushException(ep, box);
            struct Pop {
                TScriptContext& C;
                ~Pop() { C.Engine->PopException(std::uncaught_exceptions() == 0); }
            } pop{c};
            if (!HasOn) {
                c.ErrorWhereSet = false;
                if (Otherwise)
                    Otherwise->Exec(c);
                return;
            }
            for (auto& h : Handlers) {
                if (h.Class && !(box->Class && box->Class->InheritsFrom(h.Class)))
                    continue;
                c.ErrorWhereSet = false;
                if (h.VarSlot >= 0)
                    (h.VarGlobal ? c.Globals : c.Frame)[h.VarSlot] = TScriptValue::Object(box);
                if (h.Body)
                    h.Body->Exec(c);
                return;
            }
            if (Otherwise) {
                c.ErrorWhereSet = false;
                Otherwise->Exec(c);
                return;
            }
            throw;
        }
    }
};

struct TryFinallyNode : TScriptStmt {
    TScriptStmtPtr Body, Fin;
    void Exec(TScriptContext& c) override {
        TScriptValue* frame = c.Frame;
        try {
            Body->Exec(c);
        } catch (const std::exception&) {
            NoteErrorWhere(c);
            c.Frame = frame;
            const TScriptFlow flow = c.Flow;
            c.Flow = TScriptFlow::None;
            const bool whereSet = c.ErrorWhereSet;
            const TScriptPos where = c.ErrorWhere;
            Fin->Exec(c);
            c.Flow = flow;
            c.ErrorWhereSet = whereSet;
            c.ErrorWhere = where;
            throw;
        }
        const TScriptFlow flow = c.Flow;
        c.Flow = TScriptFlow::None;
        Fin->Exec(c);
        if (c.Flow == TScriptFlow::None)
            c.Flow = flow;
    }
};

struct RaiseNode : TScriptStmt {
    TScriptExprPtr Obj;
    void Exec(TScriptContext& c) override {
        if (!Obj) {
            std::exception_ptr ep = c.Engine->CurrentException();
            if (!ep)
                throw EScriptError(QStringLiteral("No exception to re-raise"));
            std::rethrow_exception(ep);
        }
        const TScriptValue v = Obj->Eval(c);
        const TScriptValue& d = Deref(v);
        TObject* o = d.Obj();
        if (!o)
            throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
        const auto box = std::static_pointer_cast<TScriptObjectBox>(d.P);
        if (auto* ex = dynamic_cast<TScriptExceptionObject*>(o))
            throw EScriptRaise(ex->Message, box->Class ? box->Class->Name() : ex->ClassName, box);
        throw EScriptRaise(QString(), box->Class ? box->Class->Name() : QStringLiteral("TObject"), box);
    }
};

struct NativeStmtNode : TScriptStmt {
    std::function<void(TScriptContext&)> Fn;
    std::vector<TScriptExprPtr> Keep;
    void Exec(TScriptContext& c) override { Fn(c); }
};

} // namespace

TScriptStmtPtr Block(std::vector<TScriptStmtPtr> list) {
    auto n = std::make_unique<BlockNode>();
    n->List = std::move(list);
    return n;
}

TScriptStmtPtr Assign(TScriptExprPtr target, TScriptExprPtr value) {
    auto n = std::make_unique<AssignNode>();
    n->C = CatOf(target->Type);
    if (n->C == Cat::Char)
        n->C = Cat::Int;
    n->Clone = target->Type && target->Type->IsValueAggregate();
    n->Target = std::move(target);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr Append(TScriptExprPtr target, TScriptExprPtr value) {
    auto n = std::make_unique<AppendNode>();
    n->Target = std::move(target);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr Accumulate(TScriptExprPtr target, TScriptExprPtr value) {
    // a plain Integer variable is updated without going through its node
    int slot = 0;
    bool global = false;
    if (target->Type->Kind == K::Integer && PlainVariable(*target, slot, global))
        return global ? AccumulateSlot<true>(slot, std::move(value))
                      : AccumulateSlot<false>(slot, std::move(value));
    auto n = std::make_unique<AccumulateNode>();
    n->Kind = target->Type->Kind;
    n->Target = std::move(target);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr StrCharAssign(TScriptExprPtr str, TScriptExprPtr index, TScriptExprPtr value) {
    auto n = std::make_unique<StrCharAssignNode>();
    n->Str = std::move(str);
    n->Idx = std::move(index);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr ExprStmt(TScriptExprPtr e) {
    auto n = std::make_unique<ExprStmtNode>();
    n->E = std::move(e);
    return n;
}

TScriptStmtPtr If(TScriptExprPtr cond, TScriptStmtPtr then, TScriptStmtPtr otherwise) {
    auto n = std::make_unique<IfNode>();
    n->Cond = std::move(cond);
    n->Then = std::move(then);
    n->Else = std::move(otherwise);
    return n;
}

TScriptStmtPtr While(TScriptExprPtr cond, TScriptStmtPtr body) {
    auto n = std::make_unique<WhileNode>();
    n->Cond = std::move(cond);
    n->Body = std::move(body);
    return n;
}

TScriptStmtPtr Repeat(TScriptStmtPtr body, TScriptExprPtr cond) {
    auto n = std::make_unique<RepeatNode>();
    n->Body = std::move(body);
    n->Cond = std::move(cond);
    return n;
}

TScriptStmtPtr For(TScriptExprPtr var, TScriptExprPtr from, TScriptExprPtr to, bool down,
                   TScriptStmtPtr body) {
    auto n = std::make_unique<ForNode>();
    n->IsBool = var->Type->Kind == K::Boolean;
    n->Var = std::move(var);
    n->From = std::move(from);
    n->To = std::move(to);
    n->Down = down;
    n->Body = std::move(body);
    return n;
}

TScriptStmtPtr Case(TScriptExprPtr selector, std::vector<TCaseBranch> branches, TScriptStmtPtr otherwise) {
    auto n = std::make_unique<CaseNode>();
    n->IsString = selector->Type->Kind == K::String;
    n->Selector = std::move(selector);
    n->Branches = std::move(branches);
    n->Otherwise = std::move(otherwise);
    return n;
}

TScriptStmtPtr Flow(TScriptFlow flow) {
    auto n = std::make_unique<FlowNode>();
    n->F = flow;
    return n;
}

TScriptStmtPtr Label(int id, TScriptStmtPtr stmt) {
    auto n = std::make_unique<LabelNode>();
    n->Id = id;
    n->Stmt = std::move(stmt);
    return n;
}

TScriptStmtPtr Goto(int id) {
    auto n = std::make_unique<GotoNode>();
    n->Id = id;
    return n;
}

TScriptStmtPtr ExitWith(TScriptExprPtr resultTarget, TScriptExprPtr value) {
    auto n = std::make_unique<ExitWithNode>();
    n->Store = Assign(std::move(resultTarget), std::move(value));
    return n;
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

TScriptStmtPtr Native(std::function<void(TScriptContext&)> fn, std::vector<TScriptExprPtr> keep) {
    auto n = std::make_unique<NativeStmtNode>();
    n->Fn = std::move(fn);
    n->Keep = std::move(keep);
    return n;
}

} // namespace ScriptNodes
