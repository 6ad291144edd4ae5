#pragma once

#include "script/engine/vm/script_vm_code.h"

#include <functional>
#include <map>
#include <optional>

// Turns the body of a routine (or the main block), as the compiler built it, into code for the VM.
// Each node emits its own instructions (TScriptExpr::EmitInto, TScriptStmt::Emit); a node that has
// none is run as a node from its instruction.
namespace ScriptVm {

class TCodeGen {
public:
    // routine: null for the main block, whose frame is the program's globals.
    TCodeGen(TScriptProgram& program, TScriptRoutine* routine);
    // The body's code, ending in a return; the routine's frame grows by the registers it uses.
    std::unique_ptr<TCode> Generate(TScriptStmt* body);

    // ---- registers ----
    static TCat CatOf(const TScriptType* t);
    // Whether a register of the category holds values of type t (a Double also in a Dbl one).
    static bool Holds(TCat cat, const TScriptType* t) {
        return cat == CatOf(t) || (cat == TCat::Dbl && t && t->Kind == TScriptTypeKind::Double);
    }
    // A register of the category for intermediate values, free again after Release of a mark
    // taken before it.
    TReg Temp(TCat cat);
    // A register of values for intermediate Currencies only: its cell is a Currency's from the frame's
    // start, so that it holds nothing to release and a frame of such cells stays plain.
    TReg CurrencyTemp();
    // The one Integer register of the code that the cell of an enclosing routine's frame is found into
    // (by its level and slot), so that the code finding it again finds the same register.
    TReg OuterCellRegister(int level, int slot);
    size_t Mark() const { return FTemps.size(); }
    void Release(size_t mark);
    // The temporary r, taken last, which no instruction names any longer (its one write moved into a
    // variable's register): a register made for it turns into an integer one, so that frames neither
    // start nor release it as a value.
    void Retire(TReg r);
    // The register of a variable of the running frame.
    static TReg Slot(int slot, TCat cat) { return {slot * static_cast<int32_t>(sizeof(TScriptValue)), cat}; }
    bool IsMain() const { return FRoutine == nullptr; }
    // Whether r is a temporary in use (no variable's register).
    bool IsTemp(TReg r) const;
    // Whether r always holds a Currency: a Currency variable's register, or a temporary of Currencies.
    bool HoldsCurrency(TReg r) const;

    // ---- instructions ----
    TIns& Emit(TOp op, int32_t a = 0, int32_t b = 0);
    TIns& EmitNode(TOp op, int32_t a, void* node);
    size_t Pc() const { return FCode->Ins.size(); }
    // The last instruction emitted when it is op writing register a and nothing jumps past it, for
    // the instruction that uses its result to fuse with it; null otherwise.
    TIns* Fusable(TOp op, int32_t a);
    // The float constant just loaded into r for e (a temporary), taken back for the instruction
    // that uses it to hold it itself; null when e is no constant.
    const TScriptValue* TakeFloatConstant(TScriptExpr& e, TReg r);
    // The same for an integer constant of 32 bits just set into the temporary r.
    bool TakeIntConstant(TReg r, int64_t& k);
    TLabel NewLabel();
    void Bind(TLabel l);
    // A jump instruction (its C) to the label, resolved when the code is done.
    TIns& EmitJump(TOp op, TLabel target, int32_t a = 0, int32_t b = 0);
    // The table of the case instruction at casePc, its targets given as label ids.
    void AddCaseTable(std::unique_ptr<TCaseTable> table, size_t casePc);
    TCode& Code() { return *FCode; }

    // Fails the compile where code nests too deeply for the native stack to descend it.
    static void CheckNesting(const TScriptPos& where);
    // The statements of a list, each shown as running while it runs.
    void List(const std::vector<TScriptStmtPtr>& list);

