#include "script/engine/nodes/script_node_support.h"
#include "script/engine/script_stmt_nodes.h"

// Assignments, in-place updates (s := s + x, i := i + x, Inc and Dec, s[i] := c) and expressions
// standing as statements.
namespace ScriptNodes {

namespace {

using namespace Detail;

// target := value, by the category of the target's type; the value is computed before the target
// is located.
struct AssignNode final : TScriptStmt {
    TScriptExprPtr Target, Value;
    TCat C = TCat::Value;
    bool Clone = false; // records and static arrays are copied, unless the value is a fresh one
    bool Date = false;  // a TDateTime target keeps its variant type
    void Exec(TScriptContext& c) override {
        switch (C) {
        case TCat::Int:
        case TCat::Bool: {
            const int64_t v = C == TCat::Bool ? Value->EvalBool(c) : Value->EvalInt(c);
            const TScriptLoc t = Target->Loc(c);
            TScriptValue* cell = t.Cell();
            if (!cell)
                ScriptStore::PutInt(t.Addr, t.Store, v);
            else if (C == TCat::Bool)
                cell->SetBool(v != 0);
            else
                cell->SetInt(v);
            break;
        }
        case TCat::Float: {
            const long double v = Value->EvalFloat(c);
            const TScriptLoc t = Target->Loc(c);
            if (TScriptValue* cell = t.Cell())
                cell->SetFloat(v, Date ? TScriptFloatKind::Date : TScriptFloatKind::Plain);
            else
                t.PutFloat(v);
            break;
        }
        case TCat::Str: {
            QString v = Value->EvalStr(c);
            Target->Cell(c)->SetStr(std::move(v));
            break;
        }
        default: {
            TScriptValue v = Value->Eval(c).Deref();
            if (Clone)
                v = ScriptConv::CopyValue(std::move(v));
            const TScriptLoc t = Target->Loc(c);
            if (TScriptValue* cell = t.Cell())
                *cell = std::move(v);
            else
                t.Put(v);
        }
        }
    }
    // A record a call returns is swapped into a variable of the frame: the temporary keeps the
    // variable's old record, for the next call's result (see CallSR).
    void StoreValue(TCodeGen& g, TScriptExpr& value) {
        if (CopyRecordElement(g, *Target, value))
            return;
        const TReg v = g.Value(value);
        const TReg home = Target->Home(g);
        // a record element is copied straight into the variable's own record
        if (TIns* load = Clone && home.Valid() && g.IsTemp(v) ? g.Fusable(TOp::LdElemR, v.Off) : nullptr) {
            load->A = home.Off;
            g.Retire(v);
            return;
        }
        g.Store(*Target, v, Clone);
        if (Clone || !home.Valid() || !value.IsTemporary() || !Target->Type ||
            Target->Type->Kind != K::Record || !g.IsTemp(v))
            return;
        if (TIns* move = g.Fusable(TOp::MovV, home.Off); move && move->B == v.Off)
            move->Op = TOp::SwapV;
    }
    // A variable of the frame takes the value straight from the instruction that computes it (the
    // last one, so a failing one leaves the variable as it was).
    bool Emit(TCodeGen& g) override {
        const size_t mark = g.Mark();
        if (const TReg home = Target->Home(g);
            home.Valid() && (C != TCat::Value || IsCurrency(Target->Type)) && home.Cat == C) {
            g.Into(*Value, home);
        } else {
            // a Double stored as one is rounded by the store: not twice
            TScriptExpr* rounded =
                C == TCat::Float && Target->StoresDouble() ? Value->RoundedToDouble() : nullptr;
            if (rounded && rounded->DoubleRank() == 2) // arithmetic on Doubles stored as computed
                g.StoreDouble(*Target, g.DoubleValue(*rounded));
            else
                StoreValue(g, rounded ? *rounded : *Value);
        }
        g.Release(mark);
        return true;
    }
};

// s := s + x appends in place, so building a string in a loop stays linear.
struct AppendNode final : TScriptStmt {
    TScriptExprPtr Target, Value;
    void Exec(TScriptContext& c) override {
        const QString v = Value->EvalStr(c);
        TScriptValue* t = Target->Cell(c);
        if (t->Kind != VK::Str)
            t->SetStr(QString());
        ScriptOps::CheckLength(t->S.size(), v.size());
        t->S.append(v);
    }
    bool Emit(TCodeGen& g) override {
        const TReg home = Target->Home(g);
        if (!home.Valid())
            return false;
        const size_t mark = g.Mark();
        TReg v = g.Value(*Value);
        if (v.Off == home.Off) { // s := s + s: the text appended is held first
            const TReg t = g.Temp(TCat::Str);
            g.Move(t, v);
            v = t;
        }
        g.Emit(TOp::Append, home.Off, v.Off);
        g.Release(mark);
        return true;
    }
};

// target := target + the register v, wrapped to the target's type.
void EmitAddReg(TCodeGen& g, TReg target, K kind, TReg v) {
    if (kind == K::Integer || kind == K::Int64) {
        g.Emit(kind == K::Integer ? TOp::AddI32 : TOp::AddI64, target.Off, target.Off).C = v.Off;
        return;
    }
    auto& i = g.Emit(TOp::IntOp, target.Off, target.Off);
    i.C = v.Off;
    i.D = static_cast<int32_t>(Op::Add);
    i.X = static_cast<uint16_t>(kind);
}

// target := target + by for an integer target (and Inc and Dec, by a signed amount): in place,
// wrapped to the target's type.
void EmitAdd(TCodeGen& g, TReg target, K kind, TScriptExpr* by, int64_t constant) {
    int64_t k = constant;
    if (!by || SmallConst(*by, k)) {
        if (kind == K::Integer || kind == K::Int64) {
            g.Emit(kind == K::Integer ? TOp::AddI32K : TOp::AddI64K, target.Off, target.Off).K = k;
            return;
        }
        const TReg t = g.Temp(TCat::Int);
        g.Emit(TOp::SetI, t.Off).K = k;
        auto& i = g.Emit(TOp::IntOp, target.Off, target.Off);
        i.C = t.Off;
        i.D = static_cast<int32_t>(Op::Add);
        i.X = static_cast<uint16_t>(kind);
        return;
    }
    EmitAddReg(g, target, kind, g.Value(*by));
}

// target := target + sign * by, wrapped to the target's type: a variable of the frame in place; any
// other target (a var parameter's, an element) read, added to and written back, when finding it twice
// does no harm. by is computed before the target is read.
bool EmitAddTo(TCodeGen& g, TScriptExpr& target, K kind, TScriptExpr& by, int sign) {
    const TReg home = target.Home(g);
    if (!home.Valid() && !target.Repeatable())
        return false;
    const size_t mark = g.Mark();
    int64_t k = 0;
    const bool constant = SmallConst(by, k) && k != INT32_MIN;
    TReg amount;
    if (!constant) {
        amount = g.Value(by);
        if (sign < 0) {
            const TReg n = g.Temp(TCat::Int);
            g.Emit(TOp::NegI, n.Off, amount.Off).X = static_cast<uint16_t>(K::Int64);
            amount = n;
        }
    }
    const TReg t = home.Valid() ? home : g.Temp(TCat::Int);
    if (!home.Valid())
        g.Into(target, t);
    if (constant)
        EmitAdd(g, t, kind, nullptr, sign * k);
    else
        EmitAddReg(g, t, kind, amount);
    if (!home.Valid())
        g.Store(target, t, false);
    g.Release(mark);
    return true;
}

struct AccumulateNode final : TScriptStmt {
    TScriptExprPtr Target, Value;
    K Kind{};
    void Exec(TScriptContext& c) override {
        const int64_t d = Value->EvalInt(c);
        const TScriptLoc t = Target->Loc(c);
        const uint64_t r = static_cast<uint64_t>(t.LoadInt()) + static_cast<uint64_t>(d);
        t.PutInt(ScriptConv::WrapToType(static_cast<int64_t>(r), Kind));
    }
    bool Emit(TCodeGen& g) override { return EmitAddTo(g, *Target, Kind, *Value, 1); }
};

struct StrCharAssignNode final : TScriptStmt {
    TScriptExprPtr Str, Idx, Value;
    void Exec(TScriptContext& c) override {
        const int64_t ch = Value->EvalInt(c);
        const int64_t i = Idx->EvalInt(c);
        TScriptValue* t = Str->Cell(c);
        if (t->Kind != VK::Str || i < 1 || i > t->S.size())
            ScriptOps::StringRangeError();
        t->S[static_cast<qsizetype>(i - 1)] = QChar(static_cast<char16_t>(ch));
    }
};

struct ExprStmtNode final : TScriptStmt {
    TScriptExprPtr E;
    void Exec(TScriptContext& c) override { E->Eval(c); }
    bool Emit(TCodeGen& g) override { return E->EmitEffect(g); }
};

// Inc and Dec: target := target + sign * by, wrapped to the target's type.
struct IncNode final : TScriptExpr {
    TScriptExprPtr Target, By;
    int Sign = 1;
    K Kind{};
    TScriptValue Eval(TScriptContext& c) override {
        const int64_t d = Sign * By->EvalInt(c);
        const TScriptLoc t = Target->Loc(c);
        if (Kind == K::Variant) {
            *t.Cell() = ScriptConv::VariantBinary(static_cast<int>(Op::Add), *t.Cell(), TScriptValue::Int(d));
        } else {
            const uint64_t r = static_cast<uint64_t>(t.LoadInt()) + static_cast<uint64_t>(d);
            t.PutInt(ScriptConv::WrapToType(static_cast<int64_t>(r), Kind));
        }
        return {};
    }
    bool EmitEffect(TCodeGen& g) override {
        return Kind != K::Variant && CatOf(Target->Type) == TCat::Int &&
               EmitAddTo(g, *Target, Kind, *By, Sign);
    }
};

} // namespace

TScriptStmtPtr Assign(TScriptExprPtr target, TScriptExprPtr value) {
    auto n = std::make_unique<AssignNode>();
    n->C = CatOf(target->Type);
    n->Clone = target->Type && target->Type->IsValueAggregate() && !value->IsTemporary();
    n->Date = target->Type && target->Type->Kind == K::DateTime;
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

TScriptExprPtr IncBy(TScriptExprPtr target, TScriptExprPtr by, int sign) {
    auto n = std::make_unique<IncNode>();
    n->Kind = target->Type->Kind;
    n->Target = std::move(target);
    n->By = std::move(by);
    n->Sign = sign;
    return n;
}

} // namespace ScriptNodes
