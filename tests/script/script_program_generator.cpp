/*
 * Builds random script programs from one std::mt19937_64 stream. Program lays them out in a fixed
 * order: declarations, the routines, start values, a main loop of random statements with clamps on
 * the Doubles, a loop of floating sums, and the printing tail. Statement, IntExpr, DoubleExpr and
 * their atoms recurse and draw every choice through Pick and Chance. Arith, Shift and Operand
 * never draw: they only work out the kind the engine gives an expression and, under the spelling
 * flags, wrap it in casts. That keeps the sequence of draws, and so the program, the same in every
 * spelling.
 */
#include "script_program_generator.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

using Kind = TScriptProgramGenerator::Kind;
using Expr = TScriptProgramGenerator::Expr;

// The integer variables of every width, and the places of integers in arrays and records; Byte,
// ShortInt, Word and SmallInt are computed with as Integers.
constexpr std::array kIntVars = {"gI", "gL", "gB", "gS", "gW", "gM", "gC", "r.A", "r.B"};
// Parallel to kIntVars index by index, so both arrays must keep the same length and order: gC is
// the only Card32, gL and r.B are Int64.
constexpr std::array kIntKinds = {Kind::Int32, Kind::Int64,  Kind::Int32, Kind::Int32, Kind::Int32,
                                  Kind::Int32, Kind::Card32, Kind::Int32, Kind::Int64};
// Statements only assign these three Doubles; gX and gY are written only by the last loop in
// Program.
constexpr std::array kDoubleVars = {"gD", "gE", "r.D"};
// Statement reads indices 0, 1, 4 and 5 as +, -, or and xor, so this order matters.
constexpr std::array kOps = {"+", "-", "*", "and", "or", "xor"};
constexpr std::array kCompares = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
// DoubleExpr picks a divisor with Pick(8), so the list needs at least eight entries, and none of
// them is zero. "3" and "7" carry no dot, so Literal types them as Int32.
constexpr std::array kDoubleConsts = {"0.5", "0.25", "1.5", "3", "0.1", "2.75", "1e-3", "7"};

// gA and gR are dynamic and get their sizes, 16 and 4, from SetLength in Program. Every generated
// index is masked with and 15, 7 or 3, which in two's complement lands in the bounds even for a
// negative value.
const char* kDeclarations = R"(type
  TRec = record
    A: Integer;
    B: Int64;
    D: Double;
  end;
var
  gI: Integer; gL: Int64; gB: Byte; gS: ShortInt; gW: Word; gM: SmallInt; gC: Cardinal;
  gD, gE, gX, gY: Double;
  gA: array of Integer;
  gF: array[0..7] of Double;
  gR: array of TRec;
  gT: array[0..3] of TRec;
  r: TRec;
  i, j, k, n: Integer;
)";

// Prints each variable and each element of the four arrays, with loop bounds matching their sizes,
// then closes the program with "end.".
const char* kEnd = R"(  Print('gI ' + IntToStr(gI));
  Print('gL ' + IntToStr(gL));
  Print('gB ' + IntToStr(gB));
  Print('gS ' + IntToStr(gS));
  Print('gW ' + IntToStr(gW));
  Print('gM ' + IntToStr(gM));
  Print('gC ' + IntToStr(gC));
  Print('gD ' + FloatToStr(gD));
  Print('gE ' + FloatToStr(gE));
  Print('gX ' + FloatToStr(gX));
  Print('gY ' + FloatToStr(gY));
  Print('r ' + IntToStr(r.A) + ' ' + IntToStr(r.B) + ' ' + FloatToStr(r.D));
  for i := 0 to 15 do
    Print('gA[' + IntToStr(i) + '] ' + IntToStr(gA[i]));
  for i := 0 to 7 do
    Print('gF[' + IntToStr(i) + '] ' + FloatToStr(gF[i]));
  for i := 0 to 3 do
    Print('gR[' + IntToStr(i) + '] ' + IntToStr(gR[i].A) + ' ' + IntToStr(gR[i].B) + ' ' + FloatToStr(gR[i].D));
  for i := 0 to 3 do
    Print('gT[' + IntToStr(i) + '] ' + IntToStr(gT[i].A) + ' ' + IntToStr(gT[i].B) + ' ' + FloatToStr(gT[i].D));
