#pragma once

#include "script/engine/jit/jit_assembler.h"
#include "script/engine/jit/jit_compiler.h"
#include "script/engine/jit/jit_float_plan.h"
#include "script/engine/jit/jit_layout.h"
#include "script/engine/script_expr_nodes.h"
#include "script/engine/vm/script_vm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

// The compiler of loops and routines into machine code, shared by its units: jit_compiler.cpp (the
// templates of values, jumps and memory), jit_calls.cpp (calls, returns and their arguments) and
// jit_inline.cpp (calls of small routines compiled in their place).
//
// Each instruction's template does what its handler in the run loop (script_vm.cpp) does, on the
// frame's cells in memory: the frame in RDI, the context in RSI, the context's steps left (Fuel) in
// R11 until the code returns, scratch in RAX, RCX, RDX, R8, R9 and XMM0..XMM2, an element's address
// in R10 (a second record's in the red zone), the red zone below RSP as a spill slot. A loop without
// calls works out on entry what its rounds only read: doubles of float registers in XMM7 and XMM6,
// floats of such a register and a constant in the red zone below those slots. A check the handler
// would fail leaves through an exit that returns that instruction and the frame, with nothing
// changed yet (or, for a double whose check the next instruction made, the first instruction from
// which nothing was written).
//
// A loop that makes no call but those compiled in place keeps the Double variables it writes and
// reads only as doubles in XMM8..XMM11 for its whole run (DoubleHomes), widened back into their
// cells at every exit. One without calls also keeps sums of 80-bit arithmetic rounded to doubles
// (RoundedHomes) in the red zone, and the innermost loops of a nest keep their own Double variables
// in the XMM registers left and the addresses of elements every round finds in the red zone
// (jit_inner_loop.cpp).
//
// Code that calls (a routine, or a loop holding calls of routines) keeps no cell in a register:
// its entry saves RBX (the base of an inlined routine's cells) and R12, pushes the slots below, and
// R12 keeps the stack pointer from then on. A call pushes the callee's frame as the run loop does and
// calls the callee's code natively; its return pops it and returns with the callee's frame still in
// RDI, from which the caller steps back to its own (the entry from the run loop finds the instruction
// after the call and the caller's frame in the link, for RAX and RDX). The depth of calls is
// the native stack's (each compiled call takes one return address) and the value stack's top the
// end of a routine's frame, so the context's Depth, Frame and Top are only written when the code
// leaves. An exit anywhere, however deep in such calls, puts them and the stack pointer back from
// R12 and returns to the run loop, which finds every frame pushed so far in the value stack with its
// link and goes on in the innermost one.
namespace ScriptJit {

using ScriptNodes::Op;
using ScriptVm::TCaseTable;
using ScriptVm::TCode;
using ScriptVm::TIns;
using ScriptVm::TMaskInfo;
using ScriptVm::TOp;

inline constexpr TGp kFp = RDI, kCtx = RSI, kFuel = R11;
inline constexpr int32_t kCell = static_cast<int32_t>(sizeof(TScriptValue));
// the registers that hold cells while a loop runs (saved and restored around it)
inline constexpr TGp kHomes[] = {RBX, R12, R13, R14, R15, RBP};
inline const TMem kSpill = At(RSP, -8);
inline const TMem kRecordSlot = At(RSP, -16);
// The cells of a routine inlined (jit_inline.cpp) lie on the free value stack above its top, from
// kScratch, which code that calls saves: they are named by their offset in the callee's frame plus
// kScratchMark, far above any frame's own.
inline constexpr TGp kScratch = RBX;
// The slots of code that calls, from R12: the stack pointer at or below which a call leaves to the run
// loop (the next depth check or the native stack's limit), the Depth at R12, the loop's routine.
inline const TMem kCallLimit = At(R12, 0);
inline const TMem kDepthBase = At(R12, 8);
inline const TMem kLoopRoutine = At(R12, 16);
inline constexpr int32_t kScratchMark = 1 << 28;
inline TMem CellAt(int32_t off) {
    return off >= kScratchMark ? At(kScratch, off - kScratchMark) : At(kFp, off);
}
// the exponent bits of a double, all set in infinities and NaNs
inline constexpr int64_t kDoubleExponent = 0x7FF0000000000000;

inline bool FitsImm32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// The conditions of signed integer comparisons, in the order of Eq, Ne, Lt, Le, Gt, Ge (of Op and of
// the JxxI and JxxIK instructions).
inline constexpr TCond kIntConds[] = {TCond::E, TCond::NE, TCond::L, TCond::LE, TCond::G, TCond::GE};

inline bool IntCond(Op op, TCond& out) {
    const auto k = static_cast<size_t>(op) - static_cast<size_t>(Op::Eq);
    if (op < Op::Eq || k >= std::size(kIntConds))
        return false;
    out = kIntConds[k];
    return true;
}

// How WrapToType narrows to an integer kind: the width and whether it sign-extends.
struct TWrap {
    TWidth Width = TWidth::B64;
    bool Signed = true;
};
inline TWrap WrapOf(TScriptTypeKind k) {
    switch (k) {
    case TScriptTypeKind::Integer:
        return {TWidth::B32, true};
    case TScriptTypeKind::Byte:
        return {TWidth::B8, false};
    case TScriptTypeKind::ShortInt:
        return {TWidth::B8, true};
    case TScriptTypeKind::Word:
    case TScriptTypeKind::Char:
        return {TWidth::B16, false};
    case TScriptTypeKind::SmallInt:
        return {TWidth::B16, true};
    case TScriptTypeKind::Cardinal:
        return {TWidth::B32, false};
    default:
        return {};
    }
}

// The context's fields the call templates read and write, by their offsets.
struct TContextAt {
    int32_t Top, StackEnd, StackLimit, Frame, Depth, NextDepthCheck, Display;
    explicit TContextAt(const TScriptContext& c)
        : Top(TLayout::ContextOffset(c, &c.Top)), StackEnd(TLayout::ContextOffset(c, &c.StackEnd)),
          StackLimit(TLayout::ContextOffset(c, &c.StackLimit)), Frame(TLayout::ContextOffset(c, &c.Frame)),
          Depth(TLayout::ContextOffset(c, &c.Depth)),
          NextDepthCheck(TLayout::ContextOffset(c, &c.NextDepthCheck)),
          Display(TLayout::ContextOffset(c, &c.Display[0])) {}
    // the display's entry of a routine's level
    int32_t DisplayOf(const TScriptRoutine* r) const {
        return Display + r->Level * static_cast<int32_t>(sizeof(TScriptValue*));
    }
};

inline bool IsCall(TOp op) {
    return op == TOp::CallF || op == TOp::CallFR || op == TOp::CallSR;
}

class TRegionCompiler {
public:
    // routine: the whole code of that routine; else the loop from head to back, calls is whether it
    // holds any
    TRegionCompiler(const TCode& code, uint32_t head, uint32_t back, const TScriptContext& c,
                    const TScriptRoutine* routine, bool calls)
        : FCode(&code), FHead(head), FBack(back), FL(TLayout::Get()), FFuel(TLayout::FuelOffset(c)),
          FGlobals(TLayout::GlobalsOffset(c)), FCtx(c), FRoutine(routine), FCalls(calls || routine) {}

    // The region's code, or empty with refusedAt set when an instruction has no template; bodyAt: where
    // a routine's compiled calls enter.
    std::vector<uint8_t> Assemble(uint32_t& refusedAt, size_t* bodyAt = nullptr);

