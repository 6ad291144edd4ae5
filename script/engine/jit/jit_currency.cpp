#include "script/engine/jit/jit_compiler_impl.h"

// The templates of Currency values in their cells (I the value times 10000).
namespace ScriptJit {

// Whether a cell's kind, Sub and Aux fill the 64 bits from its kind on, so that one store makes a
// Currency's (Kind, then Sub, then Aux after two bytes of padding).
bool TRegionCompiler::CurrencyLayout() const {
    return FL.Kind % 8 == 0 && FL.Sub == FL.Kind + 1 && FL.Aux == FL.Kind + 4 && FL.Kind + 8 <= kCell;
}

// The register at off holds nothing to release (so that a value may be written over it as bytes),
// else the exit of i.
void TRegionCompiler::TrivialOrExit(int32_t off, uint32_t i) {
    CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Str));
    FA.Jcc(TCond::AE, Exit(i));
}

// R(A) := the Currency in RAX: its value alone into a register that always holds one, else as
// TScriptValue::Curr makes it over what holds nothing to release (another leaves i to the run loop).
void TRegionCompiler::CurrencyOut(const TIns& in, uint32_t i, uint16_t flags) {
    if (flags & ScriptVm::kCurrencyCell) {
        StoreI(in.A, RAX);
        return;
    }
    TrivialOrExit(in.A, i);
    FA.Mov(R(in.A), RAX);
    FA.MovImm(R(in.A + FL.Kind), static_cast<int32_t>(TScriptValueKind::Currency));
}

// st0 := st0 * 10000 (up) or st0 / 10000, rounded once to 80 bits as the run loop's long double is.
void TRegionCompiler::ScaleBy10000(bool up) {
    FA.MovImm(kSpill, 10000);
    FA.FildQ(kSpill);
    if (up)
        FA.Fmulp();
    else
        FA.Fdivp();
}

// RAX := st0 (popped) rounded to an integer as nearbyintl rounds it. One past the range (the
// conversion's "integer indefinite", which the lowest Currency shares) leaves i to the run loop,
// which raises or takes that lowest value.
void TRegionCompiler::ScaledToRax(uint32_t i) {
    FA.Frndint();
    FA.FistpQ(kSpill);
    FA.Mov(RAX, kSpill);
    FA.MovImm(RCX, INT64_MIN);
    FA.Alu(TAlu::Cmp, RAX, RCX);
    FA.Jcc(TCond::E, Exit(i));
}

// RAX := the product p in RAX over 10000, rounded half to even (R8 scratch). For a product of 64 bits
// this is what the run loop's 80-bit steps give: p is exact there, and its quotient (below 2^50)
// rounded to 64 significant bits moves by less than 2^-15, under the ten-thousandth between two
// remainders, so that it rounds to the same integer and only an exact half is a tie.
void TRegionCompiler::RoundedTenThousandth() {
    const TAsmLabel done = FA.NewLabel(), away = FA.NewLabel();
    FA.Mov(R8, RAX);
    FA.MovImm(RDX, 0x346DC5D63886594B); // p / 10000 toward zero, as compilers divide by it
    FA.ImulWide(RDX);
    FA.SarImm(RDX, 11);
    FA.Mov(RAX, R8);
    FA.SarImm(RAX, 63);
    FA.Alu(TAlu::Sub, RDX, RAX);
    FA.ImulImm(RCX, RDX, 10000); // the remainder, of p's sign
    FA.Mov(RAX, R8);
    FA.Alu(TAlu::Sub, RAX, RCX);
    FA.Mov(RCX, RAX); // its sign (-1 or 0), and its magnitude
    FA.SarImm(RCX, 63);
    FA.Alu(TAlu::Xor, RAX, RCX);
    FA.Alu(TAlu::Sub, RAX, RCX);
    FA.AluImm(TAlu::Cmp, RAX, 5000);
    FA.Jcc(TCond::L, done);
    FA.Jcc(TCond::G, away);
    FA.Mov(RAX, RDX); // a tie: away only from an odd quotient
    FA.AluImm(TAlu::And, RAX, 1);
    FA.Jcc(TCond::E, done);
    FA.Bind(away);
    FA.AluImm(TAlu::Or, RCX, 1);
    FA.Alu(TAlu::Add, RDX, RCX);
    FA.Bind(done);
    FA.Mov(RAX, RDX);
}