end.
)";

Expr Literal(const QString& text) {
    // A dot or an e marks a floating literal. "1e-3" is floating, while "7" is an Int32 literal.
    const bool isFloat = text.contains('.') || text.contains('e');
    if (isFloat) {
        const long double v = std::strtold(text.toLatin1().constData(), nullptr);
        // Rank 1 when the long double value survives a trip through double. For example, 0.5 comes
        // back unchanged and gets rank 1, while 0.1 changes and gets rank 0 wherever long double
        // is wider than double.
        return {text, Kind::Float, static_cast<long double>(static_cast<double>(v)) == v ? 1 : 0};
    }
    // a literal beyond Integer's range is an Int64, also when negated
    const qint64 magnitude = text.startsWith('-') ? -text.toLongLong() : text.toLongLong();
    // "4294967295" gives Int64. "-2147483648" has magnitude 2147483648, so it also becomes Int64,
    // although it fits an Integer.
    return {text, magnitude > INT32_MAX ? Kind::Int64 : Kind::Int32};
}

int RankOf(const Expr& e) {
    // An explicit rank from an earlier Arith wins. Otherwise a Double counts as 2, an Int64 as 0
    // (a double cannot hold every Int64), and Int32 or Card32 as 1.
    if (e.Rank >= 0)
        return e.Rank;
    return e.Type == Kind::Float ? 2 : e.Type == Kind::Int64 ? 0 : 1;
}

bool IsInteger(Kind k) {
    // Card32 counts as an integer here.
    return k != Kind::Float;
}

} // namespace

// What the engine computes l op r as: Cardinal for two Cardinals, Int64 when either side is an Int64
// or a Cardinal, Integer otherwise; Extended when either side is floating or the operator is "/".
Expr TScriptProgramGenerator::Arith(const Expr& l, const char* op, const Expr& r) {
    const QString o = QString::fromLatin1(op);
    // "/" always takes the floating path, even when both operands are integers.
    if (o == "/" || !IsInteger(l.Type) || !IsInteger(r.Type)) {
        const int a = RankOf(l), b = RankOf(r);
        // Double arithmetic only when both sides are at least exact in a double and one is a
        // Double. Worked cases: gD * 0.5 has ranks 2 and 1, giving rank 2; gD * 0.1 has ranks 2
        // and 0, giving 0; i / 3 has ranks 1 and 1, giving 0, which is Extended.
        const int rank = std::min(a, b) >= 1 && std::max(a, b) == 2 ? 2 : 0;
        return {"(" + Operand(l, rank) + " " + o + " " + Operand(r, rank) + ")", Kind::Float, rank};
    }
    const QString plain = "(" + l.Text + " " + o + " " + r.Text + ")";
    if (l.Type == Kind::Card32 && r.Type == Kind::Card32)
        return {FSpelling & Int32Casts ? "Cardinal" + plain : plain, Kind::Card32};
    // Any Int64 or Card32 operand, short of two Card32s, widens the operation to Int64.
    const bool wide =
        l.Type == Kind::Int64 || l.Type == Kind::Card32 || r.Type == Kind::Int64 || r.Type == Kind::Card32;
    if (!(FSpelling & Int32Casts))
        return {plain, wide ? Kind::Int64 : Kind::Int32};
    if (!wide)
        return {"Integer" + plain, Kind::Int32};
    // Under Int32Casts each side that is not already Int64 is cast. gI + gL becomes "(Int64(gI) +
    // gL)", and gI + i becomes "Integer((gI + i))".
    auto to64 = [](const Expr& e) { return e.Type == Kind::Int64 ? e.Text : "Int64(" + e.Text + ")"; };
    return {"(" + to64(l) + " " + o + " " + to64(r) + ")", Kind::Int64};
}