    // Cells the loop uses only as whole 64-bit integers, with how often, and cells it uses otherwise.
    struct TUses {
        std::map<int32_t, int> Int;
        std::set<int32_t> Raw;
        bool Globals = false; // the loop reads or writes globals by index
    };
    TUses* FRecord = nullptr;     // the first pass, which records the uses
    std::map<int32_t, TGp> FHome; // cells kept in registers while the code runs

private:
    // the code being compiled: the region's, or while a call is inlined the callee's, its cells moved
    const TCode* FCode;
    uint32_t FHead, FBack;
    const TLayout& FL;
    const int32_t FFuel, FGlobals;
    const TContextAt FCtx;
    const TScriptRoutine* const FRoutine;
    const bool FCalls;
    // while a call is inlined: the call's instruction, which every exit of the callee's code runs
    // again in the run loop (nothing the caller sees has changed by then: the fields the callee has
    // written, in FUndo, are restored first from their slots from FUndoAt on)
    int64_t FInlineAt = -1;
    struct TUndo {
        int32_t Slot, Field;
        TWidth Width;
    };
    std::vector<TUndo> FUndo;
    int32_t FUndoAt = 0;
    struct TUndoStub {
        TAsmLabel Label, Exit;
        std::vector<TUndo> Writes;
    };
    std::vector<TUndoStub> FUndoStubs;
    void SaveForUndo(TWidth width, int32_t field);
    TAsmLabel UndoFirst(TAsmLabel exit);
    void EmitUndoStubs();
    TAssembler FA;
    std::vector<TAsmLabel> FAt; // each instruction of the region
    std::vector<bool> FTarget;  // instructions of the region that jumps reach
    // The element address R10 holds on a straight run of code: array register, index register and
    // lowest index it was found for, and whether the array was made the frame's own to write.
    // Or (Record) the fields' address of the record register Array, found to write to (Own) or not.
    struct TCachedAddress {
        bool Valid = false, Own = false;
        int32_t Array = 0, Index = 0;
        int64_t Low = 0;
        bool Record = false;
        bool Row = false; // Array holds the address of the array's cell (kRowFlag)
        bool IsElement(int32_t array, int32_t index, int64_t low, bool write, bool row) const {
            return Valid && !Record && Array == array && Index == index && Low == low && (Own || !write) &&
                   Row == row;
        }
        bool IsRecord(int32_t record, bool write) const {
            return Valid && Record && Array == record && (Own || !write);
        }
    } FCached;
    // Registers an element reference of this straight run left naming a record element (the
    // arguments of a call run in place): its fields are at the address it holds.
    std::set<int32_t> FRecRefs;
    void KeepRecRefs(const TIns& in) {
        if (in.Op == TOp::ElemRef && static_cast<TScriptStore>(in.X & 0xFF) == TScriptStore::Rec)
            FRecRefs.insert(in.A);
        else if (!StraightOp(in.Op) || !WritesOnlyItsRegisters(in.Op))
            FRecRefs.clear();
        else
            std::erase_if(FRecRefs, [&](int32_t reg) { return WritesRegister(in, reg); });
    }
    // A second address, in kRecordSlot: the one R10 held before another's (code on two records, as a
    // dot product, or on two elements, as a swap, finds each once).
    TCachedAddress FSecond;
    // The register the last GetUI of a straight run wrote, and the cell it read (the array a var
    // parameter of the host names, found again by each element instruction on it).
    struct TUpCell {
        bool Valid = false;
        int32_t Reg = 0;
        uint16_t Level = 0;
        int32_t Off = 0;
        bool Holds(const TIns& in) const { return Valid && in.A == Reg && in.X == Level && in.C == Off; }
    } FUp;
    // Registers a whole-record instruction (LdElemR, StElemR) found holding a record of the elements'
    // type of an array in this straight run (no one else holding it: Alone), which later ones on the
    // same register and array take as found: the record in a register is written in place, never
    // replaced, by those instructions.
    struct TRecordOk {
        int32_t Reg, Array;
        bool Row, Alone;
    };
    std::vector<TRecordOk> FRecordsOk;
    TRecordOk* RecordOk(const TIns& in, bool alone) {
        const bool row = (in.X & ScriptVm::kRowFlag) != 0;
        for (TRecordOk& r : FRecordsOk)
            if (r.Reg == in.A && r.Array == in.B && r.Row == row && (r.Alone || !alone))
                return &r;
        return nullptr;
    }
    // Before instruction in: what it (or a jump into it) may change is found again.
    void DropRecordsOk(const TIns& in, bool target) {
        if (target || !StraightOp(in.Op) || !WritesOnlyItsRegisters(in.Op)) {
            FRecordsOk.clear();
            return;
        }
        const bool whole = in.Op == TOp::LdElemR || in.Op == TOp::StElemR;
        std::erase_if(FRecordsOk, [&](const TRecordOk& r) {
            return MayWrite(in, r.Array) || (!whole && MayWrite(in, r.Reg)) || (whole && in.A == r.Array);
        });
    }
    // R10 about to hold another address: the one it holds becomes the second.
    void KeepSecond() {
        if (!FCached.Valid)
            return;
        FA.Mov(kRecordSlot, R10);
        FSecond = FCached;
    }
    void DropCached() {
        FCached.Valid = false;
        FSecond.Valid = false;
    }
    std::map<uint32_t, TAsmLabel> FExits; // returns of each instruction the run loop goes on with
    // Floats kept in the processor for the instruction that reads them next: FKeep, per
    // instruction, whether its result may stay; FStack, the registers of the 80-bit ones on the x87
    // stack, the top last; FXmm, the doubles in SSE registers of the pool (XMM3..XMM7); FConv,
    // doubles of 80-bit registers converted once, while nothing else names those; FStubs, exits
    // taken while some are kept, which store them before the exit.
    std::vector<bool> FKeep;
    std::vector<int32_t> FStack;
    std::map<int32_t, TXmm> FXmm, FConv;
    struct TStub {
        TAsmLabel Label;
        uint32_t Index;
        std::vector<int32_t> Cells;
        std::vector<std::pair<int32_t, TXmm>> Doubles;
    };
    std::vector<TStub> FStubs;
    // Doubles of float registers the loop reads as Doubles and never writes, converted once on entry
    // and held in the pool's last registers for the whole run (a step like dt in x := x + v * dt).
    std::map<int32_t, TXmm> FFixed;
    // Floats made from such a register and a constant (g * 9.81), worked out on entry into a slot
    // of the red zone by instruction, with a flag set there when the result is no finite number.
    std::map<uint32_t, TMem> FFixedF;
    void ConvertInvariants();
    void ComputeInvariant(const TIns& in, uint32_t i, TMem slot);
    // Float variables a loop that makes no call (or only calls compiled in place) keeps as doubles
    // in XMM8.. for its whole run (DoubleHomes, a sum s := s + x): loaded on entry when each holds a
    // double exactly (else the run loop runs the round: FBail, an exit to the head storing
    // nothing), widened into their registers at every exit.
    std::map<int32_t, TXmm> FDoubleHome;
    TAsmLabel FBail;
    void PlanDoubleHomes();
    void RoundExactly(TMem src, TMem dst, TAsmLabel bail);
    void EnterHomes(const std::map<int32_t, TXmm>& homes, TAsmLabel bail);
    void StoreHomes(const std::map<int32_t, TXmm>& homes);
    // Such a loop keeps the variables it writes only as 80-bit results rounded to doubles and reads
    // only as operands of 80-bit arithmetic (RoundedHomes, a sum f := f + i / 3.0) as doubles in the
    // red zone, loaded and stored as those in XMM8..: each round's sum is one rounding store and one
    // load, where its cell would take an 80-bit store and load and a rounding through the spill slot.
    std::map<int32_t, TMem> FRoundedHome;
    void PlanRoundedHomes();
    void EnterRoundedHomes();
    void StoreRoundedHomes();
    const TMem* RoundedHome(int32_t off) const {
        const auto it = FRoundedHome.find(off);
        return it == FRoundedHome.end() ? nullptr : &it->second;
    }
    // an operand of 80-bit arithmetic: its cell, or its home in the red zone (a double)
    struct TFloatIn {
        TMem At;
        bool Double = false;
    };
    TFloatIn FloatIn(int32_t off);
    void Fld(const TFloatIn& src);
    // AddF .. DivFK
    void EmitFloatOp(const TIns& in, uint32_t i);
    // So does an innermost loop of such a nest (Head..Back, s := s + a[i][k] * b[k][j] in a loop
    // that sets s := 0 first) with the variables DoubleHomes finds for it alone, in the registers
    // the nest's own leave, when the code enters it only by falling into its head and leaves it only
    // by falling out of its back: loaded where it falls in (else Bail, an exit to the head storing
    // the nest's homes only), stored where it falls out and at every exit from within. Such a loop
    // also finds once, where it falls in, the elements its every round finds whose array and index
    // it never writes (a[i] in a loop over j), into slots of the red zone (jit_inner_loop.cpp).
    struct TInnerLoop {
        uint32_t Head = 0, Back = 0;
        std::map<int32_t, TXmm> Homes;
        TAsmLabel Bail, Leave; // Leave: the way out of the back, jumped or fallen into
        struct TElement {
            int32_t Array, Index;
            int64_t Low;
            bool Row; // Array holds the address of the array's cell
            auto operator<=>(const TElement&) const = default;
        };
        std::map<TElement, TMem> Addresses;
        // value arrays (static, or open ones) the loop writes, made sure on entry to be their
        // variables' own: no write in the loop's run makes them own again or moves them
        std::set<std::pair<int32_t, bool>> OwnArrays; // register, row
        // the data of the rows a[i] of arrays of arrays whose array and row index it never writes, in
        // slots of the loop's stack (an array of no elements for a row that is none), by array and
        // index register
        std::map<std::pair<int32_t, int32_t>, TMem> Rows;
    };
    std::vector<TInnerLoop> FInnerLoops;
    const TInnerLoop* FInLoop = nullptr; // the loop whose instructions are being compiled
    void PlanInnerLoops();
    bool ClosedLoop(uint32_t head, uint32_t back) const;
    void PlanAddresses(TInnerLoop& loop);
    // the inner loop around instruction index, if any
    const TInnerLoop* InnerLoopAt(uint32_t index) const {
        for (const TInnerLoop& l : FInnerLoops)
            if (index >= l.Head && index <= l.Back)
                return &l;
        return nullptr;
    }
    // Before instruction i (on the way that falls into it): an inner loop's homes stored after its
    // back, its homes and addresses loaded before its head.
    void CrossInnerLoop(uint32_t i);
    const TMem* HeldRow(int32_t array, int32_t index) const {
        if (!FInLoop)
            return nullptr;
        const auto it = FInLoop->Rows.find({array, index});
        return it == FInLoop->Rows.end() ? nullptr : &it->second;
    }
    void EnterRow(int32_t array, int32_t index, TMem slot);
    const TMem* HeldAddress(int32_t array, int32_t index, int64_t low, bool row) const {
        if (!FInLoop)
            return nullptr;
        const auto it = FInLoop->Addresses.find({array, index, low, row});
        return it == FInLoop->Addresses.end() ? nullptr : &it->second;
    }
    // What a loop of instructions that write nothing but their own registers and the elements and
    // fields they find (no call but those run in place, no resize, no assignment to the array or
    // record variable) finds once
    // on entry, into slots of its own stack: the data of each array whose register it never writes
    // (to write: only when the array is its variable's own), else an array of no elements, so that an
    // access out of range, on a nil array or on a shared one leaves at its own instruction as before;
    // and the fields' address of each record whose register it never replaces, else 0.
    struct THoist {
        int32_t Reg;
        bool Row, Write, Record;
        auto operator<=>(const THoist&) const = default;
    };
    std::map<THoist, TMem> FHoisted;
    int32_t FHoistBytes = 0; // the stack the slots take (and those of inner loops' rows)
    TMem NewHoistSlot() {
        FHoistBytes += 8;
        return At(RSP, FHoistBytes - 8);
    }
    void PlanHoisted();
    bool RunsInPlace(const TIns& in, uint32_t i) const;
    void EnterHoisted();
    const TMem* HoistedData(int32_t array, bool row, bool write) const {
        const auto it = FHoisted.find({array, row, write, false});
        return it == FHoisted.end() ? nullptr : &it->second;
    }
    const TMem* HoistedRecord(int32_t record, bool write) const {
        const auto it = FHoisted.find({record, false, write, true});
        return it == FHoisted.end() ? nullptr : &it->second;
    }
    // Integer fields of hoisted records that nothing in the region writes but a whole record loaded
    // into them in place: read on entry (the run loop runs the region when a record is not found)
    // and again after each such load, into slots of the stack, by record register and offset.
    std::map<std::pair<int32_t, int32_t>, TMem> FKeptFields;
    void PlanKeptFields();
    void EnterKeptFields();
    void ReloadKeptFields(const TIns& in);
    const TMem* KeptField(int32_t record, int32_t off) const {
        const auto it = FKeptFields.find({record, off});
        return it == FKeptFields.end() ? nullptr : &it->second;
    }
    // slots of the red zone none of the above uses: rounded homes take them from the end, the
    // addresses an inner loop holds from the start
    static constexpr int32_t kFreeSlots[] = {-48, -80, -112, -120, -128};
    const TXmm* DoubleHome(int32_t off) const {
        if (const auto it = FDoubleHome.find(off); it != FDoubleHome.end())
            return &it->second;
        if (FInLoop)
            if (const auto it = FInLoop->Homes.find(off); it != FInLoop->Homes.end())
                return &it->second;
        return nullptr;
    }
    // the exit to the run loop at instruction index (homes: the double homes stored first, those of
    // the loop around index too unless loop is false)
    void EmitExit(uint32_t index, bool homes, bool loop = true);
    // The float of an instruction in FFixedF taken from its slot; false when it has none.
    bool FixedFloat(const TIns& in, uint32_t i);
    // Checks of doubles left to the next instruction: FCleanFrom, an instruction from which on the
    // code has written nothing but doubles kept in the processor (-1 when none), so that the run
    // loop can run again from there with the same result; FRewindTo, that instruction while the
    // instruction being emitted checks a double the one before it did not (an infinity or a NaN
    // stays one through an addition, subtraction or multiplication), where its exits go, the
    // doubles kept dropped.
    int64_t FCleanFrom = -1, FRewindTo = -1;
    void TrackClean(const TIns& in, uint32_t i, size_t keptBefore);
    bool DeferCheck(const TIns& in, uint32_t i, TXmm left) const;
    bool InlineDefer(const TIns& in, uint32_t i) const;

