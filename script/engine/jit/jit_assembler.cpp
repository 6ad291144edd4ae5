/*
 * Emits x86-64 machine code into a byte buffer, one instruction per call. Most instructions go
 * through OpM, for a memory operand, or OpR, for a register operand. These write an optional
 * prefix, then a REX byte when one is needed, the opcode bytes and the ModRM byte; OpM uses ModRm
 * to add SIB and displacement bytes. Jumps, calls and label addresses write a zero 32-bit field
 * and record a fixup. NewLabel and Bind track label offsets. Finish must come last: it patches
 * every fixup with its label distance and hands over the buffer.
 */
#include "script/engine/jit/jit_assembler.h"

#include <stdexcept>

namespace ScriptJit {

namespace {

bool FitsInt8(int64_t v) {
    return v >= -128 && v <= 127;
}

bool FitsInt32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// A byte register of 4..7 is SPL..DIL only with a REX prefix (else AH..BH).
bool NeedsByteRex(int r) {
    return r >= 4 && r < 8;
}

} // namespace

TAsmLabel TAssembler::NewLabel() {
    // -1 marks a label that is not bound yet. Finish refuses any fixup that still refers to one.
    FLabels.push_back(-1);
    return {static_cast<int32_t>(FLabels.size() - 1)};
}

void TAssembler::Bind(TAsmLabel l) {
    // A label is bound to the offset of the next byte to be emitted.
    FLabels[static_cast<size_t>(l.Id)] = static_cast<int64_t>(FCode.size());
}

void TAssembler::Dword(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        Byte(static_cast<uint8_t>(v >> (8 * i)));
}

void TAssembler::Rex(bool w, int reg, int index, int base, bool force) {
    // The register numbers 8..15 put their high bit into the REX R, X or B bit. For example, w
    // with reg 9 gives 0x4C. An index of -1 means there is no index register.
    const int rex = 0x40 | (w ? 8 : 0) | ((reg >> 3) & 1) << 2 | ((index >= 0 ? index >> 3 : 0) & 1) << 1 |
                    ((base >> 3) & 1);
    // A REX byte with no bits set is omitted, unless force is given, as for byte registers 4..7.
    if (rex != 0x40 || force)
        Byte(static_cast<uint8_t>(rex));
}

void TAssembler::ModRm(int reg, const TMem& m) {
    const int base = m.Base & 7;
    // A base of RSP or R12 (low bits 4) in the ModRM field means a SIB byte follows, so such a
    // base always gets one.
    const bool sib = m.Index >= 0 || base == RSP;
    // Mod 0 with a base of RBP or R13 (low bits 5) means RIP-relative addressing, so those bases
    // take mod 1 even at displacement 0. For example, [rbp] emits disp8 0, [rbx+8] uses mod 1, and
    // [rbx+200] uses mod 2 with four bytes.
    const int mod = m.Disp == 0 && base != RBP ? 0 : FitsInt8(m.Disp) ? 1 : 2;
    Byte(static_cast<uint8_t>(mod << 6 | (reg & 7) << 3 | (sib ? 4 : base)));
    if (sib)
        Byte(static_cast<uint8_t>(m.Scale << 6 | ((m.Index >= 0 ? m.Index : int{RSP}) & 7) << 3 | base));
    if (mod == 1)
        Byte(static_cast<uint8_t>(m.Disp));
    else if (mod == 2)
        Dword(static_cast<uint32_t>(m.Disp));
}

void TAssembler::OpM(uint8_t prefix, bool w, int op1, int op2, int reg, const TMem& m, bool forceRex) {
    if (prefix)
        Byte(prefix);
    Rex(w, reg, m.Index, m.Base, forceRex);
    Byte(static_cast<uint8_t>(op1));
    if (op2 >= 0)
        Byte(static_cast<uint8_t>(op2));
    ModRm(reg, m);
}

void TAssembler::OpR(uint8_t prefix, bool w, int op1, int op2, int reg, int rm, bool forceRex) {
    if (prefix)
        Byte(prefix);
    Rex(w, reg, -1, rm, forceRex);
    Byte(static_cast<uint8_t>(op1));
    if (op2 >= 0)
        Byte(static_cast<uint8_t>(op2));
    // Mod 3 selects the register form, with rm taken as a register.
    Byte(static_cast<uint8_t>(0xC0 | (reg & 7) << 3 | (rm & 7)));
}

void TAssembler::Mov(TGp dst, TMem src) {
    OpM(0, true, 0x8B, -1, dst, src);
}

void TAssembler::Mov(TMem dst, TGp src) {
    OpM(0, true, 0x89, -1, src, dst);
}

void TAssembler::Mov(TGp dst, TGp src) {
    OpR(0, true, 0x89, -1, src, dst);
}

void TAssembler::MovImm(TGp dst, int64_t v) {
    // An immediate that fits in 32 bits uses the sign-extended 7-byte form. Otherwise the 10-byte
    // form with a full 64-bit immediate is used.
    if (FitsInt32(v)) {
        OpR(0, true, 0xC7, -1, 0, dst);
        Dword(static_cast<uint32_t>(v));
        return;
    }
    Rex(true, 0, -1, dst);
    Byte(static_cast<uint8_t>(0xB8 + (dst & 7)));
    Dword(static_cast<uint32_t>(v));
    Dword(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

void TAssembler::MovImm(TMem dst, int32_t v) {
    OpM(0, true, 0xC7, -1, 0, dst);
    Dword(static_cast<uint32_t>(v));
}

void TAssembler::LoadS(TWidth w, TGp dst, TMem src) {
    switch (w) {
    case TWidth::B8:
        return OpM(0, true, 0x0F, 0xBE, dst, src);
    case TWidth::B16:
        return OpM(0, true, 0x0F, 0xBF, dst, src);
    case TWidth::B32:
        return OpM(0, true, 0x63, -1, dst, src);
    case TWidth::B64:
        return Mov(dst, src);
    }
}

void TAssembler::LoadZ(TWidth w, TGp dst, TMem src) {
    switch (w) {
    case TWidth::B8:
        // The 32-bit load (B32) goes without REX.W because writing a 32-bit register clears the
        // upper half, which gives the zero extension.
        return OpM(0, false, 0x0F, 0xB6, dst, src);
    case TWidth::B16:
        return OpM(0, false, 0x0F, 0xB7, dst, src);
    case TWidth::B32:
        return OpM(0, false, 0x8B, -1, dst, src);
    case TWidth::B64:
        return Mov(dst, src);
    }
}

void TAssembler::Store(TWidth w, TMem dst, TGp src) {
    switch (w) {
    case TWidth::B8:
        // Storing the byte of registers 4..7 needs a REX prefix, or the encoding names AH..BH
        // instead.
        return OpM(0, false, 0x88, -1, src, dst, NeedsByteRex(src));
    case TWidth::B16:
        return OpM(0x66, false, 0x89, -1, src, dst);
    case TWidth::B32:
        return OpM(0, false, 0x89, -1, src, dst);
    case TWidth::B64:
        return Mov(dst, src);
    }
}

void TAssembler::StoreImm(TWidth w, TMem dst, int32_t v) {
    switch (w) {
    case TWidth::B8:
        OpM(0, false, 0xC6, -1, 0, dst);
        Byte(static_cast<uint8_t>(v));
        return;
    case TWidth::B16:
        OpM(0x66, false, 0xC7, -1, 0, dst);
        // A 16-bit immediate is written as two bytes, low byte first.
        Byte(static_cast<uint8_t>(v));
        Byte(static_cast<uint8_t>(v >> 8));
        return;
    case TWidth::B32:
        OpM(0, false, 0xC7, -1, 0, dst);
        Dword(static_cast<uint32_t>(v));
        return;
    case TWidth::B64:
        // A 64-bit store takes the 32-bit immediate sign-extended.
        return MovImm(dst, v);
    }
}

void TAssembler::ExtendS(TWidth w, TGp r) {
    switch (w) {
    case TWidth::B8:
        return OpR(0, true, 0x0F, 0xBE, r, r);
    case TWidth::B16:
        return OpR(0, true, 0x0F, 0xBF, r, r);
    case TWidth::B32:
        return OpR(0, true, 0x63, -1, r, r);
    case TWidth::B64:
        return;
    }
}

void TAssembler::ExtendZ(TWidth w, TGp r) {
    switch (w) {
    case TWidth::B8:
        return OpR(0, false, 0x0F, 0xB6, r, r, NeedsByteRex(r));
    case TWidth::B16:
        return OpR(0, false, 0x0F, 0xB7, r, r);
    case TWidth::B32:
        // A 32-bit move of a register onto itself clears its upper 32 bits.
        return OpR(0, false, 0x89, -1, r, r);
    case TWidth::B64:
        return;
    }
}

void TAssembler::Alu(TAlu op, TGp dst, TMem src) {
    // The op number selects the register-destination opcode, op*8+3. The immediate forms use the
    // same number as the ModRM /digit of the 0x83 and 0x81 group.
    OpM(0, true, static_cast<int>(op) * 8 + 3, -1, dst, src);
}

void TAssembler::Alu(TAlu op, TGp dst, TGp src) {
    OpR(0, true, static_cast<int>(op) * 8 + 3, -1, dst, src);
}

void TAssembler::AluImm(TAlu op, TGp dst, int32_t v) {
    // The imm8 form (0x83) is sign-extended, so it is used only when the value fits in -128..127.
    // For example, 100 takes 1 byte and 1000 takes 4 bytes.
    if (FitsInt8(v)) {
        OpR(0, true, 0x83, -1, static_cast<int>(op), dst);
        Byte(static_cast<uint8_t>(v));
    } else {
        OpR(0, true, 0x81, -1, static_cast<int>(op), dst);
        Dword(static_cast<uint32_t>(v));
    }
}

void TAssembler::AluImm(TAlu op, TMem dst, int32_t v, bool w64) {
    if (FitsInt8(v)) {
        OpM(0, w64, 0x83, -1, static_cast<int>(op), dst);
        Byte(static_cast<uint8_t>(v));
    } else {
        OpM(0, w64, 0x81, -1, static_cast<int>(op), dst);
        Dword(static_cast<uint32_t>(v));
    }
}

void TAssembler::CmpByte(TMem m, uint8_t v) {
    OpM(0, false, 0x80, -1, static_cast<int>(TAlu::Cmp), m);
    Byte(v);
}

void TAssembler::Imul(TGp dst, TMem src) {
    OpM(0, true, 0x0F, 0xAF, dst, src);
}

void TAssembler::Imul(TGp dst, TGp src) {
    OpR(0, true, 0x0F, 0xAF, dst, src);
}

void TAssembler::ImulImm(TGp dst, TGp src, int32_t v) {
    OpR(0, true, 0x69, -1, dst, src);
    Dword(static_cast<uint32_t>(v));
}

void TAssembler::Cqo() {
    // This sign-extends RAX into RDX, which must come before Idiv, since Idiv divides RDX:RAX.
    Byte(0x48);
    Byte(0x99);
}

void TAssembler::Idiv(TGp divisor) {
    OpR(0, true, 0xF7, -1, 7, divisor);
}

void TAssembler::ShiftCl(bool left, bool w64, TGp r) {
    OpR(0, w64, 0xD3, -1, left ? 4 : 5, r);
}

void TAssembler::ShiftImm(bool left, TGp r, uint8_t n) {
    OpR(0, true, 0xC1, -1, left ? 4 : 5, r);
    Byte(n);
}

void TAssembler::SarImm(TGp r, uint8_t n) {
    OpR(0, true, 0xC1, -1, 7, r);
    Byte(n);
}

void TAssembler::ImulWide(TGp src) {
    OpR(0, true, 0xF7, -1, 5, src);
}

void TAssembler::Neg(TGp r) {
    OpR(0, true, 0xF7, -1, 3, r);
}

void TAssembler::Not(TGp r) {
    OpR(0, true, 0xF7, -1, 2, r);
}

void TAssembler::Test(TGp a, TGp b) {
    // The ModRM reg field holds b and the rm field holds a. The order does not matter for TEST.
    OpR(0, true, 0x85, -1, b, a);
}

void TAssembler::Bt(TGp bits, TGp index) {
    OpR(0, true, 0x0F, 0xA3, index, bits);
}

void TAssembler::Lea(TGp dst, TMem src) {
    OpM(0, true, 0x8D, -1, dst, src);
}

void TAssembler::Set(TCond c, TGp dst) {
    OpR(0, false, 0x0F, 0x90 + static_cast<int>(c), 0, dst, NeedsByteRex(dst));
    // SETcc writes only the low byte, so the register is zero-extended to make the whole register
    // 0 or 1.
    ExtendZ(TWidth::B8, dst);
}

void TAssembler::Rel32(TAsmLabel l) {
    // The fixup records where the 32-bit field starts. A Base of -1 means the distance is measured
    // from the end of that field.
    FFixups.push_back({FCode.size(), l.Id, -1});
    Dword(0);
}

void TAssembler::Jcc(TCond c, TAsmLabel l) {
    Byte(0x0F);
    Byte(static_cast<uint8_t>(0x80 + static_cast<int>(c)));
    Rel32(l);
}

void TAssembler::Jmp(TAsmLabel l) {
    Byte(0xE9);
    Rel32(l);
}

void TAssembler::JmpReg(TGp r) {
    OpR(0, false, 0xFF, -1, 4, r);
}

void TAssembler::CallLabel(TAsmLabel l) {
    Byte(0xE8);
    Rel32(l);
}

void TAssembler::CallReg(TGp r) {
    OpR(0, false, 0xFF, -1, 2, r);
}

void TAssembler::LeaLabel(TGp dst, TAsmLabel l) {
    Rex(true, dst, -1, 0);
    Byte(0x8D);
    // Mod 0 with rm 5 means RIP-relative addressing. The rel32 field is the last part of the
    // instruction, so its end is the RIP the CPU uses.
    Byte(static_cast<uint8_t>((dst & 7) << 3 | 5)); // [rip + rel32]
    Rel32(l);
}

void TAssembler::Ret() {
    Byte(0xC3);
}

void TAssembler::Push(TGp r) {
    Rex(false, 0, -1, r);
    Byte(static_cast<uint8_t>(0x50 + (r & 7)));
}

void TAssembler::Pop(TGp r) {
    Rex(false, 0, -1, r);
    Byte(static_cast<uint8_t>(0x58 + (r & 7)));
}

void TAssembler::Offset32(TAsmLabel to, TAsmLabel base) {
    // This stores the distance between two labels, to minus base, rather than a distance from this
    // field.
    FFixups.push_back({FCode.size(), to.Id, base.Id});
    Dword(0);
}

void TAssembler::Movsd(TXmm dst, TMem src) {
    OpM(0xF2, false, 0x0F, 0x10, dst, src);
}

void TAssembler::Movsd(TMem dst, TXmm src) {
    OpM(0xF2, false, 0x0F, 0x11, src, dst);
}

void TAssembler::Sd(TSse op, TXmm dst, TMem src) {
    OpM(0xF2, false, 0x0F, static_cast<int>(op), dst, src);
}

void TAssembler::Sd(TSse op, TXmm dst, TXmm src) {
    OpR(0xF2, false, 0x0F, static_cast<int>(op), dst, src);
}

void TAssembler::Cvtsi2sd(TXmm dst, TMem src) {
    OpM(0xF2, true, 0x0F, 0x2A, dst, src);
}

void TAssembler::Ucomisd(TXmm a, TXmm b) {
    OpR(0x66, false, 0x0F, 0x2E, a, b);
}

void TAssembler::Xorpd(TXmm dst, TXmm src) {
    OpR(0x66, false, 0x0F, 0x57, dst, src);
}

void TAssembler::Movq(TXmm dst, TGp src) {
    OpR(0x66, true, 0x0F, 0x6E, dst, src);
}

void TAssembler::Movq(TGp dst, TXmm src) {
    OpR(0x66, true, 0x0F, 0x7E, src, dst);
}

void TAssembler::FldT(TMem src) {
    OpM(0, false, 0xDB, -1, 5, src);
}

void TAssembler::FstpT(TMem dst) {
    OpM(0, false, 0xDB, -1, 7, dst);
}

void TAssembler::FldQ(TMem src) {
    OpM(0, false, 0xDD, -1, 0, src);
}

void TAssembler::FstpQ(TMem dst) {
    OpM(0, false, 0xDD, -1, 3, dst);
}

void TAssembler::FildQ(TMem src) {
    OpM(0, false, 0xDF, -1, 5, src);
}

void TAssembler::FistpQ(TMem dst) {
    OpM(0, false, 0xDF, -1, 7, dst);
}

void TAssembler::Frndint() {
    Byte(0xD9);
    Byte(0xFC);
}

void TAssembler::Faddp() {
    Byte(0xDE);
    Byte(0xC1);
}

void TAssembler::Fsubp() {
    Byte(0xDE);
    Byte(0xE9);
}

void TAssembler::Fmulp() {
    Byte(0xDE);
    Byte(0xC9);
}

void TAssembler::Fdivp() {
    Byte(0xDE);
    Byte(0xF9);
}

void TAssembler::Fldz() {
    Byte(0xD9);
    Byte(0xEE);
}

void TAssembler::Fucomip() {
    Byte(0xDF);
    Byte(0xE9);
}

void TAssembler::FstpSt0() {
    Byte(0xDD);
    Byte(0xD8);
}

void TAssembler::Fxch() {
    Byte(0xD9);
    Byte(0xC9);
}

void TAssembler::FldSt(int i) {
    Byte(0xD9);
    Byte(static_cast<uint8_t>(0xC0 + i));
}

void TAssembler::FstpSt(int i) {
    Byte(0xDD);
    Byte(static_cast<uint8_t>(0xD8 + i));
}

void TAssembler::FopSt0(TSse op, int i) {
    uint8_t base = 0xC0;
    // Each case gives the second byte of st0 = st0 op st(i). The default, Add, uses base 0xC0.
    switch (op) {
    case TSse::Sub:
        base = 0xE0;
        break;
    case TSse::Mul:
        base = 0xC8;
        break;
    case TSse::Div:
        base = 0xF0;
        break;
    default:
        break;
    }
    Byte(0xD8);
    Byte(static_cast<uint8_t>(base + i));
}

void TAssembler::FxamToAx() {
    Byte(0xD9); // fxam
    Byte(0xE5);
    Byte(0xDF); // fnstsw ax
    Byte(0xE0);
}

void TAssembler::TestAh(uint8_t mask) {
    Byte(0xF6);
    Byte(0xC4);
    // Tests the x87 status bits that FxamToAx left in AH against the mask.
    Byte(mask);
}

std::vector<uint8_t> TAssembler::Finish() {
    for (const TFixup& f : FFixups) {
        const int64_t to = FLabels[static_cast<size_t>(f.Label)];
        const int64_t from =
            f.Base < 0 ? static_cast<int64_t>(f.At) + 4 : FLabels[static_cast<size_t>(f.Base)];
        if (to < 0 || from < 0)
            throw std::logic_error("machine code: a label used and never bound");
        const auto rel = static_cast<uint32_t>(static_cast<int32_t>(to - from));
        for (int i = 0; i < 4; ++i)
            FCode[f.At + static_cast<size_t>(i)] = static_cast<uint8_t>(rel >> (8 * i));
    }
    // The fixups are cleared and the code buffer is moved out, so the assembler is left empty
    // after Finish.
    FFixups.clear();
    return std::move(FCode);
}

} // namespace ScriptJit