// A shift keeps the size of what it shifts, and its count is taken modulo that size.
Expr TScriptProgramGenerator::Shift(const Expr& l, bool left, int count) {
    const char* op = left ? "shl" : "shr";
    // Without Int32Casts the count, anything from 0 to 69, is written as drawn.
    if (!(FSpelling & Int32Casts))
        return {QStringLiteral("(%1 %2 %3)").arg(l.Text, op).arg(count), l.Type};
    if (l.Type == Kind::Int64)
        return {QStringLiteral("(%1 %2 %3)").arg(l.Text, op).arg(count & 63), l.Type};
    // A 32-bit value is cast to Cardinal for the shift and back to its own kind afterwards. A
    // count of 40 becomes 8 through count & 31.
    return {QStringLiteral("%1(Cardinal(%2) %3 %4)")
                .arg(l.Type == Kind::Card32 ? "Cardinal" : "Integer", l.Text, op)
                .arg(count & 31),
            l.Type};
}

// An operand of a floating operation of that rank, as the spelling writes it: widened to Extended
// for an Extended operation, a floating constant made a Double for a Double one.
QString TScriptProgramGenerator::Operand(const Expr& e, int rank) const {
    // Plain or Int32Casts spellings write the operand unchanged.
    if (!(FSpelling & ExtendedTemps))
        return e.Text;
    // In an Extended operation every operand is wrapped in kWiden, integers and Doubles alike.
    if (rank == 0)
        return QStringLiteral("%1(%2)").arg(kWiden, e.Text);
    // In a Double operation only a floating constant of rank 1 gets kNarrow. gD * 0.5 becomes "(gD
    // * Dbl64(0.5))", and integer operands stay bare.
    return e.Type == Kind::Float && RankOf(e) == 1 ? QStringLiteral("%1(%2)").arg(kNarrow, e.Text) : e.Text;
}

Expr TScriptProgramGenerator::IntVar() {
    // One index serves both arrays, so the name and its kind always agree.
    const auto at = static_cast<size_t>(Pick(static_cast<int>(kIntVars.size())));
    return {kIntVars[at], kIntKinds[at]};
}

Expr TScriptProgramGenerator::IntConst() {
    // Draws small, negative, 16-bit, truncated 32-bit and boundary constants.
    switch (Pick(6)) {
    case 0:
        return Literal(QString::number(Pick(10)));
    case 1:
        return Literal(QString::number(Pick(200) - 100));
    case 2:
        // This gives a value from -32768 to 32767 from one raw draw of the stream.
        return Literal(QString::number(static_cast<int64_t>(FRandom() % 65536) - 32768));
    case 3:
        // A 64-bit draw cut to its low 32 bits, so any Integer value can appear.
        return Literal(QString::number(static_cast<int32_t>(FRandom())));
    case 4:
        // These are the largest Integer and Cardinal. Literal types 4294967295 as Int64.
        return Literal(Chance(50) ? QStringLiteral("2147483647") : QStringLiteral("4294967295"));
    default:
        return Literal(QString::number(Pick(1000)));
    }
}

Expr TScriptProgramGenerator::IntAtom(int depth) {
    // At depth 0 Pick(7) reaches only cases 0 to 6, so division and shifts, which recurse with
    // depth - 1, need depth above 0. Cases 5 and 6 fall through to IntVar.
    switch (Pick(depth > 0 ? 9 : 7)) {
    case 0:
    case 1:
        return IntConst();
    case 2:
        return {QStringLiteral("i"), Kind::Int32};
    case 3:
        return {QStringLiteral("gA[(i + %1) and 15]").arg(Pick(16)), Kind::Int32};
    case 4: {
        const int at = Pick(4);
        const bool a = Chance(50);
        return {QStringLiteral("gR[(i + %1) and 3].%2").arg(at).arg(a ? "A" : "B"),
                a ? Kind::Int32 : Kind::Int64};
    }
    case 7: {
        const Expr l = IntAtom(depth - 1);
        const bool div = Chance(50);
        const bool positive = Chance(50);
        // The divisor is 1 to 9 or its negation, never 0, so div and mod here cannot fault.
        const int d = Pick(9) + 1;
        return Arith(l, div ? "div" : "mod", Literal(QString::number(positive ? d : -d)));
    }
    case 8: {
        const Expr l = IntAtom(depth - 1);
        const bool left = Chance(50);
        // Pick(70) may exceed the width, and Shift masks it when Int32Casts is set.
        return Shift(l, left, Pick(70));
    }
    default:
        return IntVar();
    }
}