// The reference in the register at off names a Currency: a cell of one, or one stored unboxed (RDX:
// the address of its 64 bits either way), else the exit of i.
void TRegionCompiler::CurrencyRefOrExit(int32_t off, uint32_t i) {
    const TAsmLabel done = FA.NewLabel();
    CmpByte(R(off + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Ref));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Mov(RDX, R(off));
    CmpByte(R(off + FL.Sub), static_cast<uint8_t>(TScriptStore::Cur));
    FA.Jcc(TCond::E, done);
    FA.AluImm(TAlu::Cmp, RCX, static_cast<uint8_t>(TScriptStore::Value)); // the store, still in RCX
    FA.Jcc(TCond::NE, Exit(i));
    CmpByte(At(RDX, FL.Kind), static_cast<uint8_t>(TScriptValueKind::Currency));
    FA.Jcc(TCond::NE, Exit(i));
    FA.Bind(done);
}

bool TRegionCompiler::EmitCurrency(const TIns& in, uint32_t i) {
    if (!CurrencyLayout())
        return false;
    switch (in.Op) {
    case TOp::AddC: // SetCurrency(R(A), CurrencySum(R(B).I, R(C).I)): an overflow raised in the run loop
    case TOp::SubC:
        LoadI(RAX, in.B);
        AluI(in.Op == TOp::AddC ? TAlu::Add : TAlu::Sub, RAX, in.C);
        FA.Jcc(TCond::O, Exit(i));
        CurrencyOut(in, i, in.X);
        return true;
    case TOp::NegC: // SetCurrency(R(A), CurrencySum(0, R(B).I, true))
        FA.MovImm(RAX, 0);
        AluI(TAlu::Sub, RAX, in.B);
        FA.Jcc(TCond::O, Exit(i));
        CurrencyOut(in, i, in.X);
        return true;
    case TOp::MulC: { // SetCurrency(R(A), CurrencyProduct(R(B).I, R(C).I))
        const TAsmLabel wide = FA.NewLabel(), out = FA.NewLabel();
        LoadI(RAX, in.B);
        ImulI(RAX, in.C);
        FA.Jcc(TCond::O, wide);
        RoundedTenThousandth();
        FA.Jmp(out);
        FA.Bind(wide); // in the run loop's 80-bit steps
        FA.FildQ(IntIn(in.B));
        FA.FildQ(IntIn(in.C));
        FA.Fmulp();
        ScaleBy10000(false);
        ScaledToRax(i);
        FA.Bind(out);
        CurrencyOut(in, i, in.X);
        return true;
    }
    case TOp::I2C: // SetCurrency(R(A), IntToCurrency(R(B).I)): past the range in the run loop
        LoadI(RAX, in.B);
        FA.ImulImm(RAX, RAX, 10000);
        FA.Jcc(TCond::O, Exit(i));
        CurrencyOut(in, i, in.X);
        return true;
    case TOp::C2F: // R(A).FX.V = R(B).I / 10000, in 80 bits
        FA.FildQ(IntIn(in.B));
        ScaleBy10000(false);
        FA.FstpT(R(in.A));
        return true;
    case TOp::F2C: // SetCurrency(R(A), FloatToCurrency(R(B).FX.V)): one too big in the run loop
        FA.FldT(R(in.B));
        ScaleBy10000(true);
        ScaledToRax(i);
        CurrencyOut(in, i, in.X);
        return true;
    case TOp::LdRefC: // LoadCurrencyRef(R(A), R(B))
        if (FRecord)  // the cell may be one of this frame's: none kept in a register
            FRecord->Globals = true;
        CurrencyRefOrExit(in.B, i);
        FA.Mov(RAX, At(RDX));
        CurrencyOut(in, i, in.X);
        return true;
    case TOp::StRefC: // StoreCurrencyRef(R(B), R(A), X)
        if (FRecord)
            FRecord->Globals = true;
        if (!(in.X & ScriptVm::kCurrencyCell)) {
            CmpByte(R(in.A + FL.Kind), static_cast<uint8_t>(TScriptValueKind::Currency));
            FA.Jcc(TCond::NE, Exit(i));
        }
        CurrencyRefOrExit(in.B, i);
        LoadI(RAX, in.A);
        FA.Mov(At(RDX), RAX);
        return true;
    case TOp::LdElemC: // SetCurrency(R(A), ReadAs<int64_t>(ElementAt(ARR(), R(C).I, D)), E)
        FA.Mov(RAX, At(Element(in, in.C, in.D, false, i)));
        CurrencyOut(in, i, static_cast<uint16_t>(in.E));
        return true;
    case TOp::StElemC: { // WriteAs<int64_t>(ElementToWrite(...), R(A).I)
        const TGp e = Element(in, in.C, in.D, Static(in), i);
        LoadI(RCX, in.A);
        FA.Mov(At(e), RCX);
        return true;
    }
    default:
        return false;
    }
}

} // namespace ScriptJit