    bool InStack(int32_t off) const; // an 80-bit float kept for the register at off
    // The floats kept on the stack stored into their registers.
    void FlushF();
    // The floats kept go to their registers before an instruction that jumps, calls, is a jump's
    // target, or names them where its template does not take them from the processor; converted
    // values are dropped there.
    void Settle(const TIns& in, bool target);
    // The doubles kept stored into their registers.
    void FlushD();
    // A register of the pool that holds nothing, if any.
    bool FreeXmm(TXmm& out) const;
    // The double register at off in an SSE register: where it is kept, else loaded into scratch.
    TXmm UseD(int32_t off, TXmm scratch);
    // R(A).D := the double in x (free to take when one of the pool), kept when the plan allows.
    void ResultD(const TIns& in, uint32_t i, TXmm x);
    // R(A).D := the double at src.
    void LoadD(const TIns& in, uint32_t i, TMem src);
    // the double register at off written to dst
    void StoreD(int32_t off, TMem dst);
    // The double of the 80-bit float register at off, converted once while nothing names it.
    TXmm Converted(int32_t off);
    // st0 := the float register at off, taken off the stack when kept on its top.
    void LoadF(int32_t off);
    // st1 := the float register at b, st0 := right (the register at c, or a constant when c < 0).
    void LoadF2(int32_t b, const TFloatIn& right, int32_t c);
    // R(A) := st0, popped; or kept on the stack when the next reader takes it from there.
    void ResultF(const TIns& in, uint32_t i);
    // kSpill := the float register at off rounded to a double (RCX and RDX scratch). One that is no
    // finite number goes back to its register and leaves instruction i to the run loop, which raises
    // when a finite float was too big.
    void NarrowToSpill(int32_t off, uint32_t i);
    // Jumps to finite when the double whose bits are in bits is a finite number (scratch is clobbered).
    void JumpIfFinite(TGp bits, TGp scratch, TAsmLabel finite);