Expr TScriptProgramGenerator::IntExpr(int depth) {
    // An atom 30% of the time, and always at depth 0. Otherwise one operator with two
    // subexpressions, the left one drawn first.
    if (depth <= 0 || Chance(30))
        return IntAtom(depth);
    const char* op = kOps[static_cast<size_t>(Pick(static_cast<int>(kOps.size())))];
    const Expr l = IntExpr(depth - 1);
    const Expr r = IntExpr(depth - 1);
    return Arith(l, op, r);
}

QString TScriptProgramGenerator::Condition() {
    // Gives an i mod m test, an Odd test or a comparison of two depth-1 atoms.
    switch (Pick(3)) {
    case 0: {
        const int m = Pick(5) + 2;
        return QStringLiteral("i mod %1 = %2").arg(m).arg(Pick(2));
    }
    case 1:
        return QStringLiteral("Odd(%1)").arg(IntAtom(1).Text);
    default: {
        const Expr l = IntAtom(1);
        const char* cmp = kCompares[static_cast<size_t>(Pick(static_cast<int>(kCompares.size())))];
        return l.Text + cmp + IntAtom(1).Text;
    }
    }
}

Expr TScriptProgramGenerator::DoubleAtom() {
    // Cases 4 to 6 fall to a Double variable, so a variable is named three times in seven. Case 3
    // puts an integer variable into a floating expression.
    switch (Pick(7)) {
    case 0:
        return Literal(kDoubleConsts[static_cast<size_t>(Pick(static_cast<int>(kDoubleConsts.size())))]);
    case 1:
        return {QStringLiteral("gF[(i + %1) and 7]").arg(Pick(8)), Kind::Float};
    case 2:
        return {QStringLiteral("gR[(i + %1) and 3].D").arg(Pick(4)), Kind::Float};
    case 3:
        return IntVar();
    default:
        return {kDoubleVars[static_cast<size_t>(Pick(static_cast<int>(kDoubleVars.size())))], Kind::Float};
    }
}

// A floating expression; two integer operands make an integer operation, as the engine types it.
Expr TScriptProgramGenerator::DoubleExpr(int depth) {
    if (depth <= 0 || Chance(30))
        return DoubleAtom();
    const int op = Pick(4);
    const Expr l = DoubleExpr(depth - 1);
    // Division by a nonzero constant from kDoubleConsts.
    if (op == 3)
        return Arith(l, "/", Literal(kDoubleConsts[static_cast<size_t>(Pick(8))]));
    const Expr r = DoubleExpr(depth - 1);
    return Arith(l, op == 0 ? "+" : op == 1 ? "-" : "*", r);
}

