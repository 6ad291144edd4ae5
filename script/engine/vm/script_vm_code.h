#pragma once

#include "script/engine/script_frame.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace ScriptJit {
class TCodeTier;
}

// The code a routine body compiles to: register instructions over the cells of its frame, run by
// ScriptVm::Run. Operands A and B are byte offsets of registers unless an instruction says
// otherwise; jumps are relative to the jumping instruction.
namespace ScriptVm {

// Every instruction, by name: the enumeration and the run loop's table of handlers come from this
// one list, in its order.
// clang-format off
#define SCRIPT_VM_OPS(X) \
    /* control */ \
    X(Nop) X(Jmp) X(JmpStep) X(Jt) X(Jf) X(Step) X(Ret) X(CaseI) X(CaseS) X(ForPrep) X(ForLoop) X(ForPrepDown) \
    X(ForLoopDown) X(ForNext) X(ForNextDown) X(SetI) \
    /* exceptions: leaving a handler, raising, the end of a finally part, jumps out of one */ \
    X(PopExc) X(Raise) X(SetJump) X(EndFin) X(LeaveFin) \
    /* moves, constants, globals seen from a routine */ \
    X(MovI) X(MovF) X(MovS) X(MovV) X(LdF) X(LdS) X(LdV) X(GetGI) X(GetGF) X(GetGS) X(GetGV) X(SetGI) X(SetGF) \
    X(SetGS) X(SetGV) \
    /* through references (var parameters, with) */ \
    X(LdRefI) X(LdRefF) X(LdRefS) X(LdRefV) X(StRefI) X(StRefB) X(StRefF) X(StRefS) X(StRefV) X(MkRef) X(MkRefG) \
    X(MkRefOn) \
    /* integers: 32- and 64-bit arithmetic, with a register or a constant; others by their kind */ \
    X(AddI32) X(SubI32) X(MulI32) X(AddI32K) X(SubI32K) X(MulI32K) X(AddI64) X(SubI64) X(MulI64) X(AddI64K) \
    X(SubI64K) X(MulI64K) X(DivI) X(ModI) X(DivIK) X(ModIK) X(IntOp) X(WrapI) X(NegI) X(NotI) X(CmpI) X(CmpIK) \
    X(JEqI) X(JNeI) X(JLtI) X(JLeI) X(JGtI) X(JGeI) X(JEqIK) X(JNeIK) X(JLtIK) X(JLeIK) X(JGtIK) X(JGeIK) \
    X(JMask) \
    /* floats, Booleans, strings */ \
    X(AddF) X(SubF) X(MulF) X(DivF) X(AddFK) X(SubFK) X(MulFK) X(DivFK) X(NegF) X(I2F) X(NarrowD) X(NarrowS) \
    X(CmpF) X(JCmpF) X(NotB) X(AndB) X(OrB) X(XorB) X(Concat) X(Append) X(CmpS) X(JCmpS) X(LenS) X(CharAt) \
    X(ChrS) \
    /* arrays and records */ \
    X(LenA) X(LdElemU8) X(LdElemU16) X(LdElemI32) X(LdElemF64) X(LdElemI) X(LdElemF) X(LdElemS) X(LdElemV) \
    X(StElemU8) X(StElemI32) X(StElemF64) X(StElemI) X(StElemF) X(StElemS) X(StElemV) X(ElemAddr) X(RecAddr) \
    X(LdFldI32) X(LdFldF64) X(LdFldI) X(LdFldF) X(LdFldS) X(LdFldV) X(StFldI32) X(StFldF64) X(StFldI) X(StFldF) \
    X(StFldS) X(StFldV) X(LdElemFldI32) X(LdElemFldF64) X(StElemFldI32) X(StElemFldF64) X(LdRecFldI32) \
    X(LdRecFldF64) X(StRecFldI32) X(StRecFldF64) \
    /* the tree's nodes, for what has no instructions of its own */ \
    X(CallS) X(Exec) X(EvalI) X(EvalB) X(EvalF) X(EvalS) X(EvalV) X(StoreI) X(StoreB) X(StoreF) X(StoreS) \
    X(StoreV) \
    /* Double arithmetic: registers holding a double (TCat::Dbl); K: a constant's bits; F: C a float \
       register holding a double (a Double variable); W: the result widened into the float register A */ \
    X(AddD) X(SubD) X(MulD) X(DivD) X(AddDK) X(SubDK) X(MulDK) X(DivDK) X(AddDF) X(SubDF) X(MulDF) X(DivDF) \
    X(AddDFW) X(SubDFW) X(MulDFW) X(DivDFW) X(I2D) X(F2D) X(D2F) X(LdFldD) X(LdElem2D) \
    X(StFldD) X(LdElemD) X(StElemD) X(LdElemFldD) X(StElemFldD) X(LdRecFldD) X(StRecFldD) \
    /* stores of a constant (E) into an element */ \
    X(StElemU8K) X(StElemI32K) \
    /* records passed and returned without copies: ElemRef A := a reference to element C (counted from D) \
       of the dynamic array B, keeping the array (X: the elements' store), for an argument; CallSR a \
       CallS whose record result is written into the record the temporary A holds, when no one else \
       holds it; SwapV A, B := B, A (a call's result into a variable, its old record to the temporary) */ \
    X(ElemRef) X(CallSR) X(SwapV) \
    /* calls of routines whose frames hold only simple values and references (see Resolve): CallF \
       passes integers and Booleans, CallFR var arguments naming registers and records as bare \
       references (RecBytes) too, RetF returns from such a routine (B: its result's register; X: \
       kIntResult, kDropRefs, kDisplay) */ \
    X(CallF) X(CallFR) X(RetF) \
    /* a call of a host routine, its arguments in registers (see THostCall); a failure it returns is \
       raised without a native throw */ \
    X(CallH) \
    /* "raise;" in an except handler: the exception it handles goes on, without a native throw */ \
    X(Reraise) \
    /* whole record elements, copied: LdElemR R(A) := element C (from D) of the array B, into the \
       record R(A) holds when no one else holds one of its type; StElemR that element := R(A). E: the \
       record's size; X: kPlainFlag when its fields are simple values, kStaticFlag */ \
    X(LdElemR) X(StElemR) \
    /* a cell of the frame of an enclosing routine, for a routine nested in it: that of the display's \
       level X, at the byte offset C. GetUI A := its I (an Integer's value, or the address a reference \
       holds), SetUI its I := R(A).I, UpAddr A := its address */ \
    X(GetUI) X(SetUI) X(UpAddr) \
    /* CopyR: E bytes of a record of simple fields from the address R(B).I to the address R(A).I (an \
       element copied to another); RefAt A := a reference keeping nothing to the address R(B).I + E of \
       the store X (P: the type of an inline record), for a var argument naming a field */ \
    X(CopyR) X(RefAt) \
    /* Currency in value cells (I the value times 10000): AddC, SubC, MulC R(A) := R(B) op R(C), NegC \
       R(A) := -R(B), an overflow raised; I2C R(A) := the Currency of the integer R(B), C2F the float \
       R(A) := the Currency R(B), F2C the Currency R(A) := the float R(B); LdRefC R(A) := the Currency \
       a reference R(B) names, StRefC that Currency := R(A); LdElemC R(A) := the Currency element C \
       (from D) of the array B (E: kCurrencyCell), StElemC that element := R(A) */ \
    X(AddC) X(SubC) X(MulC) X(NegC) X(I2C) X(C2F) X(F2C) X(LdRefC) X(StRefC) X(LdElemC) X(StElemC)
// clang-format on

enum class TOp : uint16_t {
#define SCRIPT_VM_ENUM(name) name,
    SCRIPT_VM_OPS(SCRIPT_VM_ENUM)
#undef SCRIPT_VM_ENUM
        Count
};

// The stores and flags packed in X of element and field instructions.
// kRowFlag: B holds the address of the cell of the array (a row of an array of arrays, the array a
// var parameter refers to, one of an enclosing routine); kPlainFlag: the record elements hold simple
// values only (copied as bytes); kStaticFlag: the array is a value (static, or an open array), made
// its variable's own before it is written.
// kBareFlag (ElemRef): the reference keeps nothing, for a callee that frees nothing (the array is a
// value its variable holds).
constexpr uint16_t kStaticFlag = 0x100, kCopyFlag = 0x200, kRowFlag = 0x400, kPlainFlag = 0x800,
                   kBareFlag = 0x1000;
inline TScriptStore StoreOf(uint16_t x) {
    return static_cast<TScriptStore>(x & 0xFF);
}

// Whether values of a register category are stored as s in the way the element and field
// instructions read and write them (Currency and inline records are not).
inline bool Fits(TCat cat, TScriptStore s) {
    switch (s) {
    case TScriptStore::Value:
        return cat == TCat::Str || cat == TCat::Value;
    case TScriptStore::F64:
        return cat == TCat::Float || cat == TCat::Dbl;
    case TScriptStore::F32:
    case TScriptStore::Date:
    case TScriptStore::F80:
        return cat == TCat::Float;
    case TScriptStore::Cur:
    case TScriptStore::Rec:
        return false;
    default:
        return cat == TCat::Int || cat == TCat::Bool;
    }
}

// X of the Currency instructions writing A: the register always holds a Currency (a Currency
// variable's, or a temporary of Currencies), whose value alone is written.
constexpr uint16_t kCurrencyCell = 1;

// RetF's flags: the result is an integer or a Boolean, which the caller's register takes as it is;
// the frame's var parameters may hold references that keep something; the routine has nested
// routines, so its call put its frame into the display (the entry it replaced kept in its link).
constexpr uint16_t kIntResult = 1, kDropRefs = 2, kDisplay = 4;

// What JMask tests: a value among constants within 64 of Base, as bits.
struct TMaskInfo {
    int64_t Base;
    uint64_t Mask;
};

// Jumps whose target is in B (their C and D hold a constant) rather than in C.
constexpr bool TargetInB(TOp op) {
    return (op >= TOp::JEqIK && op <= TOp::JGeIK) || op == TOp::JMask;
}

// One instruction: its handler (filled in by TCode::Link), its operation and operands.
struct TIns {
    const void* H = nullptr;
    TOp Op = TOp::Nop;
    uint16_t X = 0; // a small operand: a flag, a type kind, a store
    int32_t A = 0, B = 0;
    int32_t E = 0; // a field's offset in fused element-and-field instructions
    union {
        int64_t K = 0;
        void* P;
        struct {
            int32_t C, D;
        };
    };
};
static_assert(sizeof(TIns) == 32);

// The targets of a case statement: the branch of each label or range and the else part. Ranges
// that do not overlap are sorted and searched; overlapping ones are tried in their order (the first
// that holds the value wins).
struct TCaseTable {
    struct Range {
        int64_t Low, High;
        int32_t Target; // relative to the case instruction
    };
    std::vector<Range> Ranges;
    bool InOrder = false;
    // the target of each value from DenseLow on, when the labels span few values
    std::vector<int32_t> Dense;
    int64_t DenseLow = 0;
    // texts of a case on strings, each with its target
    std::vector<std::pair<QString, int32_t>> Texts;
    int32_t Else = 0;
    int32_t Find(int64_t v) const;
    int32_t Find(const QString& s) const;
    // Fills in Dense when the ranges span at most kMaxDense values (their targets resolved).
    void MakeDense();
    static constexpr uint64_t kMaxDense = 512;
};

// What a try statement's except part does with an exception: the handlers in their order (the
// class each takes, null for any; the register of its variable or -1; where its code starts), the
// else part, or for a plain except part its statements.
struct TExceptInfo {
    struct Handler {
        TScriptClass* Class = nullptr;
        int32_t VarOff = -1;
        int32_t Target = 0; // instruction index
    };
    std::vector<Handler> Handlers;
    bool HasOn = false;
    int32_t Otherwise = -1; // instruction index of the else part (or of the plain part)
};

// A stretch of code [Begin, End) that an exception passing through it meets: the body of a try
// with an except part (Except) or a finally part (Finally, whose state registers are State and
// State + one cell), the code of an except handler (Handler: the exception it handles is dropped)
// and the code of a finally part (FinallyCode: an exception it was running for is dropped).
// Listed inner ones first.
struct TRegion {
    enum class TKind : uint8_t { Except, Finally, Handler, FinallyCode };
    TKind Kind = TKind::Except;
    uint32_t Begin = 0, End = 0;
    int32_t Target = 0; // Finally: where the finally part starts
    int32_t State = 0;  // Finally, FinallyCode: the register of the state
    const TExceptInfo* Except = nullptr;
};

// The state of a finally part, in its first register: how it was entered; a jump's target (an
// instruction index) is in the second.
enum TFinallyState : int64_t { kFinNormal = 0, kFinJump = 1, kFinException = 2 };

// A call of a script routine: each argument's way into its parameter and the register that holds
// it. A var parameter refers to a variable of the frame (its register), is given on the reference
// of a var parameter of the frame (PassOn, its register), or else to what an expression names,
// found at the call. A record for a parameter that takes a copy (Value, Copy) may be held as a
// reference to it (PassOn: an element, found before the call).
struct TCallInfo {
    struct TArg {
        ScriptFrame::TPass Pass;
        int32_t Off = -1;
        TScriptExpr* Target = nullptr;
        bool PassOn = false;
        TScriptValueKind Kind = TScriptValueKind::Int; // CallF: the parameter's kind (Ref: a var one)
        bool Bare = false; // CallFR: a reference the register holds passed on keeping nothing
        // the register holds a reference that keeps nothing (into a value a variable holds), good
        // for a callee that frees nothing (see StoresThroughRefsOnly); for another, Target is
        // found by the call
        bool InFrame = false;
    };
    const TScriptRoutine* R = nullptr;
    std::vector<TArg> Args;
    // for CallF: the callee's first instruction, the cells of its frame with the link's, and the
    // cells of its frame it starts with set (InitCells from InitAt, copied from InitSrc)
    const TIns* Entry = nullptr;
    int32_t Cells = 0;
    int32_t InitAt = 0, InitCells = 0;
    const TScriptValue* InitSrc = nullptr;
};

// A call of a host routine (CallH, its result into the register A of the category X, none when A is
// negative): the register of each argument, by value (Date: a TDateTime in a float register; Take:
// a temporary, whose string or value the call takes), of the object a method is called on (-1:
// none) and the class a constructor call names.
struct THostCall {
    struct TArg {
        int32_t Off = -1;
        TCat Cat = TCat::Value;
        bool Date = false;
        bool Take = false;
    };
    const TScriptRoutine* R = nullptr;
    TScriptClass* Cls = nullptr;
    int32_t SelfOff = -1;
    std::vector<TArg> Args;
};

// A routine's code with what running it needs besides the instructions.
struct TCode {
    std::vector<TIns> Ins;
    // per instruction, the statement the tree would show as running (error positions, stops)
    std::vector<const TScriptStmt*> Where;
    // per instruction, the innermost statement whose code it is, by number (a branch or loop body of
    // one statement has its own, where Where shows the statement around it): the temporaries of the
    // code generator a statement writes die with that statement's code
    std::vector<uint32_t> Part;
    std::deque<TScriptValue> Constants;
    std::vector<std::unique_ptr<TCaseTable>> Tables;
    std::vector<std::unique_ptr<TExceptInfo>> Excepts;
    std::deque<TMaskInfo> Masks;
    std::deque<TCallInfo> Calls;
    std::deque<THostCall> Hosts;
    std::vector<TRegion> Regions;
    // its loops in machine code, when that tier is on
    std::shared_ptr<ScriptJit::TCodeTier> Jit;
    // which record parameters of its routine take a reference (see RecordParamsByRef), worked
    // out at the first call resolved
    uint64_t RecordRefs = 0;
    bool RecordRefsKnown = false;
    // whether its code stays within its frame (see StaysInFrame), or within it and what its var
    // parameters name (StoresThroughRefsOnly): -1 not yet known
    int8_t Local = -1, ThroughRefs = -1;
    // the byte offset in its frame of the first register the code generator added for intermediate
    // values: below it the variables, which outlive a statement
    int32_t TempFrom = INT32_MAX;
    // Fills in each instruction's handler.
    void Link();
    // Once every routine has its code and frame: calls of routines with plain frames become CallF,
    // and the returns of the routine r (null for the main block) RetF when its frame is plain.
    void Resolve(const TScriptRoutine* r);
    TScriptPos PosAt(size_t pc) const {
        const TScriptStmt* s = pc < Where.size() ? Where[pc] : nullptr;
        return s ? s->Where : TScriptPos{};
    }
};

} // namespace ScriptVm