    // A cell's bytes in memory, as the templates of values other than integers use them.
    TMem R(int32_t off) {
        if (FRecord)
            FRecord->Raw.insert(off - off % kCell);
        return CellAt(off);
    }
    // A cell used as a 64-bit integer: in its register when it has one, else in memory.
    const TGp* Home(int32_t off) const {
        const auto it = FHome.find(off);
        return it == FHome.end() ? nullptr : &it->second;
    }
    TMem IntCell(int32_t off) {
        if (FRecord) {
            if (off % kCell != 0)
                FRecord->Raw.insert(off - off % kCell);
            else
                ++FRecord->Int[off];
        }
        return CellAt(off);
    }
    void LoadI(TGp dst, int32_t off) {
        if (const TGp* h = Home(off))
            FA.Mov(dst, *h);
        else
            FA.Mov(dst, IntCell(off));
    }
    void StoreI(int32_t off, TGp src) {
        if (const TGp* h = Home(off))
            FA.Mov(*h, src);
        else
            FA.Mov(IntCell(off), src);
    }
    // R(off).I := the Integer at src, loaded straight into the register that keeps the cell
    void LoadI32(int32_t off, TMem src) {
        if (const TGp* h = Home(off)) {
            FA.LoadS(TWidth::B32, *h, src);
            return;
        }
        FA.LoadS(TWidth::B32, RCX, src);
        StoreI(off, RCX);
    }
    void AluI(TAlu op, TGp dst, int32_t off) {
        if (const TGp* h = Home(off))
            FA.Alu(op, dst, *h);
        else
            FA.Alu(op, dst, IntCell(off));
    }
    void ImulI(TGp dst, int32_t off) {
        if (const TGp* h = Home(off))
            FA.Imul(dst, *h);
        else
            FA.Imul(dst, IntCell(off));
    }
    void AluImmI(TAlu op, int32_t off, int32_t v) {
        if (const TGp* h = Home(off))
            FA.AluImm(op, *h, v);
        else
            FA.AluImm(op, IntCell(off), v);
    }
    // The integer as a memory operand (a register's value through the spill slot).
    TMem IntIn(int32_t off) {
        if (const TGp* h = Home(off)) {
            FA.Mov(kSpill, *h);
            return kSpill;
        }
        return IntCell(off);
    }

    // The instruction at index inside the region, or the exit to it.
    TAsmLabel To(uint32_t index) {
        if (FInLoop && index == FInLoop->Back + 1)
            return FInLoop->Leave;
        if (index >= FHead && index <= FBack)
            return FAt[index - FHead];
        return Exit(index);
    }
    TAsmLabel Exit(uint32_t index) {
        if (FInlineAt >= 0)
            index = static_cast<uint32_t>(FInlineAt);
        const TAsmLabel exit = KeptFirst(index);
        return FUndo.empty() ? exit : UndoFirst(exit);
    }
    TAsmLabel KeptFirst(uint32_t index) {
        if (FRewindTo >= 0)
            return PlainExit(static_cast<uint32_t>(FRewindTo));
        if (!FStack.empty() || !FXmm.empty()) { // the floats kept go to their registers first
            FStubs.push_back({FA.NewLabel(), index, FStack, {FXmm.begin(), FXmm.end()}});
            return FStubs.back().Label;
        }
        return PlainExit(index);
    }
    TAsmLabel PlainExit(uint32_t index) {
        auto it = FExits.find(index);
        if (it == FExits.end())
            it = FExits.emplace(index, FA.NewLabel()).first;
        return it->second;
    }
    static uint32_t Rel(uint32_t i, int32_t rel) {
        return static_cast<uint32_t>(static_cast<int64_t>(i) + rel);
    }