QString TScriptProgramGenerator::Statement(int depth) {
    // Drawn on every call, including calls that never use it, so that later draws line up.
    const Expr dvar = {kDoubleVars[static_cast<size_t>(Pick(static_cast<int>(kDoubleVars.size())))],
                       Kind::Float};
    // Below depth 2 cases 14 to 16 (if, case, for) are possible. That bounds the nesting, because
    // nested statements get depth + 1.
    switch (Pick(depth < 2 ? 17 : 14)) {
    case 0:
    case 1:
    case 2: {
        const Expr v = IntVar();
        if (Chance(25)) {
            // v := v + a - b: a chain of the additive level that starts with the variable itself
            const Expr a = IntAtom(1);
            // Pick(2) first chooses between the pairs, + or - against or or xor, and a second
            // Pick(2) picks within the pair.
            const char* op = kOps[static_cast<size_t>(Pick(2) ? Pick(2) : 4 + Pick(2))];
            const Expr b = IntAtom(1);
            // Arith nests as (v + a) op b, the order Pascal gives operators of one level left to
            // right.
            if (FSpelling & Int32Casts)
                return v.Text + " := " + Arith(Arith(v, "+", a), op, b).Text + ";";
            return QStringLiteral("%1 := %1 + %2 %3 %4;").arg(v.Text, a.Text, op, b.Text);
        }
        return v.Text + " := " + IntExpr(3).Text + ";";
    }
    case 3: {
        const Expr half = Arith(dvar, "*", Literal("0.5"));
        return dvar.Text + " := " + Arith(half, "+", DoubleExpr(2)).Text + ";";
    }
    case 4: {
        const Expr at = IntAtom(1);
        return QStringLiteral("gA[(%1) and 15] := %2;").arg(at.Text, IntExpr(2).Text);
    }
    case 5: {
        const Expr at = IntAtom(1);
        const Expr from = {QStringLiteral("gF[(i + %1) and 7]").arg(Pick(8)), Kind::Float};
        if (Chance(30)) { // a variable the loop may only read times a constant: worked out once
            const Expr step = Arith({"gE", Kind::Float}, "*", Literal("0.1"));
            return QStringLiteral("gF[(%1) and 7] := %2;").arg(at.Text, Arith(from, "-", step).Text);
        }
        const Expr quarter = Arith(from, "*", Literal("0.25"));
        return QStringLiteral("gF[(%1) and 7] := %2;").arg(at.Text, Arith(quarter, "+", DoubleExpr(1)).Text);
    }
    case 6: {
        const int at = Pick(4);
        const bool a = Chance(50);
        return QStringLiteral("gR[(i + %1) and 3].%2 := %3;").arg(at).arg(a ? "A" : "B").arg(IntExpr(2).Text);
    }
    case 7: {
        const Expr x = IntAtom(1);
        const bool l = Chance(50);
        const bool own = Chance(50);
        // Mix takes its second argument as a var Int64, so only gL or r.B can stand there.
        return QStringLiteral("gI := Mix(%1, %2, %3);")
            .arg(x.Text, l ? "gL" : "r.B",
                 own ? QStringLiteral("r") : QStringLiteral("gR[(i + %1) and 3]").arg(Pick(4)));
    }
    case 8: {
        if (Chance(50))
            return QStringLiteral("Scale(r, %1);").arg(DoubleExpr(1).Text);
        const int at = Pick(4);
        return QStringLiteral("Scale(gR[(i + %1) and 3], %2);").arg(at).arg(DoubleExpr(1).Text);
    }
    case 9: {
        const Expr half = Arith({"gD", Kind::Float}, "*", Literal("0.5"));
        // Near only computes on Doubles, so that compiled loops run it in place of its call
        const char* callee = Chance(50) ? "Dot" : "Near";
        const Expr dot = {QStringLiteral("%1(r, gR[(i + %2) and 3])").arg(callee).arg(Pick(4)), Kind::Float};
        return "gD := " + Arith(half, "+", dot).Text + ";";
    }
    case 10: {
        const bool inc = Chance(50);
        const Expr v = IntVar();
        // A second IntVar is drawn only when v is not a record field, so the number of draws
        // depends on v.
        const QString target = v.Text.startsWith("r.") ? QStringLiteral("gI") : IntVar().Text;
        return QStringLiteral("%1(%2, %3);").arg(inc ? "Inc" : "Dec", target).arg(Pick(300));
    }
    case 11: {
        const Expr x = IntAtom(1);
        // Risky divides by a variable that may hold 0. The EDivByZero handler then adds 1 to gI.
        return QStringLiteral("try gI := Risky(%1, %2); except on E: EDivByZero do gI := gI + 1; end;")
            .arg(x.Text, IntVar().Text);
    }
    case 12:
        // Chance(80) is drawn before FFloatFaults is tested, so turning faults off keeps the same
        // draws. Without faults it always calls Bump.
        if (Chance(80) || !FFloatFaults)
            return QStringLiteral("Bump(gR[(i + %1) and 3], r);").arg(Pick(4));
        // Abs(gE) + 1e300 squared exceeds the Double range. The handler resets gE to a value from
        // 0 to 8.
        return QStringLiteral("try gE := Abs(gE) + 1e300; gE := gE * gE; except on E: EOverflow do "
                              "gE := %1; end;")
            .arg(Pick(9));
    case 13: {
        // a whole record stored through a var parameter naming an element of either array
        const auto element = [this] {
            // Each call draws twice, so the second element in Put or PutCopy is a fresh one.
            return QStringLiteral("%1[(i + %2) and 3]").arg(Chance(50) ? "gR" : "gT").arg(Pick(4));
        };
        const QString to = element();
        switch (Pick(3)) {
        case 0:
            return QStringLiteral("Fill(%1, %2);").arg(to, IntAtom(1).Text);
        case 1:
            return QStringLiteral("Put(%1, %2);").arg(to, Chance(50) ? QStringLiteral("r") : element());
        default:
            return QStringLiteral("PutCopy(%1, %2);").arg(to, Chance(50) ? QStringLiteral("r") : element());
        }
    }
    case 14: {
        const QString cond = Condition();
        const QString then = Statements(1 + Pick(2), depth + 1);
        // The else branch always holds a single statement in its own block, and the ";" closes the
        // whole if.
        return "if " + cond + " then\n" + then + "\nelse\n" + Statements(1, depth + 1) + ";";
    }
    case 15: {
        // With m from 2 to 7, a remainder outside 0, 1, 3 and 4 to 6 goes to the else arm.
        QString s = QStringLiteral("case i mod %1 of\n").arg(Pick(6) + 2);
        s += QStringLiteral("0: %1\n").arg(Statement(depth + 1));
        s += QStringLiteral("1, 3: %1\n").arg(Statement(depth + 1));
        s += QStringLiteral("4..6: %1\n").arg(Statement(depth + 1));
        s += QStringLiteral("else\n%1\nend;").arg(Statement(depth + 1));
        return s;
    }
    default: {
        // A loop at depth 0 uses j and one at depth 1 uses k. Its body, at depth 2, cannot start
        // another loop, so neither counter is reused while it runs.
        const QString head =
            QStringLiteral("for %1 := 0 to %2 do\n").arg(depth == 0 ? "j" : "k").arg(Pick(4));
        return head + Statements(2, depth + 1) + ";";
    }
    }
}

