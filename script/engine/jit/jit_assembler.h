#pragma once

#include <cstdint>
#include <vector>

// An x86-64 assembler for the few instruction forms the region compiler uses: general registers and
// memory operands of a base, an optional scaled index and a displacement, SSE2 scalar doubles, x87
// loads and stores of 80-bit floats, and jumps to labels patched when the code is finished.
namespace ScriptJit {

enum TGp : uint8_t { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
enum TXmm : uint8_t { XMM0, XMM1, XMM2, XMM3, XMM4, XMM5, XMM6, XMM7, XMM8, XMM9, XMM10, XMM11 };

// Condition codes, as the low nibble of Jcc and SETcc.
enum class TCond : uint8_t { O, NO, B, AE, E, NE, BE, A, S, NS, P, NP, L, GE, LE, G };
constexpr TCond Negate(TCond c) {
    return static_cast<TCond>(static_cast<uint8_t>(c) ^ 1);
}

// [Base + Index * 2^Scale + Disp]; Index < 0: none.
struct TMem {
    TGp Base = RAX;
    int32_t Disp = 0;
    int8_t Index = -1;
    uint8_t Scale = 0;
};
inline TMem At(TGp base, int32_t disp = 0) {
    return {base, disp};
}
inline TMem At(TGp base, TGp index, uint8_t scale, int32_t disp = 0) {
    return {base, disp, static_cast<int8_t>(index), scale};
}

struct TAsmLabel {
    int32_t Id = -1;
};

// The two-operand integer operations of the 0x01..0x3B family, by their /digit.
enum class TAlu : uint8_t { Add = 0, Or = 1, And = 4, Sub = 5, Xor = 6, Cmp = 7 };
enum class TSse : uint8_t { Mov = 0x10, Add = 0x58, Mul = 0x59, Sub = 0x5C, Div = 0x5E };
enum class TWidth : uint8_t { B8, B16, B32, B64 };

class TAssembler {
public:
    TAsmLabel NewLabel();
    void Bind(TAsmLabel l);
    size_t Size() const { return FCode.size(); }

    // 64-bit moves
    void Mov(TGp dst, TMem src);
    void Mov(TMem dst, TGp src);
    void Mov(TGp dst, TGp src);
    void MovImm(TGp dst, int64_t v);
    void MovImm(TMem dst, int32_t v); // the constant sign-extended to 64 bits
    // narrow loads, sign- (S) or zero-extended to 64 bits
    void LoadS(TWidth w, TGp dst, TMem src);
    void LoadZ(TWidth w, TGp dst, TMem src);
    // narrow stores of a register's low bits (B8: of AL, CL, DL or BL only) and of a constant
    void Store(TWidth w, TMem dst, TGp src);
    void StoreImm(TWidth w, TMem dst, int32_t v);
    // the low bits of a register, extended to 64 bits in place
    void ExtendS(TWidth w, TGp r);
    void ExtendZ(TWidth w, TGp r);

    void Alu(TAlu op, TGp dst, TMem src);
    void Alu(TAlu op, TGp dst, TGp src);
    void AluImm(TAlu op, TGp dst, int32_t v);
    void AluImm(TAlu op, TMem dst, int32_t v, bool w64 = true); // !w64: on 32 bits
    void CmpByte(TMem m, uint8_t v);                            // the byte at m against v
    void Imul(TGp dst, TMem src);
    void Imul(TGp dst, TGp src);
    void ImulImm(TGp dst, TGp src, int32_t v);
    void ImulWide(TGp src); // RDX:RAX := RAX * src, signed
    void Cqo();
    void Idiv(TGp divisor);
    // r shifted by CL, as 64 or 32 bits (32: the result zero-extended)
    void ShiftCl(bool left, bool w64, TGp r);
    // r shifted by n bits as 64 bits (right: logical)
    void ShiftImm(bool left, TGp r, uint8_t n);
    void SarImm(TGp r, uint8_t n); // arithmetic
    void Neg(TGp r);
    void Not(TGp r);
    void Test(TGp a, TGp b);
    void Bt(TGp bits, TGp index);
    void Lea(TGp dst, TMem src);
    // dst := 1 when the condition holds, else 0 (dst one of RAX, RCX, RDX, RBX)
    void Set(TCond c, TGp dst);

    void Jcc(TCond c, TAsmLabel l);
    void Jmp(TAsmLabel l);
    void JmpReg(TGp r);
    // native calls: to a label of this code, or to the address a register holds
    void CallLabel(TAsmLabel l);
    void CallReg(TGp r);
    void LeaLabel(TGp dst, TAsmLabel l);
    void Ret();
    void Push(TGp r);
    void Pop(TGp r);
    // A 32-bit entry holding the distance from the label base to the label to.
    void Offset32(TAsmLabel to, TAsmLabel base);

    // SSE2 scalar doubles
    void Movsd(TXmm dst, TMem src);
    void Movsd(TMem dst, TXmm src);
    void Sd(TSse op, TXmm dst, TMem src);
    void Sd(TSse op, TXmm dst, TXmm src);
    void Cvtsi2sd(TXmm dst, TMem src);
    void Ucomisd(TXmm a, TXmm b);
    void Xorpd(TXmm dst, TXmm src);
    void Movq(TXmm dst, TGp src);
    void Movq(TGp dst, TXmm src);

    // x87: 80-bit (T) and 64-bit (Q) loads and stores, a 64-bit integer load
    void FldT(TMem src);
    void FstpT(TMem dst);
    void FldQ(TMem src);
    void FstpQ(TMem dst);
    void FildQ(TMem src);
    void FistpQ(TMem dst); // st0 as a 64-bit integer, rounded as the control word says, popped
    void Frndint();        // st0 rounded to an integer as the control word says
    void Faddp();
    void Fsubp(); // st1 - st0
    void Fmulp();
    void Fdivp(); // st1 / st0
    void Fldz();
    void Fucomip();     // st0 against st1, into the flags, st0 popped
    void FstpSt0();     // pops st0
    void Fxch();        // st0 and st1 swapped
    void FldSt(int i);  // pushes a copy of st(i)
    void FstpSt(int i); // st(i) := st0, popped
    // st0 := st0 op st(i), op one of Add, Sub, Mul, Div
    void FopSt0(TSse op, int i);
    // the class of st0 into AX's C0 bit (AH bit 0): set for NaN and infinities (fxam, fnstsw ax)
    void FxamToAx();
    void TestAh(uint8_t mask);

    // The code with every jump patched; every label used must be bound.
    std::vector<uint8_t> Finish();

private:
    void Byte(uint8_t b) { FCode.push_back(b); }
    void Dword(uint32_t v);
    void Rex(bool w, int reg, int index, int base, bool force = false);
    void ModRm(int reg, const TMem& m);
    // prefix (0: none), REX.W, an opcode of one or two bytes (op2 < 0: one), reg field, memory operand
    void OpM(uint8_t prefix, bool w, int op1, int op2, int reg, const TMem& m, bool forceRex = false);
    void OpR(uint8_t prefix, bool w, int op1, int op2, int reg, int rm, bool forceRex = false);
    void Rel32(TAsmLabel l);

    struct TFixup {
        size_t At;     // where the 32-bit field is
        int32_t Label; // the label it reaches
        int32_t Base;  // -1: relative to the end of the field; else a label the distance is from
    };
    std::vector<uint8_t> FCode;
    std::vector<int64_t> FLabels;
    std::vector<TFixup> FFixups;
};

} // namespace ScriptJit