    // Calls f with each instruction index the instruction i may jump to.
    template <class F> void ForEachTarget(uint32_t i, F&& f) const {
        const TIns& in = FCode->Ins[i];
        if (in.Op == TOp::CaseI) {
            const auto* t = static_cast<const TCaseTable*>(in.P);
            for (const int32_t d : t->Dense)
                f(Rel(i, d));
            f(Rel(i, t->Else));
        } else if (ScriptVm::TargetInB(in.Op)) {
            f(Rel(i, in.B));
        } else if ((in.Op >= TOp::Jmp && in.Op <= TOp::Jf) ||
                   (in.Op >= TOp::ForPrep && in.Op <= TOp::ForNextDown) ||
                   (in.Op >= TOp::JEqI && in.Op <= TOp::JGeI) || in.Op == TOp::JCmpF || in.Op == TOp::JCmpS) {
            f(Rel(i, in.C));
        }
    }
    void MarkTargets() {
        const auto mark = [&](bool fuse) {
            FTarget.assign(FBack - FHead + 1, false);
            FTarget[0] = true;
            for (uint32_t i = FHead; i <= FBack; ++i) {
                if (fuse && FJumpTaken[i - FHead])
                    continue; // (the jump before takes its target)
                const uint32_t from = fuse && i < FBack && FJumpTaken[i + 1 - FHead] ? i + 1 : i;
                ForEachTarget(from, [&](uint32_t t) {
                    if (t >= FHead && t <= FBack)
                        FTarget[t - FHead] = true;
                });
            }
        };
        mark(false);
        FJumpTaken.assign(FBack - FHead + 1, false);
        bool any = false;
        for (uint32_t i = FHead; i < FBack; ++i)
            if (JumpsOverJump(i) && !FTarget[i + 1 - FHead])
                any = FJumpTaken[i + 1 - FHead] = true;
        if (any)
            mark(true);
    }
    // A conditional jump over the plain jump after it (if a[j].Key <= t.Key then Break): one jump on
    // the condition negated, to the other's target, the other left out (FJumpTaken: that other).
    std::vector<bool> FJumpTaken;
    bool JumpsOverJump(uint32_t i) const {
        const TIns& in = FCode->Ins[i];
        const bool k = ScriptVm::TargetInB(in.Op);
        const bool integer =
            (in.Op >= TOp::JEqI && in.Op <= TOp::JGeI) || (in.Op >= TOp::JEqIK && in.Op <= TOp::JGeIK);
        return integer && in.X == 0 && Rel(i, k ? in.B : in.C) == i + 2 && FCode->Ins[i + 1].Op == TOp::Jmp;
    }
    bool TakesJump(uint32_t i) const { return FInlineAt < 0 && i < FBack && FJumpTaken[i + 1 - FHead]; }
    // Whether the instruction may write the register at off.
    static bool MayWrite(const TIns& in, int32_t off) {
        const bool twoRegs = in.Op == TOp::ForNext || in.Op == TOp::ForNextDown;
        const bool globals = in.Op == TOp::SetGI || in.Op == TOp::SetGF;
        return globals || in.A == off || (twoRegs && in.D == off) || (in.Op == TOp::SwapV && in.B == off);
    }
    // Whether it writes that register, for certain (jumps and stores name A only to read it).
    static bool WritesRegister(const TIns& in, int32_t off);
    // The cached element address is dropped when its array or index register is written.
    void Written(const TIns& in) {
        if (MayWrite(in, FCached.Array) || MayWrite(in, FCached.Index))
            FCached.Valid = false;
        if (MayWrite(in, FSecond.Array) || (!FSecond.Record && MayWrite(in, FSecond.Index)))
            FSecond.Valid = false;
    }
    // STEP(): when the steps have run out, the instruction i runs in the run loop, which polls.
    // (taken from the steps first, one test and jump: the way out gives it back)
    void Step(uint32_t i) {
        const TAsmLabel out = FA.NewLabel();
        FStepStubs.emplace_back(out, Exit(i));
        FA.AluImm(TAlu::Sub, kFuel, 1);
        FA.Jcc(TCond::L, out);
    }
    std::vector<std::pair<TAsmLabel, TAsmLabel>> FStepStubs; // the way out of a step, its exit
    void EmitStepStubs() {
        for (const auto& [out, exit] : FStepStubs) {
            FA.Bind(out);
            FA.AluImm(TAlu::Add, kFuel, 1);
            FA.Jmp(exit);
        }
    }
    // The flags of the 80-bit floats in a and b compared for op, and the condition that holds when
    // a op b does: Lt and Le as b above a, so that unordered operands (NaN) meet none but Ne.
    // kept: the operands taken from the x87 stack where they are kept (CmpF).
    bool FloatCompare(Op op, int32_t a, int32_t b, TCond& cond, bool kept = false) {
        const bool swap = op == Op::Lt || op == Op::Le;
        switch (op) {
        case Op::Eq:
            cond = TCond::E;
            break;
        case Op::Ne:
            cond = TCond::NE;
            break;
        case Op::Gt:
        case Op::Lt:
            cond = TCond::A;
            break;
        case Op::Ge:
        case Op::Le:
            cond = TCond::AE;
            break;
        default:
            return false;
        }
        if (kept) {
            LoadF2(a, FloatIn(b), b);
            if (!swap)
                FA.Fxch();
        } else {
            FA.FldT(R(swap ? a : b));
            FA.FldT(R(swap ? b : a));
        }
        FA.Fucomip();
        FA.FstpSt0();
        return true;
    }
    // A jump when the flags meet cond (step: a counted round), else on to i + 1.
    void JumpIf(TCond cond, bool step, uint32_t i, uint32_t target) {
        if (!step) {
            FA.Jcc(cond, To(target));
            return;
        }
        FA.Jcc(Negate(cond), To(i + 1));
        Step(i);
        FA.Jmp(To(target));
    }
    // RAX := the integer register or constant operand combined by op.
    void AluK(TAlu op, int64_t k) {
        if (FitsImm32(k)) {
            FA.AluImm(op, RAX, static_cast<int32_t>(k));
        } else {
            FA.MovImm(RCX, k);
            FA.Alu(op, RAX, RCX);
        }
    }
    // R(A).I := RAX narrowed to 32 bits and sign-extended (W32) or whole (W64).
    void StoreInt(const TIns& in, bool w32) {
        if (w32)
            FA.ExtendS(TWidth::B32, RAX);
        StoreI(in.A, RAX);
    }
    // The 80-bit float at src copied to dst.
    void CopyF80(TMem dst, TMem src) {
        FA.Mov(RCX, src);
        FA.Mov(dst, RCX);
        src.Disp += 8;
        dst.Disp += 8;
        FA.LoadZ(TWidth::B16, RCX, src);
        FA.Store(TWidth::B16, dst, RCX);
    }
    // XMM := static_cast<double>(the 80-bit float at src)
    void F80ToXmm(TXmm x, TMem src) {
        const TAsmLabel slow = FA.NewLabel(), done = FA.NewLabel();
        ExactF80ToBits(src, slow);
        FA.Movq(x, RAX);
        FA.Jmp(done);
        FA.Bind(slow);
        FA.FldT(src);
        FA.FstpQ(kSpill);
        FA.Movsd(x, kSpill);
        FA.Bind(done);
    }
    // the 80-bit float at dst := XMM widened
    void XmmToF80(TMem dst, TXmm x) {
        FA.Movq(RAX, x);
        BitsToF80(dst);
    }
    // The 80-bit float at dst := the double whose bits RAX holds (RCX, RDX scratch). A normal double is
    // widened in integer registers: the x87 store and its reload cost a stall on every loop-carried
    // float, as the processor does not forward an 80-bit store to the load after it.
    void BitsToF80(TMem dst) {
        const TAsmLabel slow = FA.NewLabel(), done = FA.NewLabel();
        FA.Mov(RCX, RAX);
        FA.ShiftImm(false, RCX, 52);
        FA.AluImm(TAlu::And, RCX, 0x7FF);
        FA.AluImm(TAlu::Sub, RCX, 1); // zeros, subnormals, infinities and NaNs by the x87
        FA.AluImm(TAlu::Cmp, RCX, 0x7FD);
        FA.Jcc(TCond::A, slow);
        FA.AluImm(TAlu::Add, RCX, 16383 - 1023 + 1);
        FA.Mov(RDX, RAX);
        FA.ShiftImm(false, RDX, 63);
        FA.ShiftImm(true, RDX, 15);
        FA.Alu(TAlu::Or, RCX, RDX); // sign and exponent
        FA.ShiftImm(true, RAX, 11);
        FA.MovImm(RDX, INT64_MIN);
        FA.Alu(TAlu::Or, RAX, RDX); // the explicit integer bit
        FA.Mov(dst, RAX);
        dst.Disp += 8;
        FA.Store(TWidth::B16, dst, RCX);
        FA.Jmp(done);
        FA.Bind(slow);
        dst.Disp -= 8;
        FA.Mov(kSpill, RAX);
        FA.FldQ(kSpill);
        FA.FstpT(dst);
        FA.Bind(done);
    }
    // RAX := the bits of the 80-bit float at src as a double (RCX, RDX scratch) when it is a normal
    // double exactly, with nothing to round or raise; else a jump to slow.
    void ExactF80ToBits(TMem src, TAsmLabel slow) {
        FA.Mov(RAX, src);
        FA.Mov(RCX, RAX);
        FA.AluImm(TAlu::And, RCX, 0x7FF); // bits a double has no room for
        FA.Jcc(TCond::NE, slow);
        FA.Test(RAX, RAX); // the integer bit: clear in zeros and unnormals
        FA.Jcc(TCond::NS, slow);
        src.Disp += 8;
        FA.LoadZ(TWidth::B16, RCX, src);
        FA.Mov(RDX, RCX);
        FA.AluImm(TAlu::And, RDX, 0x7FFF);
        FA.AluImm(TAlu::Sub, RDX, 16383 - 1023 + 1);
        FA.AluImm(TAlu::Cmp, RDX, 0x7FD); // a double's normal exponents
        FA.Jcc(TCond::A, slow);
        FA.AluImm(TAlu::Add, RDX, 1);
        FA.ShiftImm(true, RAX, 1);
        FA.ShiftImm(false, RAX, 12);
        FA.ShiftImm(true, RDX, 52);
        FA.Alu(TAlu::Or, RAX, RDX);
        FA.AluImm(TAlu::And, RCX, 0x8000);
        FA.ShiftImm(true, RCX, 48);
        FA.Alu(TAlu::Or, RAX, RCX);
    }
    // ElementAt(cell, R(idx).I, low) (ElementToWrite when isStatic): the element's address in RAX, or
    // the exit of instruction i for a nil array, an index out of range, or a static array still
    // shared (the run loop makes it its own). cell's base is none of RAX, RCX, R9.
    // The same for the array of the instruction in (ARR(): R(B), or with kRowFlag the cell whose
    // address B holds), its address kept in R10 for later instructions on the same element: the
    // register that holds it (RAX or R10).
    TGp Element(const TIns& in, int32_t idx, int64_t low, bool isStatic, uint32_t i) {
        const bool row = (in.X & ScriptVm::kRowFlag) != 0;
        FDataInR9 = false;
        if (isStatic && FInLoop && FInLoop->OwnArrays.count({in.B, row}))
            isStatic = false; // its own already
        bool found = !isStatic && FData.Holds(in.B, row, i, FA.Size()) && !FTarget[i - FHead];
        FData.Valid = false;
        if (FCached.IsElement(in.B, idx, low, isStatic, row)) {
            if (found) // still there for the next instruction
                FData = {true, in.B, row, i, 0};
            FDataInR9 = found;
            return R10;
        }
        if (FSecond.IsElement(in.B, idx, low, isStatic, row)) {
            FA.Mov(RAX, kRecordSlot);
            return RAX;
        }
        if (const TMem* held = HeldAddress(in.B, idx, low, row); held && !isStatic) {
            FA.Mov(RAX, *held);
            return RAX;
        }
        KeepSecond();
        if (const TMem* data = found ? nullptr : HoistedData(in.B, row, isStatic)) {
            FA.Mov(R9, *data);
            found = true;
        }
        if (found)
            ElementOfData(idx, low, i);
        else
            Element(row ? Array(in) : R(in.B), idx, low, isStatic, i);
        FA.Mov(R10, RAX);
        FCached = {true, isStatic, in.B, idx, low, false, row};
        FDataInR9 = true;
        if (!isStatic && FInlineAt < 0)
            FData = {true, in.B, row, i, 0};
        return RAX;
    }
    // Whether the last Element above found the element afresh, leaving the array's data in R9.
    bool FDataInR9 = false;
    // The data of the array whose element the instruction before found, still in R9 when no code
    // came since and that instruction wrote no array's cell: the next one on the same array finds its
    // element without checking the array again (a[j].Key < a[i].Key, a swap of whole records).
    struct TArrayData {
        bool Valid = false;
        int32_t Array = 0;
        bool Row = false;
        uint32_t Index = 0; // the instruction that found it
        size_t End = 0;     // where its code ended
        bool Holds(int32_t array, bool row, uint32_t i, size_t at) const {
            return Valid && Array == array && Row == row && Index + 1 == i && End == at;
        }
    } FData;
    // After instruction i, whose code began at start (none for a GetUI whose register holds the cell
    // already): whether FData stays for the next one. Those it stays over write their register or
    // bytes of simple records (fields of no array), and leave R9.
    void KeepData(const TIns& in, uint32_t i, size_t start) {
        static constexpr TOp kFinds[] = {TOp::LdElemU8, TOp::LdElemU16,    TOp::LdElemI32,    TOp::LdElemF64,
                                         TOp::LdElemD,  TOp::LdElemFldI32, TOp::LdElemFldF64, TOp::LdElemFldD,
                                         TOp::ElemAddr, TOp::LdElemR,      TOp::StElemR};
        const bool finds = std::find(std::begin(kFinds), std::end(kFinds), in.Op) != std::end(kFinds);
        const bool over = in.Op == TOp::CopyR || (in.Op == TOp::GetUI && start == FA.Size());
        if (finds && FData.Valid && FData.Index == i && in.A != in.B)
            FData.End = FA.Size();
        else if (over && FData.Holds(FData.Array, FData.Row, i, start))
            FData = {true, FData.Array, FData.Row, i, FA.Size()};
        else
            FData.Valid = false;
    }
    // The reference in register Reg that instruction Index found naming an Integer cell (LdRefI,
    // StRefI), found so again by the next one on it while the instructions between write no more
    // than the integer value of their register, which is not Reg (Inc(total) through a var
    // parameter: one check).
    struct TRefOk {
        bool Valid = false;
        int32_t Reg = 0;
        uint32_t Index = 0;
        bool Holds(int32_t reg, uint32_t i) const { return Valid && Reg == reg && Index + 1 == i; }
    } FRefOk;
    void KeepRefOk(const TIns& in, uint32_t i) {
        static constexpr TOp kOver[] = {
            TOp::LdRefI, TOp::StRefI, TOp::MovI,    TOp::SetI,    TOp::WrapI,   TOp::NegI,    TOp::NotI,
            TOp::AddI32, TOp::SubI32, TOp::MulI32,  TOp::AddI32K, TOp::SubI32K, TOp::MulI32K, TOp::AddI64,
            TOp::SubI64, TOp::MulI64, TOp::AddI64K, TOp::SubI64K, TOp::MulI64K, TOp::CmpI,    TOp::CmpIK,
            TOp::JEqI,   TOp::JNeI,   TOp::JLtI,    TOp::JLeI,    TOp::JGtI,    TOp::JGeI,    TOp::JEqIK,
            TOp::JNeIK,  TOp::JLtIK,  TOp::JLeIK,   TOp::JGtIK,   TOp::JGeIK};
        const bool over = std::find(std::begin(kOver), std::end(kOver), in.Op) != std::end(kOver);
        const bool writes = !(in.Op >= TOp::JEqI && in.Op <= TOp::JGeI) && !ScriptVm::TargetInB(in.Op) &&
                            in.Op != TOp::StRefI;
        const bool mine = FRefOk.Index == i; // found by this instruction
        if (FRefOk.Valid && over && (!writes || in.A != FRefOk.Reg) &&
            (mine || (FRefOk.Index + 1 == i && !FTarget[i - FHead])))
            FRefOk.Index = i;
        else
            FRefOk.Valid = false;
    }
    void Element(TMem cell, int32_t idx, int64_t low, bool isStatic, uint32_t i) {
        TMem kind = cell;
        kind.Disp += FL.Kind;
        FA.CmpByte(kind, static_cast<uint8_t>(TScriptValueKind::Array));
        FA.Jcc(TCond::NE, Exit(i));
        FA.Mov(R9, cell);
        FA.Test(R9, R9);
        FA.Jcc(TCond::E, Exit(i));
        if (isStatic) {
            const TAsmLabel own = FA.NewLabel();
            TMem sub = cell;
            sub.Disp += FL.Sub;
            CmpByte(sub, 0);
            FA.Jcc(TCond::E, own);
            FA.LoadS(TWidth::B32, RCX, At(R9, FL.Refs));
            FA.AluImm(TAlu::Cmp, RCX, 1);
            FA.Jcc(TCond::G, Exit(i));
            FA.Bind(own);
        }
        ElementOfData(idx, low, i);
    }
    // The element R(idx).I from low of the array whose data R9 holds, into RAX: its bounds checked.
    void ElementOfData(int32_t idx, int64_t low, uint32_t i) {
        LoadI(RAX, idx);
        if (low != 0)
            AluK(TAlu::Sub, low);
        FA.Alu(TAlu::Cmp, RAX, At(R9, FL.ArrCount));
        FA.Jcc(TCond::AE, Exit(i));
        FA.Imul(RAX, At(R9, FL.ArrSize));
        FA.Alu(TAlu::Add, RAX, At(R9, FL.ArrData));
    }
    // The array in cell is its variable's own (a dynamic array, or a value no one else holds), else
    // the exit of i. cell's base is none of RCX, R9.
    void OwnOrExit(TMem cell, uint32_t i) {
        const TAsmLabel own = FA.NewLabel();
        TMem kind = cell, sub = cell;
        kind.Disp += FL.Kind;
        sub.Disp += FL.Sub;
        CmpByte(kind, static_cast<uint8_t>(TScriptValueKind::Array));
        FA.Jcc(TCond::NE, Exit(i));
        CmpByte(sub, 0);
        FA.Jcc(TCond::E, own);
        FA.Mov(R9, cell);
        FA.Test(R9, R9);
        FA.Jcc(TCond::E, own);
        FA.LoadS(TWidth::B32, RCX, At(R9, FL.Refs));
        FA.AluImm(TAlu::Cmp, RCX, 1);
        FA.Jcc(TCond::G, Exit(i));
        FA.Bind(own);
    }
    void CmpByte(TMem m, uint8_t v) {
        FA.LoadZ(TWidth::B8, RCX, m);
        FA.AluImm(TAlu::Cmp, RCX, v);
    }
    // ARR(): the array in B, or with kRowFlag in the cell whose address B holds (into R8).
    TMem Array(const TIns& in) { return (in.X & ScriptVm::kRowFlag) ? RowCell(in.B) : R(in.B); }
    TMem RowCell(int32_t off) {
        LoadI(R8, off);
        return At(R8);
    }
    // dst := the array data of ARR() (R8 scratch)
    void ArrayData(const TIns& in, TGp dst) { FA.Mov(dst, Array(in)); }
    // RecordBytes(R(B), write) into RAX: a record value's fields (made the frame's own to write), the
    // record a reference to an inline record names, or that of the cell a reference names (a var or
    // const record parameter); anything else in the run loop.
    // The address is kept in R10 for later instructions on the same record, the one it held before
    // in kRecordSlot.
    void RecordBytes(const TIns& in, bool write, uint32_t i) {
        if (const TMem* slot = HoistedRecord(in.B, write)) { // found on entry, or 0
            FA.Mov(RAX, *slot);
            FA.Test(RAX, RAX);
            FA.Jcc(TCond::E, Exit(i));
            return;
        }
        write = write || WrittenNext(in.B, i);
        if (FCached.IsRecord(in.B, write)) {
            FA.Mov(RAX, R10);
            return;
        }
        if (FSecond.IsRecord(in.B, write)) {
            FA.Mov(RAX, kRecordSlot);
            return;
        }
        KeepSecond();
        FindRecordBytes(in, write, i);
        FA.Mov(R10, RAX);
        FCached = {true, write, in.B, INT32_MIN, 0, true};
    }
    // Whether a field of the record register at off is written further on in the straight code
    // after i, the register unchanged: its fields are then found once, to write (Scale's v.X := v.X * k).
    bool WrittenNext(int32_t off, uint32_t i) const {
        for (uint32_t k = i + 1; k <= FBack && !FTarget[k - FHead]; ++k) {
            const TIns& next = FCode->Ins[k];
            const bool store =
                next.Op == TOp::StRecFldI32 || next.Op == TOp::StRecFldF64 || next.Op == TOp::StRecFldD;
            if (store && next.B == off)
                return true;
            const bool global =
                next.Op == TOp::SetGI || next.Op == TOp::SetGF; // the frame may be the globals
            if (!StraightOp(next.Op) || global || (!store && next.A == off))
                return false;
        }
        return false;
    }
    void FindRecordBytes(const TIns& in, bool write, uint32_t i) { FindRecordBytes(in.B, write, Exit(i)); }
    // the same for the record register at off, else a jump to fail
    void FindRecordBytes(int32_t off, bool write, TAsmLabel fail) {
        if (FRecRefs.count(off)) { // its reference's own address
            FA.Mov(RAX, R(off));
            return;
        }
        const TAsmLabel value = FA.NewLabel(), cell = FA.NewLabel(), heap = FA.NewLabel(),
                        done = FA.NewLabel();
        FA.CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
        FA.Jcc(TCond::NE, value);
        FA.CmpByte(R(off + FL.Sub), static_cast<uint8_t>(TScriptStore::Rec));
        FA.Jcc(TCond::NE, cell);
        FA.Mov(RAX, R(off)); // To.Addr
        FA.Jmp(done);
        FA.Bind(cell);
        FA.CmpByte(R(off + FL.Sub), static_cast<uint8_t>(TScriptStore::Value));
        FA.Jcc(TCond::NE, fail);
        FA.Mov(RAX, R(off));
        FA.CmpByte(At(RAX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
        FA.Jcc(TCond::NE, fail);
        FA.Mov(RAX, At(RAX));
        FA.Jmp(heap);
        FA.Bind(value);
        FA.CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Record));
        FA.Jcc(TCond::NE, fail);
        FA.Mov(RAX, R(off));
        FA.Bind(heap);
        FA.Test(RAX, RAX);
        FA.Jcc(TCond::E, fail);
        if (write) {
            FA.LoadS(TWidth::B32, RCX, At(RAX, FL.Refs));
            FA.AluImm(TAlu::Cmp, RCX, 1);
            FA.Jcc(TCond::G, fail);
        }
        FA.AluImm(TAlu::Add, RAX, FL.RecBytes);
        FA.Bind(done);
    }
    // R(B).I / R(C).I into RAX and RDX (remainder); a divisor of 0 or -1 goes to the run loop, which
    // raises or wraps.
    void Divide(const TIns& in, uint32_t i) {
        LoadI(RCX, in.C);
        FA.Test(RCX, RCX);
        FA.Jcc(TCond::E, Exit(i));
        FA.AluImm(TAlu::Cmp, RCX, -1);
        FA.Jcc(TCond::E, Exit(i));
        LoadI(RAX, in.B);
        FA.Cqo();
        FA.Idiv(RCX);
    }
    bool Static(const TIns& in) const { return (in.X & ScriptVm::kStaticFlag) != 0; }
    // the address of a field: R(B).I + off, into RAX
    void Field(const TIns& in) { LoadI(RAX, in.B); }