QString TScriptProgramGenerator::Statements(int count, int depth) {
    QStringList lines;
    for (int k = 0; k < count; ++k)
        lines << Statement(depth);
    // The block has no trailing ";", and each caller adds its own.
    return "begin\n" + lines.join('\n') + "\nend";
}

QString TScriptProgramGenerator::Routines() {
    const Expr t = {"t", Kind::Int32};
    const bool times = Chance(50);
    // The step of Mix's var parameter: t times or minus a constant from 0 to 999, spelled through
    // Arith.
    const Expr step = Arith(t, times ? "*" : "-", Literal(QString::number(Pick(1000))));
    QString s = "function Mix(x: Integer; var y: Int64; const q: TRec): Integer;\nvar t: Integer;\nbegin\n";
    s += QStringLiteral("  t := x xor q.A;\n  y := y + %1;\n").arg(step.Text);
    s += QStringLiteral("  Result := t + Integer(y and $FFFF) + q.A * %1;\nend;\n\n").arg(Pick(7) + 1);
    const Expr scaled = Arith(Arith({"q.D", Kind::Float}, "*", Literal("0.5")), "+", {"s", Kind::Float});
    s += "procedure Scale(var q: TRec; s: Double);\nbegin\n";
    s += QStringLiteral("  q.D := %1;\n  q.A := q.A + %2;\n  q.B := q.B * 3 + q.A;\nend;\n\n")
             .arg(scaled.Text)
             .arg(Pick(9));
    const Expr dot =
        Arith(Arith(Arith({"a.D", Kind::Float}, "*", {"b.D", Kind::Float}), "*", Literal("0.001")), "+",
              Arith({"a.A", Kind::Int32}, "*", Literal("0.5")));
    s += "function Dot(const a, b: TRec): Double;\nbegin\n  Result := " + dot.Text + ";\nend;\n\n";
    // Written literally, so no spelling adds casts or wrappers to Near.
    s += "function Near(const a, b: TRec): Double;\nbegin\n  Result := a.D * b.D - b.A * a.D / 4;\nend;\n\n";
    // Risky is the only place a division by zero can arise, and only the try in Statement calls
    // it.
    s += "function Risky(x, y: Integer): Integer;\nbegin\n  Result := x div y;\nend;\n\n";
    s += "procedure Bump(var q: TRec; const p: TRec);\nbegin\n  q.A := q.A + 1;\n  q.B := q.B + "
         "p.A;\nend;\n\n";
    // whole records into a var parameter: from a local, a const parameter and a value parameter
    s += "procedure Fill(var q: TRec; x: Integer);\nvar t: TRec;\nbegin\n  t.A := x xor q.A;\n  t.B := q.B + "
         "x;\n"
         "  t.D := q.D;\n  q := t;\nend;\n\n";
    s += "procedure Put(var q: TRec; const p: TRec);\nbegin\n  q := p;\nend;\n\n";
    s += "procedure PutCopy(var q: TRec; p: TRec);\nbegin\n  p.A := p.A + 1;\n  q := p;\nend;\n\n";
    return s;
}

