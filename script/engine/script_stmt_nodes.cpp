/*
 * Statement nodes, with the factory functions the parser uses to build them. Every node can run
 * through Exec on a TScriptContext, and it signals break, continue, exit and goto by setting
 * c.Flow, which enclosing blocks and loops inspect and clear. Nodes that override Emit also lower
 * themselves into VM code through TCodeGen, using labels, loop targets and exception regions. The
 * factories pick specialised nodes when the target is a plain variable or an operand allows a
 * typed path. Loop rounds and goto jumps call c.Step, and c.Current is kept on the running
 * statement so that errors can be located.
 */
#include "script/engine/script_stmt_nodes.h"

#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"
#include "script/engine/script_expr_nodes.h"
#include "script/engine/vm/script_codegen.h"

#include <algorithm>

namespace ScriptNodes {

namespace {

using K = TScriptTypeKind;
using VK = TScriptValueKind;
using ScriptVm::TCodeGen;
using ScriptVm::TLabel;
using ScriptVm::TOp;
using ScriptVm::TReg;

// A labelled statement. Running it only runs the inner statement; a goto reaches it through the
// enclosing BlockNode, which looks it up by Id.
struct LabelNode : TScriptStmt {
    int Id = 0;
    TScriptStmtPtr Stmt;
    void Exec(TScriptContext& c) override {
        if (Stmt) {
            c.Current = Stmt.get();
            Stmt->Exec(c);
        }
    }
    bool Emit(TCodeGen& g) override {
        // The code label shared by every goto with this Id is bound here, so emitted jumps land
        // just before the statement.
        g.Bind(g.GotoLabel(Id));
        if (Stmt) {
            g.SetWhere(Stmt.get());
            g.Stmt(Stmt.get());
        }
        return true;
    }
};

// A jump counts as a step of the run: a loop made of gotos stops as other loops do.
struct GotoNode : TScriptStmt {
    int Id = 0;
    // Only records the target. The nearest enclosing BlockNode that holds the label resumes from
    // it; a block that does not hold it passes the flow outward.
    void Exec(TScriptContext& c) override {
        c.GotoLabel = Id;
        c.Flow = TScriptFlow::Goto;
    }
    bool Emit(TCodeGen& g) override {
        g.EmitJump(TOp::JmpStep, g.GotoLabel(Id));
        return true;
    }
};

// Each statement of a list is the running one while it runs.
void EmitList(TCodeGen& g, const std::vector<TScriptStmtPtr>& list) {
    for (const TScriptStmtPtr& s : list) {
        g.SetWhere(s.get());
        g.Stmt(s.get());
    }
}

struct BlockNode : TScriptStmt {
    std::vector<TScriptStmtPtr> List;
    bool Emit(TCodeGen& g) override {
        EmitList(g, List);
        return true;
    }
    void Exec(TScriptContext& c) override {
        for (auto& s : List) {
            c.Current = s.get();
            s->Exec(c);
            // Any change of flow ends the block; only a goto is given a search for its label here.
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
        // Resumes from the label's statement and runs on. If a later statement jumps again to a
        // label of this block, the loop restarts from that label: a goto from the third statement
        // back to a label at the first reruns statements 0 to 2. A goto to a label outside this
        // block leaves Flow as Goto for an outer block.
        for (size_t k = LabelIndex(c.GotoLabel); k < List.size(); k = LabelIndex(c.GotoLabel)) {
            // This is the step of the jump just taken, so that a goto loop is bounded like the
            // other loops.
            c.Step();
            c.Flow = TScriptFlow::None;
            for (; k < List.size() && c.Flow == TScriptFlow::None; ++k) {
                c.Current = List[k].get();
                List[k]->Exec(c);
            }
            if (c.Flow != TScriptFlow::Goto)
                return;
        }
    }
    // Searches only the direct children and returns List.size() when none of them is the label.
    size_t LabelIndex(int id) const {
        for (size_t k = 0; k < List.size(); ++k)
            if (const auto* l = dynamic_cast<const LabelNode*>(List[k].get()); l && l->Id == id)
                return k;
        return List.size();
    }
};

// A block of one statement, as made by Block, which runs that statement as the current one without
// the list loop.
struct SingleNode final : TScriptStmt {
    TScriptStmtPtr S;
    void Exec(TScriptContext& c) override {
        c.Current = S.get();
        S->Exec(c);
    }
    bool Emit(TCodeGen& g) override {
        g.SetWhere(S.get());
        g.Stmt(S.get());
        return true;
    }
};

// The body of a loop. A block without labels is run from here, its statements in place, which
// spares each round the block's own call; each becomes the current statement as it runs, as in the
// block.
struct TLoopBody {
    TScriptStmtPtr One;               // a body that is no such block
    std::vector<TScriptStmtPtr> List; // the statements of one
    // A block is flattened only when none of its statements is a label, since gotos need the
    // BlockNode's JumpWithin. The emptied block node is freed when body goes out of scope.
    void Set(TScriptStmtPtr body) {
        auto* block = dynamic_cast<BlockNode*>(body.get());
        if (block && std::none_of(block->List.begin(), block->List.end(), [](const TScriptStmtPtr& st) {
                return dynamic_cast<const LabelNode*>(st.get()) != nullptr;
            }))
            List = std::move(block->List);
        else
            One = std::move(body);
    }
    void Emit(TCodeGen& g) const {
        if (One)
            g.Stmt(One.get());
        else
            EmitList(g, List);
    }
    // Runs the statements until one leaves the normal flow.
    [[gnu::always_inline]] void Exec(TScriptContext& c) const {
        if (One) {
            One->Exec(c);
            return;
        }
        // Unlike BlockNode, a goto here just returns to the loop, whose LoopFlow then ends it and
        // leaves Goto set for an outer block.
        for (const TScriptStmtPtr& st : List) {
            c.Current = st.get();
            st->Exec(c);
            if (c.Flow != TScriptFlow::None)
                return;
        }
    }
};

// target := value, one node per category of value, so that each path stays small: typed paths
// write the target's storage directly.
struct AssignOrdinalNode final : TScriptStmt {
    TScriptExprPtr Target;
    TIntOperand Value;                 // an ordinal value (a Boolean as 0 or 1)
    TScriptExprPtr BoolValue;          // a Boolean read as such when it is no constant or variable
    TOrdinalTarget* Element = nullptr; // a target that takes ordinals directly
    bool IsBool = false;
    void Exec(TScriptContext& c) override {
        // The value is evaluated before the target's location is taken, so any side effects of the
        // value happen first.
        const int64_t v = BoolValue ? BoolValue->EvalBool(c) : Value.Get(c);
        // A target that takes ordinals directly is written without a location.
        if (Element) {
            Element->PutOrdinal(c, v);
            return;
        }
        const TScriptLoc t = Target->Loc(c);
        TScriptValue* cell = t.Cell();
        // Without a cell the storage is typed, and PutInt writes v at the store's width; a cell is
        // given the Boolean or the integer kind.
        if (!cell)
            ScriptStore::PutInt(t.Addr, t.Store, v);
        else if (IsBool)
            cell->SetBool(v != 0);
        else
            cell->SetInt(v);
    }
};

struct AssignFloatNode final : TScriptStmt {
    TScriptExprPtr Target, Value;
    bool Date = false; // a TDateTime target keeps its variant type
    void Exec(TScriptContext& c) override {
        const long double v = Value->EvalFloat(c);
        const TScriptLoc t = Target->Loc(c);
        // A cell becomes a float value of the right variant type; other storage is written through
        // the location's own float store.
        if (TScriptValue* cell = t.Cell())
            cell->SetFloat(v, Date ? TScriptFloatKind::Date : TScriptFloatKind::Plain);
        else
            t.PutFloat(v);
    }
};

struct AssignStrNode final : TScriptStmt {
    TScriptExprPtr Target, Value;
    void Exec(TScriptContext& c) override {
        // The string is evaluated first and then moved into the target cell, so it is not copied
        // again.
        QString v = Value->EvalStr(c);
        Target->Cell(c)->SetStr(std::move(v));
    }
};

struct AssignNode final : TScriptStmt {
    TScriptExprPtr Target, Value;
    bool Clone = false; // records and static arrays are copied, unless the value is a fresh one
    void Exec(TScriptContext& c) override {
        // Deref turns a reference into the value it refers to, so the referent is stored and not
        // the reference.
        TScriptValue v = Value->Eval(c).Deref();
        if (Clone)
            v = ScriptConv::CopyValue(std::move(v));
        const TScriptLoc t = Target->Loc(c);
        if (TScriptValue* cell = t.Cell())
            *cell = std::move(v);
        else
            t.Put(v);
    }
};

// The same for a plain variable of a simple type, whose cell always holds that type's kind.
template <bool Global, Cat C> struct AssignSlotNode final : TScriptStmt {
    int Slot = 0;
    TScriptExprPtr Value;
    TIntOperand IntValue;
    int Narrowing = 0; // a float value rounded here to Double (1) or Single (2)
    void Exec(TScriptContext& c) override {
        // Writes the payload of the slot directly and leaves Kind untouched, which relies on the
        // slot's kind matching the variable's type.
        TScriptValue& t = (Global ? c.Globals : c.Frame)[Slot];
        if constexpr (C == Cat::Int) {
            t.I = IntValue.Get(c);
        } else if constexpr (C == Cat::Float) {
            long double v = Value->EvalFloat(c);
            // Rounding through double or float gives the stored value the precision of Double or
            // Single: 0.1 kept as a Single reads back as about 0.100000001490116.
            if (Narrowing == 1)
                v = static_cast<double>(v);
            else if (Narrowing == 2)
                v = static_cast<float>(v);
            t.FX.V = v;
        } else {
            t.I = Value->EvalBool(c) ? 1 : 0;
        }
    }
};

// Builds the slot node for Global and C. An integer value becomes a TIntOperand; a float value
// first hands over to the node whatever narrowing TakeFloatNarrowing finds on it.
template <bool Global, Cat C> TScriptStmtPtr AssignSlot(int slot, TScriptExprPtr value) {
    auto n = std::make_unique<AssignSlotNode<Global, C>>();
    n->Slot = slot;
    if constexpr (C == Cat::Int) {
        n->IntValue = TIntOperand::Of(std::move(value));
    } else {
        if constexpr (C == Cat::Float)
            n->Narrowing = TakeFloatNarrowing(value);
        n->Value = std::move(value);
    }
    return n;
}

// v := v + x on an integer variable, in place.
struct AccumulateNode : TScriptStmt {
    TScriptExprPtr Target, Value;
    K Kind{};
    void Exec(TScriptContext& c) override {
        // The value is evaluated before the target's location is taken, so the target is read
        // after any side effects of the value.
        const int64_t d = Value->EvalInt(c);
        const TScriptLoc t = Target->Loc(c);
        // The sum wraps in uint64, and WrapToType narrows it to the target's kind.
        const uint64_t r = static_cast<uint64_t>(t.LoadInt()) + static_cast<uint64_t>(d);
        t.PutInt(ScriptConv::WrapToType(static_cast<int64_t>(r), Kind));
    }
};

template <bool Global> struct AccumulateSlotNode : TScriptStmt {
    int Slot = 0;
    bool Wrap32 = true;
    TIntOperand Value;
    void Exec(TScriptContext& c) override {
        const int64_t d = Value.Get(c);
        TScriptValue& t = (Global ? c.Globals : c.Frame)[Slot];
        const uint64_t r = static_cast<uint64_t>(t.I) + static_cast<uint64_t>(d);
        // Integer slots wrap at 32 bits, so 2147483647 + 1 stores -2147483648; Int64 slots wrap at
        // 64 bits.
        t.I = Wrap32 ? static_cast<int32_t>(static_cast<uint32_t>(r)) : static_cast<int64_t>(r);
    }
};

template <bool Global> TScriptStmtPtr AccumulateSlot(int slot, bool wrap32, TScriptExprPtr value) {
    auto n = std::make_unique<AccumulateSlotNode<Global>>();
    n->Slot = slot;
    n->Wrap32 = wrap32;
    n->Value = TIntOperand::Of(std::move(value));
    return n;
}

// s := s + x appends in place, so building a string in a loop stays linear.
struct AppendNode : TScriptStmt {
    TScriptExprPtr Target, Value;
    void Exec(TScriptContext& c) override {
        const QString v = Value->EvalStr(c);
        TScriptValue* t = Target->Cell(c);
        // A cell that holds no string is first made an empty string.
        if (t->Kind != VK::Str)
            t->SetStr(QString());
        // The combined length is checked before appending, so an overlong result raises and leaves
        // the target unchanged.
        ScriptConv::CheckStringLength(t->S.size() + v.size());
        t->S.append(v);
    }
};

struct StrCharAssignNode : TScriptStmt {
    TScriptExprPtr Str, Idx, Value;
    void Exec(TScriptContext& c) override {
        const int64_t ch = Value->EvalInt(c);
        const int64_t i = Idx->EvalInt(c);
        TScriptValue* t = Str->Cell(c);
        // Indexes are 1-based: for "abc", i must lie in 1..3. A target that holds no string raises
        // too.
        if (t->Kind != VK::Str || i < 1 || i > t->S.size())
            throw EScriptError(QStringLiteral("Out Of String Range"), QStringLiteral("ERangeError"));
        // Only the low 16 bits of ch are kept.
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
    // The branches run with the if statement as the running one, unless they are blocks.
    bool Emit(TCodeGen& g) override {
        // Where() is saved so that the else branch, emitted after the then branch has moved it,
        // again reports the if statement.
        const TScriptStmt* self = g.Where();
        const TLabel otherwise = g.NewLabel(), end = g.NewLabel();
        // A false condition jumps to the else part, or past the then part when there is none.
        g.Branch(*Cond, false, Else ? otherwise : end);
        g.Stmt(Then.get());
        if (Else) {
            g.EmitJump(TOp::Jmp, end);
            g.Bind(otherwise);
            g.SetWhere(self);
            g.Stmt(Else.get());
        }
        g.Bind(end);
        return true;
    }
};

// if and while on an integer comparison, tested without evaluating a node; one class per operator.
struct IfCmpBase : TScriptStmt {
    TIntCompare Cond;
    TScriptStmtPtr Then, Else;
};
template <Op O, TIntForm A, TIntForm B> struct IfCmpNode final : IfCmpBase {
    void Exec(TScriptContext& c) override {
        // Holds is instantiated for the operator and for both operand forms, so the test needs no
        // dispatch at run time.
        if (Cond.Holds<O, A, B>(c)) {
            if (Then)
                Then->Exec(c);
        } else if (Else) {
            Else->Exec(c);
        }
    }
};

// if on a test of a variable against a set of constants.
struct IfMaskNode final : TScriptStmt {
    TMaskTest Cond;
    TScriptStmtPtr Then, Else;
    void Exec(TScriptContext& c) override {
        // TMaskTest checks the variable against the constant set without building a set value.
        if (Cond.Holds(c)) {
            if (Then)
                Then->Exec(c);
        } else if (Else) {
            Else->Exec(c);
        }
    }
};

// Returns true when the loop must end.
inline bool LoopFlow(TScriptContext& c) {
    // Continue is cleared and the loop goes on; Break is cleared and ends the loop; Exit and Goto
    // end it and stay set for the caller.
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
    TLoopBody Body;
    void Exec(TScriptContext& c) override {
        // The condition is tested before each round, so a step is counted only for rounds that
        // run.
        while (Cond->EvalBool(c)) {
            c.Step();
            Body.Exec(c);
            if (LoopFlow(c))
                return;
        }
    }
    // The test at the bottom: each round is one jump back, which counts the round's step.
    bool Emit(TCodeGen& g) override {
        const TScriptStmt* self = g.Where();
        const TLabel body = g.NewLabel(), test = g.NewLabel(), end = g.NewLabel();
        g.EmitJump(TOp::Jmp, test);
        g.Bind(body);
        // PushLoop gives break the end label and continue the test label.
        g.PushLoop(end, test);
        Body.Emit(g);
        g.PopLoop();
        g.SetWhere(self);
        g.Bind(test);
        g.Branch(*Cond, true, body, true);
        g.Bind(end);
        return true;
    }
};

struct WhileCmpBase : TScriptStmt {
    TIntCompare Cond;
    TLoopBody Body;
};
template <Op O, TIntForm A, TIntForm B> struct WhileCmpNode final : WhileCmpBase {
    void Exec(TScriptContext& c) override {
        while (Cond.Holds<O, A, B>(c)) {
            c.Step();
            Body.Exec(c);
            if (LoopFlow(c))
                return;
        }
    }
};

// A node of class N<op, form of the left operand, form of the right one> for the comparison k,
// where Base is what every such N derives from.
template <template <Op, TIntForm, TIntForm> class N, typename Base, Op O>
std::unique_ptr<Base> ForForms(const TIntCompare& k) {
    // Turns the forms of both operands into template arguments, so that each operator with each
    // pair of forms gets its own class.
    return WithForm(FormOf(k.L), [&]<TIntForm A>() {
        return WithForm(FormOf(k.R), [&]<TIntForm B>() -> std::unique_ptr<Base> {
            return std::make_unique<N<O, A, B>>();
        });
    });
}
template <template <Op, TIntForm, TIntForm> class N, typename Base>
std::unique_ptr<Base> ForOperator(const TIntCompare& k) {
    switch (k.O) {
    case Op::Eq:
        return ForForms<N, Base, Op::Eq>(k);
    case Op::Ne:
        return ForForms<N, Base, Op::Ne>(k);
    case Op::Lt:
        return ForForms<N, Base, Op::Lt>(k);
    case Op::Le:
        return ForForms<N, Base, Op::Le>(k);
    case Op::Gt:
        return ForForms<N, Base, Op::Gt>(k);
    default:
        return ForForms<N, Base, Op::Ge>(k);
    }
}

struct RepeatNode : TScriptStmt {
    TLoopBody Body;
    TScriptExprPtr Cond;
    void Exec(TScriptContext& c) override {
        // The body runs at least once, and the loop ends as soon as the condition is true.
        do {
            c.Step();
            Body.Exec(c);
            if (LoopFlow(c))
                return;
        } while (!Cond->EvalBool(c));
    }
    bool Emit(TCodeGen& g) override {
        const TScriptStmt* self = g.Where();
        const TLabel body = g.NewLabel(), test = g.NewLabel(), end = g.NewLabel();
        // The first round's step is counted here, before the body label that later rounds jump
        // back to.
        g.Emit(TOp::Step);
        g.Bind(body);
        g.PushLoop(end, test);
        Body.Emit(g);
        g.PopLoop();
        g.SetWhere(self);
        g.Bind(test);
        g.Branch(*Cond, false, body, true);
        g.Bind(end);
        return true;
    }
};

struct ForNode : TScriptStmt {
    TScriptExprPtr Var, From, To;
    TLoopBody Body;
    bool Down = false;
    bool IsBool = false;
    void Exec(TScriptContext& c) override {
        const int64_t a = From->EvalInt(c);
        const int64_t b = To->EvalInt(c);
        // An empty range runs no rounds and leaves the variable unassigned: for 5 to 1 the body
        // never runs.
        if (Down ? a < b : a > b)
            return;
        // the loop variable is a variable: its storage stays where it is during the loop
        const TScriptLoc loc = Var->Loc(c);
        if (TScriptValue* cell = loc.Cell()) {
            if (IsBool)
                cell->SetBool(a != 0);
            else
                cell->SetInt(a);
            auto store = [cell](int64_t i) { cell->I = i; };
            Down ? Run<true>(c, a, b, store) : Run<false>(c, a, b, store);
        } else {
            auto store = [loc](int64_t i) { loc.PutInt(i); };
            Down ? Run<true>(c, a, b, store) : Run<false>(c, a, b, store);
        }
    }
    // The bounds are taken once, into a counter and a limit of the loop's own; each round steps,
    // stores the counter into the variable and runs the body.
    bool Emit(TCodeGen& g) override {
        const TScriptStmt* self = g.Where();
        // Mark and Release free the counter and limit registers once the loop's code is done.
        const size_t mark = g.Mark();
        const TReg i = g.Temp(ScriptVm::TCat::Int), limit = g.Temp(ScriptVm::TCat::Int);
        g.Into(*From, i);
        g.Into(*To, limit);
        const TLabel top = g.NewLabel(), next = g.NewLabel(), end = g.NewLabel();
        g.EmitJump(Down ? TOp::ForPrepDown : TOp::ForPrep, end, i.Off, limit.Off);
        g.Bind(top);
        g.Emit(TOp::Step);
        // Each round stores the counter into the variable, so a body that assigns the variable
        // does not change the number of rounds.
        g.Store(*Var, {i.Off, IsBool ? ScriptVm::TCat::Bool : ScriptVm::TCat::Int}, false);
        g.PushLoop(end, next);
        Body.Emit(g);
        g.PopLoop();
        g.SetWhere(self);
        g.Bind(next);
        g.EmitJump(Down ? TOp::ForLoopDown : TOp::ForLoop, top, i.Off, limit.Off);
        g.Bind(end);
        g.Release(mark);
        return true;
    }
    template <bool Backwards, typename Store> void Run(TScriptContext& c, int64_t a, int64_t b, Store store) {
        // The end test follows the body and compares i with b before stepping, so a loop up to
        // INT64_MAX ends without overflowing i. For 1 to 3, the rounds run with i = 1, 2, 3.
        for (int64_t i = a;; Backwards ? --i : ++i) {
            c.Step();
            store(i);
            Body.Exec(c);
            // LoopFlow is called only when the flow has changed, which keeps an ordinary round to
            // a single test.
            if (c.Flow != TScriptFlow::None && LoopFlow(c))
                return;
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
            // A string branch matches only when the selector equals a label's low value exactly.
            for (auto& b : Branches)
                for (auto& [lo, hi] : b.Ranges)
                    if (lo.S == s)
                        return Run(c, b.Body.get());
        } else {
            const int64_t v = Selector->EvalInt(c);
            // The first matching range in source order wins: if 1..5 and 3 are both listed, 3 goes
            // to the branch of 1..5.
            for (auto& b : Branches)
                for (auto& [lo, hi] : b.Ranges)
                    if (v >= lo.I && v <= hi.I)
                        return Run(c, b.Body.get());
        }
        // When no branch matches, the otherwise part runs if there is one.
        if (Otherwise)
            Otherwise->Exec(c);
    }
    static void Run(TScriptContext& c, TScriptStmt* s) {
        if (s)
            s->Exec(c);
    }
    // One jump through a table of the labels; the branches run with the case as the running one.
    bool Emit(TCodeGen& g) override {
        const TScriptStmt* self = g.Where();
        const size_t mark = g.Mark();
        // The selector is evaluated into a register that is released right after the case
        // instruction, since the branches do not use it.
        const TReg sel = g.Value(*Selector);
        auto table = std::make_unique<ScriptVm::TCaseTable>();
        const size_t at = g.Pc();
        // The instruction keeps a raw pointer to the table, and AddCaseTable then takes ownership
        // of the table together with the instruction's position.
        g.Emit(IsString ? TOp::CaseS : TOp::CaseI, sel.Off).P = table.get();
        g.Release(mark);
        // the targets are labels until the code is done
        std::vector<TLabel> labels;
        for (const TCaseBranch& b : Branches) {
            labels.push_back(g.NewLabel());
            for (const auto& [lo, hi] : b.Ranges) {
                if (IsString)
                    table->Texts.push_back({lo.S, labels.back().Id});
                else
                    table->Ranges.push_back({lo.I, hi.I, labels.back().Id});
            }
        }
        const TLabel otherwise = g.NewLabel(), end = g.NewLabel();
        table->Else = otherwise.Id;
        g.AddCaseTable(std::move(table), at);
        for (size_t k = 0; k < Branches.size(); ++k) {
            g.Bind(labels[k]);
            g.SetWhere(self);
            g.Stmt(Branches[k].Body.get());
            // Each branch ends with a jump to end, so that it does not fall into the next branch.
            g.EmitJump(TOp::Jmp, end);
        }
        // The otherwise label is bound even without an otherwise part, so unmatched values fall
        // through to end.
        g.Bind(otherwise);
        g.SetWhere(self);
        g.Stmt(Otherwise.get());
        g.Bind(end);
        return true;
    }
};

struct FlowNode : TScriptStmt {
    TScriptFlow F{};
    // Sets Flow for the enclosing loop or routine to act on.
    void Exec(TScriptContext& c) override { c.Flow = F; }
    bool Emit(TCodeGen& g) override {
        g.Flow(F);
        return true;
    }
};

struct ExitWithNode : TScriptStmt {
    TScriptStmtPtr Store;
    void Exec(TScriptContext& c) override {
        // The result is stored before Flow becomes Exit, so the routine returns the new value.
        Store->Exec(c);
        c.Flow = TScriptFlow::Exit;
    }
    bool Emit(TCodeGen& g) override {
        g.Stmt(Store.get());
        g.Flow(TScriptFlow::Exit);
        return true;
    }
};

// The running statement's place is recorded only while none is set, so the innermost statement
// that was running when the error first arrived is the one reported.
void NoteErrorWhere(TScriptContext& c) {
    if (!c.ErrorWhereSet && c.Current) {
        c.ErrorWhere = c.Current->Where;
        c.ErrorWhereSet = true;
    }
}

} // namespace

// Maps a caught exception to a script exception object. A script raise that carries an object
// keeps that box; every other kind becomes a new object whose class and message come from the
// matching catch clause, with a fixed class for an abort, a lack of memory and a host or standard
// exception.
std::shared_ptr<TScriptObjectBox> ExceptionBox(TScriptContext& c, std::exception_ptr ep) {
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
    } catch (const std::bad_alloc&) {
        return c.Engine->ExceptionObject(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    } catch (const Exception& e) {
        return c.Engine->ExceptionObject(QStringLiteral("Exception"), e.Message());
    } catch (const std::exception& e) {
        return c.Engine->ExceptionObject(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
    }
}

namespace {

struct TryExceptNode : TScriptStmt {
    TScriptStmtPtr Body;
    std::vector<TExceptHandler> Handlers;
    TScriptStmtPtr Otherwise;
    bool HasOn = false;
    void Exec(TScriptContext& c) override {
        // The frame is saved so that it can be restored after the exception has unwound any calls
        // that changed c.Frame.
        TScriptValue* frame = c.Frame;
        try {
            Body->Exec(c);
            return;
        } catch (const EScriptStopped&) {
            throw; // the host's stop is not the script's to handle
        } catch (const std::exception&) {
            NoteErrorWhere(c);
            c.Frame = frame;
            // Flow is reset so that the handler runs in the normal flow.
            c.Flow = TScriptFlow::None;
            const std::exception_ptr ep = std::current_exception();
            const auto box = ExceptionBox(c, ep);
            // The exception becomes the current one for "raise;" and for the handler. Pop removes
            // it on every way out and passes true only when no new exception is leaving.
            c.Engine->PushException(ep, box);
            struct Pop {
                TScriptContext& C;
                ~Pop() { C.Engine->PopException(std::uncaught_exceptions() == 0); }
            } pop{c};
            // Without on clauses, the except part handles every exception.
            if (!HasOn) {
                c.ErrorWhereSet = false;
                if (Otherwise)
                    Otherwise->Exec(c);
                return;
            }
            for (auto& h : Handlers) {
                // A handler without a class matches any exception; one with a class matches only
                // when the box's class inherits from it.
                if (h.Class && !(box->Class && box->Class->InheritsFrom(h.Class)))
                    continue;
                // ErrorWhereSet is cleared because this error is handled, so the next error
                // records its own place.
                c.ErrorWhereSet = false;
                // The on clause's variable is given the exception object before the body runs.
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
            // No handler matched and there is no else part, so the exception propagates; Pop runs
            // during the rethrow with uncaught_exceptions() above zero and passes false.
            throw;
        }
    }
    // The body is a region whose exceptions the VM hands to the handlers' code (see ScriptVm::Run);
    // each handler's code drops the exception when it ends.
    bool Emit(TCodeGen& g) override {
        const TScriptStmt* self = g.Where();
        auto info = std::make_unique<ScriptVm::TExceptInfo>();
        info->HasOn = HasOn;
        // begin and bodyEnd bound the protected code; the handlers are emitted after the jump that
        // skips them.
        const auto begin = static_cast<uint32_t>(g.Pc());
        g.Stmt(Body.get());
        const auto bodyEnd = static_cast<uint32_t>(g.Pc());
        const TLabel end = g.NewLabel();
        g.EmitJump(TOp::Jmp, end);
        // Each handler is a region of its own and ends with PopExc and a jump to end.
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
            // The offset of the variable's register, or -1 when the handler has no variable.
            const int32_t off = h.VarSlot >= 0 ? TCodeGen::Slot(h.VarSlot, ScriptVm::TCat::Value).Off : -1;
            info->Handlers.push_back({h.Class, off, handler(h.Body.get())});
        }
        if (Otherwise)
            info->Otherwise = handler(Otherwise.get());
        // The Except region covers only the body and not the handlers, so an exception raised in a
        // handler is not caught by this same try.
        g.AddRegion({ScriptVm::TRegion::TKind::Except, begin, bodyEnd, 0, 0, info.get()});
        // The code owns the info, and the region keeps a raw pointer to it.
        g.Code().Excepts.push_back(std::move(info));
        g.Bind(end);
        return true;
    }
};

struct TryFinallyNode : TScriptStmt {
    TScriptStmtPtr Body, Fin;
    void Exec(TScriptContext& c) override {
        TScriptValue* frame = c.Frame;
        try {
            Body->Exec(c);
        } catch (const std::exception&) {
            // On an exception, the finally part runs in the normal flow and the exception is then
            // rethrown.
            NoteErrorWhere(c);
            c.Frame = frame;
            const TScriptFlow flow = c.Flow;
            c.Flow = TScriptFlow::None;
            const bool whereSet = c.ErrorWhereSet;
            const TScriptPos where = c.ErrorWhere;
            Fin->Exec(c);
            // The saved flow and error place are put back, so statements of the finally part do
            // not change what the rethrown error reports.
            c.Flow = flow;
            c.ErrorWhereSet = whereSet;
            c.ErrorWhere = where;
            throw;
        }
        // After a normal end, the body's break, continue or exit is held back while the finally
        // part runs.
        const TScriptFlow flow = c.Flow;
        c.Flow = TScriptFlow::None;
        Fin->Exec(c);
        // The held flow comes back unless the finally part set one of its own: a body that exits
        // keeps Exit unless the finally part breaks.
        if (c.Flow == TScriptFlow::None)
            c.Flow = flow;
    }
    // The finally part keeps in two registers how it was entered: the body ended, a jump out of
    // the body (and where to), or an exception (kept by the VM); its end goes on accordingly.
    bool Emit(TCodeGen& g) override {
        using TTry = TCodeGen::TTry;
        const size_t mark = g.Mark();
        const TReg state = g.Temp(ScriptVm::TCat::Int), target = g.Temp(ScriptVm::TCat::Int);
        const TLabel fin = g.NewLabel();
        const auto begin = static_cast<uint32_t>(g.Pc());
        // Jumps out of the body are routed through the finally part; this entry gives them the fin
        // label and the state and target registers.
        g.PushTry({TTry::TKind::FinallyBody, fin, state, target});
        g.Stmt(Body.get());
        const size_t body = g.PopTry();
        const auto bodyEnd = static_cast<uint32_t>(g.Pc());
        // Falling out of the end of the body sets the state to normal and enters the finally code
        // at fin.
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
        // EndFin reads state and target to decide where execution goes after the finally code.
        g.Emit(TOp::EndFin, state.Off, target.Off);
        // The code for the body's recorded ways out follows EndFin, using the entry that PopTry
        // returned.
        g.EmitWaysOut(body);
        g.Release(mark);
        return true;
    }
};

struct RaiseNode : TScriptStmt {
    TScriptExprPtr Obj;
    // "raise;": the exception being handled, with the message its handler may have edited.
    [[noreturn]] static void Reraise(TScriptContext& c) {
        const std::exception_ptr ep = c.Engine->CurrentException();
        // "raise;" with no exception being handled is itself an error.
        if (!ep)
            throw EScriptError(QStringLiteral("No exception to re-raise"));
        const auto box = c.Engine->CurrentExceptionBox();
        // Only a live script exception object keeps its Message, so an edited message is raised
        // again through a new EScriptRaise.
        auto* ex = box && box->Alive ? dynamic_cast<TScriptExceptionObject*>(box->Instance) : nullptr;
        if (ex) {
            try {
                // The exception is rethrown only to see whether it is an EAbort, which is passed
                // on unchanged; any other kind falls through.
                std::rethrow_exception(ep);
            } catch (const EAbort&) {
                throw; // the silent abort stays one
            } catch (...) {
            }
            throw EScriptRaise(ex->Message, box->Class ? box->Class->Name() : ex->ClassName, box);
        }
        // Without a live exception object, the exception is rethrown as it was.
        std::rethrow_exception(ep);
    }
    void Exec(TScriptContext& c) override {
        if (!Obj)
            Reraise(c);
        const TScriptValue d = Obj->Eval(c).Deref();
        TObject* o = d.Obj();
        // Raising nil raises an access violation instead.
        if (!o)
            throw EScriptError(QStringLiteral("Access violation"), QStringLiteral("EAccessViolation"));
        const std::shared_ptr<TScriptObjectBox> box = d.O;
        if (auto* ex = dynamic_cast<TScriptExceptionObject*>(o))
            throw EScriptRaise(ex->Message, box->Class ? box->Class->Name() : ex->ClassName, box);
        // An object that is not an exception object is raised with no message, named by its script
        // class or as TObject.
        throw EScriptRaise(QString(), box->Class ? box->Class->Name() : QStringLiteral("TObject"), box);
    }
};

struct NativeStmtNode : TScriptStmt {
    std::function<void(TScriptContext&)> Fn;
    // Keep owns expression nodes next to Fn; they are freed together with the node.
    std::vector<TScriptExprPtr> Keep;
    void Exec(TScriptContext& c) override { Fn(c); }
};

} // namespace

// Returns the statement of a one-statement block made by Block, and null for anything else.
TScriptStmt* SingleStatement(TScriptStmt* block) {
    auto* single = dynamic_cast<SingleNode*>(block);
    return single ? single->S.get() : nullptr;
}

TScriptStmtPtr Block(std::vector<TScriptStmtPtr> list) {
    // one statement needs no list: only where it is for errors
    if (list.size() == 1 && !dynamic_cast<const LabelNode*>(list.front().get())) {
        auto n = std::make_unique<SingleNode>();
        n->S = std::move(list.front());
        return n;
    }
    // A lone label stays inside a BlockNode, so that gotos can find it there.
    auto n = std::make_unique<BlockNode>();
    n->List = std::move(list);
    return n;
}

TScriptStmtPtr Assign(TScriptExprPtr target, TScriptExprPtr value) {
    Cat cat = CatOf(target->Type);
    // Char targets are assigned as integers.
    if (cat == Cat::Char)
        cat = Cat::Int;
    // a plain variable of a simple type is written without going through its node
    int slot = 0;
    bool global = false;
    // DateTime variables take the general float path, which keeps the Date variant kind, whereas
    // the slot path writes only the payload.
    if (PlainVariable(*target, slot, global) && target->Type->Kind != K::DateTime) {
        switch (cat) {
        case Cat::Int:
            return global ? AssignSlot<true, Cat::Int>(slot, std::move(value))
                          : AssignSlot<false, Cat::Int>(slot, std::move(value));
        case Cat::Float:
            return global ? AssignSlot<true, Cat::Float>(slot, std::move(value))
                          : AssignSlot<false, Cat::Float>(slot, std::move(value));
        case Cat::Bool:
            return global ? AssignSlot<true, Cat::Bool>(slot, std::move(value))
                          : AssignSlot<false, Cat::Bool>(slot, std::move(value));
        default:
            break;
        }
    }
    switch (cat) {
    case Cat::Int:
    case Cat::Bool: {
        // When StoreElement returns a node for this target and value, that node takes the whole
        // assignment.
        if (TScriptStmtPtr element = StoreElement(target, value))
            return element;
        auto n = std::make_unique<AssignOrdinalNode>();
        n->IsBool = cat == Cat::Bool;
        n->Element = dynamic_cast<TOrdinalTarget*>(target.get());
        n->Target = std::move(target);
        int vslot = 0;
        bool vglobal = false;
        // Integer values, and Booleans that are constants or plain variables, go through
        // TIntOperand; any other Boolean expression is read with EvalBool.
        if (cat == Cat::Int || value->IsConst() || PlainVariable(*value, vslot, vglobal))
            n->Value = TIntOperand::Of(std::move(value));
        else
            n->BoolValue = std::move(value);
        return n;
    }
    case Cat::Float: {
        auto n = std::make_unique<AssignFloatNode>();
        n->Date = target->Type && target->Type->Kind == K::DateTime;
        n->Target = std::move(target);
        n->Value = std::move(value);
        return n;
    }
    case Cat::Str: {
        auto n = std::make_unique<AssignStrNode>();
        n->Target = std::move(target);
        n->Value = std::move(value);
        return n;
    }
    default: {
        auto n = std::make_unique<AssignNode>();
        // No copy is needed when the value is temporary.
        n->Clone = target->Type && target->Type->IsValueAggregate() && !value->IsTemporary();
        n->Target = std::move(target);
        n->Value = std::move(value);
        return n;
    }
    }
}

TScriptStmtPtr Append(TScriptExprPtr target, TScriptExprPtr value) {
    auto n = std::make_unique<AppendNode>();
    n->Target = std::move(target);
    n->Value = std::move(value);
    return n;
}

TScriptStmtPtr Accumulate(TScriptExprPtr target, TScriptExprPtr value) {
    // a plain Integer or Int64 variable is updated without going through its node
    int slot = 0;
    bool global = false;
    const K kind = target->Type->Kind;
    // Integer slots wrap at 32 bits and Int64 slots at 64; every other kind goes to
    // AccumulateNode, which wraps through WrapToType.
    if ((kind == K::Integer || kind == K::Int64) && PlainVariable(*target, slot, global))
        return global ? AccumulateSlot<true>(slot, kind == K::Integer, std::move(value))
                      : AccumulateSlot<false>(slot, kind == K::Integer, std::move(value));
    auto n = std::make_unique<AccumulateNode>();
    n->Kind = kind;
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
    // When IncStatement or CallStatement returns a node for the expression, that node is used;
    // otherwise the expression is evaluated and its value dropped.
    if (TScriptStmtPtr inc = IncStatement(e))
        return inc;
    if (TScriptStmtPtr call = CallStatement(e))
        return call;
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
    n->Body.Set(std::move(body));
    return n;
}

TScriptStmtPtr Repeat(TScriptStmtPtr body, TScriptExprPtr cond) {
    auto n = std::make_unique<RepeatNode>();
    n->Body.Set(std::move(body));
    n->Cond = std::move(cond);
    return n;
}

TScriptStmtPtr For(TScriptExprPtr var, TScriptExprPtr from, TScriptExprPtr to, bool down,
                   TScriptStmtPtr body) {
    auto n = std::make_unique<ForNode>();
    // A Boolean loop variable is stored as a Boolean on each round.
    n->IsBool = var->Type->Kind == K::Boolean;
    n->Var = std::move(var);
    n->From = std::move(from);
    n->To = std::move(to);
    n->Down = down;
    n->Body.Set(std::move(body));
    return n;
}

TScriptStmtPtr Case(TScriptExprPtr selector, std::vector<TCaseBranch> branches, TScriptStmtPtr otherwise) {
    auto n = std::make_unique<CaseNode>();
    // Only a String selector is compared as a string; all other selectors are compared as
    // integers.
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
    // Exit with a value is built as an assignment to the result, followed by the exit.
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