    bool Emit(const TIns& in, uint32_t i);
    bool EmitDouble(const TIns& in, uint32_t i);
    bool EmitIntOp(const TIns& in, uint32_t i);
    void EmitRefInt(const TIns& in, uint32_t i);
    void EmitRefFloat(const TIns& in, uint32_t i);
    void IntRefOrExit(int32_t off, uint32_t i, const TAsmLabel* wide = nullptr);
    void FloatRefOrExit(int32_t off, uint32_t i, const TAsmLabel* dbl = nullptr);
    // while a callee runs in place: the caller's registers whose references it checked first
    std::set<int32_t> FRefsChecked;
    void LetGoOrExit(int32_t off, uint32_t i, const TAsmLabel* same);
    void BareRefInto(int32_t off, TGp addr, TGp type, uint8_t store, uint32_t i);
    void CountedElementRef(int32_t off, TGp addr, uint8_t store, uint32_t i);
    void Wrap(TScriptTypeKind kind) {
        const TWrap w = WrapOf(kind);
        if (w.Signed)
            FA.ExtendS(w.Width, RAX);
        else
            FA.ExtendZ(w.Width, RAX);
    }
    bool EmitMemory(const TIns& in, uint32_t i);
    // Currency arithmetic, elements, references and conversions (jit_currency.cpp).
    bool EmitCurrency(const TIns& in, uint32_t i);
    bool CurrencyLayout() const;
    void TrivialOrExit(int32_t off, uint32_t i);
    void CurrencyOut(const TIns& in, uint32_t i, uint16_t flags);
    void CurrencyRefOrExit(int32_t off, uint32_t i);
    void ScaleBy10000(bool up);
    void ScaledToRax(uint32_t i);
    void RoundedTenThousandth();
    void CopyBytes(TMem dst, TMem src, int32_t size);
    void EmitCase(const TCaseTable& t, const TIns& in, uint32_t i);
    bool EmitCall(const TIns& in, uint32_t i);
    // The entry of code that calls: the registers saved, the slots from R12 filled.
    void EnterCalls();
    // Back to the run loop from code that calls, with the instruction in RAX: the context's Depth, Frame
    // and Top as the native stack and kFp have them, the registers restored.
    void LeaveCalls();
    // Back to the run loop once the routine it entered returned: the instruction after the call and
    // the caller's frame in RAX and RDX, the context as the run loop's return leaves it.
    void ReturnToRunLoop();
    // dst := the value stack's top: a routine's frame ends it (calls pop what they push, and nothing
    // else in compiled code pushes), a loop's is the context's, which its calls leave as it was.
    void FrameTop(TGp dst);
    // The registers saved by EnterCalls restored, and the return.
    void PopCalls();
    // A call from here (or a routine inlined here) would go past the next depth check or near the
    // native stack's end: a jump to fail.
    void CallRoomOr(TAsmLabel fail);
    // The call of a small routine that writes nothing but its own cells, its code in place of the
    // call (jit_inline.cpp), inlined set; false when its code has an instruction without a template.
    bool EmitInline(const TIns& in, uint32_t i, bool& inlined);
    // The call of a routine that does nothing but exchange the records of its two var parameters
    // through a local: the records' bytes exchanged in place (jit_inline.cpp); false when it is no such call.
    bool EmitExchange(const TIns& in, uint32_t i);
    // Whether the call in is such a call, with the records' size.
    bool ExchangeCall(const TIns& in, int32_t& size) const;
    struct TInlined;
    bool PlanInline(const TIns& in, uint32_t i, TInlined& plan) const;
    // the bytes above the value stack's top the call i run in place takes, or -1 when it cannot run so
    int32_t InlineRoom(const TIns& in, uint32_t i) const;
    // In a loop whose every call runs in place, the most bytes one takes (else -1): the checks of the
    // depth and of the value stack's room are made once on entry (FBail when they fail).
    int32_t FInlineRoom = -1;
    void PlanCallsInPlace();
    void CheckInlineRoom(int32_t bytes, TAsmLabel fail);
    void EnterCallsInPlace();
    std::map<int32_t, int64_t> ConstantArgs(uint32_t i) const;
    void InlineResult(const TIns& in, const TInlined& plan);
    // TakeResult of a float result (R(B), of the call in RAX) into the caller's register at R8 + RCX
    // when that is a float register; anything else in the run loop.
    void FloatResult(const TIns& in, uint32_t i);
    // The reference in the cell at off holds nothing alive and pins nothing, else the exit of i.
    void BareRefOrExit(int32_t off, uint32_t i);
    // PassRegRef into the cell at off of the frame in R8: the bare reference the register holds
    // copied (Bare: any, keeping nothing), or a reference to the register.
    void PassRef(const ScriptVm::TCallInfo::TArg& a, int32_t off);
    // The register at off holds a reference or a record, else the exit of i.
    void RecordOrExit(int32_t off, uint32_t i);
    // ScriptVm::PassRecordBytes of the register at from (checked by RecordOrExit) into the cell at
    // off of the frame in R8: the reference's target, or the record's bytes, keeping nothing.
    void PassRecordBytes(int32_t from, int32_t off);
    int32_t DoubleMadeBefore(const TIns& in, uint32_t i) const;
    // The reference in the register at from copied into the cell at off of the frame in R8,
    // keeping nothing.
    void CopyBareRef(int32_t from, int32_t off);
    // A reference to addr of the type into the cell at off of the frame in R8, keeping nothing
    // (its store left to the caller).
    void BareRef(int32_t off, TGp addr, TGp type);
    // The register at off holds a record of type t no one else holds, else the exit of i.
    void ReusableOrExit(int32_t off, const TScriptType* t, uint32_t i);
    // into to: the record the register at off holds (alone: no one else holds it), else the exit of i
    void RecordValueOrExit(int32_t off, TGp to, bool alone, uint32_t i);
    // ScriptVm::ReuseResult: the record of the register at from, its fields cleared, moved into the
    // cell at off of the frame in R8; the register left empty.
    void ReuseRecord(int32_t from, int32_t off, const TScriptType* t);
    bool EmitReturn(const TIns& in, uint32_t i);
    // A spare slot of the callee's frame at R8 started (TScriptRoutine::Spares): with the record its
    // routine kept, else with its default.
    void StartSpareSlot(const TScriptRoutine* callee, int slot);
    // The return i leaves to the run loop when the spare slot holds what it cannot drop (anything but
    // a record, or a record no one else holds whose spare is taken)...
    void SpareOrExit(int slot, uint32_t i);
    // ... then drops it: a record no one else holds kept as the spare, another's count taken down
    // (exitAt: with SpareOrExit's checks, for the last spare slot, after which nothing leaves).
    void KeepSpare(int slot, const uint32_t* exitAt);
    void EmitSwap(const TIns& in);
};

} // namespace ScriptJit