QString TScriptProgramGenerator::Program() {
    QString s = kDeclarations;
    s += "\n" + Routines();
    s += "begin\n  SetLength(gA, 16);\n  SetLength(gR, 4);\n";
    // Each integer starts with a random constant. Values outside a narrow type, such as 255 or
    // more for gB, wrap.
    for (const char* v : kIntVars)
        s += QStringLiteral("  %1 := %2;\n").arg(v, IntConst().Text);
    const int d = Pick(100);
    const int e = Pick(1000);
    // gD is 0 to 99, gE a multiple of 0.125 from 0 to 124.875, and r.D 0 to 49, all exact in a
    // double.
    s += QStringLiteral("  gD := %1;\n  gE := %2;\n  r.D := %3;\n  gX := 0;\n  gY := 0;\n")
             .arg(d)
             .arg(e / 8.0)
             .arg(Pick(50));
    s += "  for i := 0 to 7 do\n    gF[i] := i * 0.5;\n";
    // The main loop runs n + 1 times, 101 to 400, with 3 to 8 random statements each time.
    s += QStringLiteral("  n := %1;\n  for i := 0 to n do\n  begin\n").arg(100 + Pick(300));
    const int count = 3 + Pick(6);
    for (int k = 0; k < count; ++k)
        s += "    " + Statement(0) + "\n";
    // Doubles stay in range, so that the run goes on to its end
    for (const char* v : kDoubleVars) {
        // Scales by 1e-9 any Double past 1e12, so that repeated growth stays in range until the
        // end of the run.
        const Expr shrunk = Arith({v, Kind::Float}, "*", Literal("1e-9"));
        s += QStringLiteral("    if Abs(%1) > 1e12 then %1 := %2;\n").arg(v, shrunk.Text);
    }
    s += "    for j := 0 to 7 do\n      if Abs(gF[j]) > 1e12 then gF[j] := 1;\n";
    s += "    for j := 0 to 3 do\n      if Abs(gR[j].D) > 1e12 then gR[j].D := 2;\n";
    s += "  end;\n";
    // a loop without calls, whose sums only its arithmetic reads and writes (they stay in range by
    // shrinking): of 80-bit arithmetic in the outer loop (gX), of Doubles in the inner loop alone
    // (gY) and in both (gE)
    const Expr step = Arith({"gF[j]", Kind::Float}, "*", Literal("0.25"));
    s += "  for i := 0 to n do\n  begin\n";
    s += "    gX := " +
         Arith(Arith({"gX", Kind::Float}, "*", Literal("0.1")), "+", Arith(IntAtom(1), "/", Literal("3")))
             .Text +
         ";\n";
    s += "    gY := " + Arith({"gY", Kind::Float}, "*", Literal("0.1")).Text + ";\n";
    s += "    gE := " + Arith({"gE", Kind::Float}, "*", Literal("0.5")).Text + ";\n";
    s += "    for j := 0 to 7 do\n    begin\n";
    s += "      gY := " + Arith({"gY", Kind::Float}, "+", step).Text + ";\n";
    s += "      gE := " + Arith({"gE", Kind::Float}, "-", step).Text + ";\n";
    s += "    end;\n  end;\n";
    s += kEnd;
    return s;
}