    // ---- parts ----
    // The statement the tree would show as running for what is emitted next.
    void SetWhere(const TScriptStmt* s) { FWhere = s; }
    const TScriptStmt* Where() const { return FWhere; }
    void Stmt(TScriptStmt* s);
    // The value of e written into dst by the last instruction emitted for it.
    void Into(TScriptExpr& e, TReg dst);
    // The value of e in a register: a variable's own, or a temporary one.
    TReg Value(TScriptExpr& e);
    // The same, held in a temporary register when what is evaluated after it (later, unless it
    // changes nothing) could change the variable it is read from.
    TReg Held(TScriptExpr& e, const TScriptExpr* later);
    // The value of e (a number) as a double into dst, a Dbl register: by e's own code where it
    // computes in double precision, else rounded from its value.
    void IntoDouble(TScriptExpr& e, TReg dst);
    TReg DoubleValue(TScriptExpr& e);
    // target := the double in src.
    void StoreDouble(TScriptExpr& target, TReg src);
    // dst := src, of src's category.
    void Move(TReg dst, TReg src);
    // A constant the code keeps, at an address that stays.
    const TScriptValue* Constant(TScriptValue v);
    const TMaskInfo* Mask(TMaskInfo m);
    // Jumps to target when e (a Boolean) is `when`, falls through otherwise; step: the jump counts
    // a step of the run (a loop going round).
    void Branch(TScriptExpr& e, bool when, TLabel target, bool step = false);
    // target := the value in src, as an assignment stores it (copy: records and static arrays are
    // copied).
    void Store(TScriptExpr& target, TReg src, bool copy);

    // ---- flow ----
    struct TLoop {
        TLabel Break, Continue;
        size_t Tries; // the try parts the loop stands in
    };
    void PushLoop(TLabel brk, TLabel cont) { FLoops.push_back({brk, cont, FTries.size()}); }
    void PopLoop() { FLoops.pop_back(); }
    void Flow(TScriptFlow flow);
    // The label of a goto target, by its id.
    TLabel GotoLabel(int id);

    // ---- try statements ----
    // A part of a try statement that jumps out of it must pass through: the body of a try with a
    // finally part (its finally part runs first), the code of an except handler (the exception is
    // dropped) and the code of a finally part (an exception it runs for is raised instead).
    struct TTry {
        enum class TKind : uint8_t { FinallyBody, Handler, FinallyCode } Kind;
        TLabel Finally;     // FinallyBody: where the finally part starts
        TReg State, Target; // FinallyBody, FinallyCode: the finally part's state and jump target
        size_t Id = 0;      // its list of the ways out (see Leave)
    };
    void PushTry(TTry t);
    // Ends a part: the id to emit its ways out with.
    size_t PopTry();
    // The code of the jumps out of a finally body that go on after its finally part, emitted where
    // only the regions around the statement cover it.
    void EmitWaysOut(size_t id);
    // A region for the exception dispatch, added when its part is done (inner ones first).
    void AddRegion(const TRegion& r) { FCode->Regions.push_back(r); }
    // Jumps to target out of the try parts entered after the first `tries` of them.
    void Leave(TLabel target, size_t tries);

private:
    void Fallback(TScriptExpr& e, TReg dst);
    int NewSlot(const TScriptType* t);
    TReg TakeTemp(TCat cat, size_t pool, const TScriptType* t);
    // the free temporaries of Currencies, after those of each category
    static constexpr size_t kCurrencyPool = 6;

    TScriptProgram& FProgram;
    TScriptRoutine* FRoutine;
    std::unique_ptr<TCode> FCode;
    const TScriptStmt* FWhere = nullptr;
    // the innermost statement being emitted, by number (TCode::Part)
    uint32_t FPart = 0, FParts = 0;
    std::vector<TReg> FTemps;                        // in use, in the order taken
    std::vector<int32_t> FFree[kCurrencyPool + 1];   // free temporaries per category, and of Currencies
    std::vector<int32_t> FCurrencyTemps;             // the registers made for Currencies
    std::vector<int32_t> FFresh;                     // temporaries in use since their register was made
    std::map<std::pair<int, int>, TReg> FOuterCells; // see OuterCellRegister
    std::vector<int32_t> FLabelPc;                   // per label: where it is bound, -1 until then
    int32_t FLastBound = -1;                         // where a label was bound last
    std::vector<std::pair<size_t, int32_t>> FFixups; // jump instructions and their labels
    std::vector<std::pair<TCaseTable*, size_t>> FCaseTables;
    std::vector<TLoop> FLoops;
    std::vector<TTry> FTries;
    // per try part: the code of the ways out of it that go on after its finally part
    std::vector<std::vector<std::function<void()>>> FStubs;
    std::vector<std::pair<int, TLabel>> FGotos;
    TLabel FExit;
};

} // namespace ScriptVm
