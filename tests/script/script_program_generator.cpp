#include "script_program_generator.h"

#include <QStringList>
#include <array>

namespace {

// The integer variables of every width, and the places of integers in arrays and records.
constexpr std::array kIntVars = {"gI", "gL", "gB", "gS", "gW", "gM", "gC", "r.A", "r.B"};
constexpr std::array kDoubleVars = {"gD", "gE", "r.D"};
constexpr std::array kOps = {" + ", " - ", " * ", " and ", " or ", " xor "};
constexpr std::array kCompares = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
constexpr std::array kDoubleConsts = {"0.5", "0.25", "1.5", "3", "0.1", "2.75", "1e-3", "7"};

const char* kDeclarations = R"(type
  TRec = record
    A: Integer;
    B: Int64;
    D: Double;
  end;
var
  gI: Integer; gL: Int64; gB: Byte; gS: ShortInt; gW: Word; gM: SmallInt; gC: Cardinal;
  gD, gE: Double;
  gA: array of Integer;
  gF: array[0..7] of Double;
  gR: array of TRec;
  r: TRec;
  i, j, k, n: Integer;
)";

const char* kEnd = R"(  Print('gI ' + IntToStr(gI));
  Print('gL ' + IntToStr(gL));
  Print('gB ' + IntToStr(gB));
  Print('gS ' + IntToStr(gS));
  Print('gW ' + IntToStr(gW));
  Print('gM ' + IntToStr(gM));
  Print('gC ' + IntToStr(gC));
  Print('gD ' + FloatToStr(gD));
  Print('gE ' + FloatToStr(gE));
  Print('r ' + IntToStr(r.A) + ' ' + IntToStr(r.B) + ' ' + FloatToStr(r.D));
  for i := 0 to 15 do
    Print('gA[' + IntToStr(i) + '] ' + IntToStr(gA[i]));
  for i := 0 to 7 do
    Print('gF[' + IntToStr(i) + '] ' + FloatToStr(gF[i]));
  for i := 0 to 3 do
    Print('gR[' + IntToStr(i) + '] ' + IntToStr(gR[i].A) + ' ' + IntToStr(gR[i].B) + ' ' + FloatToStr(gR[i].D));
end.
)";

} // namespace

QString TScriptProgramGenerator::IntVar() {
    return kIntVars[static_cast<size_t>(Pick(static_cast<int>(kIntVars.size())))];
}

QString TScriptProgramGenerator::IntConst() {
    switch (Pick(6)) {
    case 0:
        return QString::number(Pick(10));
    case 1:
        return QString::number(Pick(200) - 100);
    case 2:
        return QString::number(static_cast<int64_t>(FRandom() % 65536) - 32768);
    case 3:
        return QString::number(static_cast<int32_t>(FRandom()));
    case 4:
        return Chance(50) ? QStringLiteral("2147483647") : QStringLiteral("4294967295");
    default:
        return QString::number(Pick(1000));
    }
}

QString TScriptProgramGenerator::IntAtom(int depth) {
    switch (Pick(depth > 0 ? 9 : 7)) {
    case 0:
    case 1:
        return IntConst();
    case 2:
        return QStringLiteral("i");
    case 3:
        return QStringLiteral("gA[(i + %1) and 15]").arg(Pick(16));
    case 4:
        return QStringLiteral("gR[(i + %1) and 3].%2").arg(Pick(4)).arg(Chance(50) ? "A" : "B");
    case 7:
        return QStringLiteral("(%1 %2 %3)")
            .arg(IntAtom(depth - 1), Chance(50) ? "div" : "mod")
            .arg(Chance(50) ? Pick(9) + 1 : -(Pick(9) + 1));
    case 8:
        return QStringLiteral("(%1 %2 %3)").arg(IntAtom(depth - 1), Chance(50) ? "shl" : "shr").arg(Pick(70));
    default:
        return IntVar();
    }
}

QString TScriptProgramGenerator::IntExpr(int depth) {
    if (depth <= 0 || Chance(30))
        return IntAtom(depth);
    const char* op = kOps[static_cast<size_t>(Pick(static_cast<int>(kOps.size())))];
    return "(" + IntExpr(depth - 1) + op + IntExpr(depth - 1) + ")";
}

QString TScriptProgramGenerator::Condition() {
    switch (Pick(3)) {
    case 0:
        return QStringLiteral("i mod %1 = %2").arg(Pick(5) + 2).arg(Pick(2));
    case 1:
        return QStringLiteral("Odd(%1)").arg(IntAtom(1));
    default:
        return IntAtom(1) + kCompares[static_cast<size_t>(Pick(static_cast<int>(kCompares.size())))] +
               IntAtom(1);
    }
}

QString TScriptProgramGenerator::DoubleAtom() {
    switch (Pick(7)) {
    case 0:
        return kDoubleConsts[static_cast<size_t>(Pick(static_cast<int>(kDoubleConsts.size())))];
    case 1:
        return QStringLiteral("gF[(i + %1) and 7]").arg(Pick(8));
    case 2:
        return QStringLiteral("gR[(i + %1) and 3].D").arg(Pick(4));
    case 3:
        return IntVar();
    default:
        return kDoubleVars[static_cast<size_t>(Pick(static_cast<int>(kDoubleVars.size())))];
    }
}

QString TScriptProgramGenerator::DoubleExpr(int depth) {
    if (depth <= 0 || Chance(30))
        return DoubleAtom();
    switch (Pick(4)) {
    case 0:
        return "(" + DoubleExpr(depth - 1) + " + " + DoubleExpr(depth - 1) + ")";
    case 1:
        return "(" + DoubleExpr(depth - 1) + " - " + DoubleExpr(depth - 1) + ")";
    case 2:
        return "(" + DoubleExpr(depth - 1) + " * " + DoubleExpr(depth - 1) + ")";
    default:
        return "(" + DoubleExpr(depth - 1) + " / " + kDoubleConsts[static_cast<size_t>(Pick(8))] + ")";
    }
}

QString TScriptProgramGenerator::Statement(int depth) {
    const QString dvar = kDoubleVars[static_cast<size_t>(Pick(static_cast<int>(kDoubleVars.size())))];
    switch (Pick(depth < 2 ? 16 : 13)) {
    case 0:
    case 1:
    case 2:
        return IntVar() + " := " + IntExpr(3) + ";";
    case 3:
        return dvar + " := " + dvar + " * 0.5 + " + DoubleExpr(2) + ";";
    case 4:
        return QStringLiteral("gA[(%1) and 15] := %2;").arg(IntAtom(1), IntExpr(2));
    case 5:
        return QStringLiteral("gF[(%1) and 7] := gF[(i + %2) and 7] * 0.25 + %3;")
            .arg(IntAtom(1))
            .arg(Pick(8))
            .arg(DoubleExpr(1));
    case 6:
        return QStringLiteral("gR[(i + %1) and 3].%2 := %3;")
            .arg(Pick(4))
            .arg(Chance(50) ? "A" : "B")
            .arg(IntExpr(2));
    case 7:
        return QStringLiteral("gI := Mix(%1, %2, %3);")
            .arg(IntAtom(1), Chance(50) ? "gL" : "r.B",
                 Chance(50) ? QStringLiteral("r") : QStringLiteral("gR[(i + %1) and 3]").arg(Pick(4)));
    case 8:
        return Chance(50) ? QStringLiteral("Scale(r, %1);").arg(DoubleExpr(1))
                          : QStringLiteral("Scale(gR[(i + %1) and 3], %2);").arg(Pick(4)).arg(DoubleExpr(1));
    case 9:
        return QStringLiteral("gD := gD * 0.5 + Dot(r, gR[(i + %1) and 3]);").arg(Pick(4));
    case 10:
        return QStringLiteral("%1(%2, %3);")
            .arg(Chance(50) ? "Inc" : "Dec", IntVar().startsWith("r.") ? QStringLiteral("gI") : IntVar())
            .arg(Pick(300));
    case 11:
        return QStringLiteral("try gI := Risky(%1, %2); except on E: EDivByZero do gI := gI + 1; end;")
            .arg(IntAtom(1), IntVar());
    case 12:
        return Chance(80) || !FFloatFaults
                   ? QStringLiteral("Bump(gR[(i + %1) and 3], r);").arg(Pick(4))
                   : QStringLiteral("try gE := Abs(gE) + 1e300; gE := gE * gE; except on E: EOverflow do "
                                    "gE := %1; end;")
                         .arg(Pick(9));
    case 13:
        return "if " + Condition() + " then\n" + Statements(1 + Pick(2), depth + 1) + "\nelse\n" +
               Statements(1, depth + 1) + ";";
    case 14: {
        QString s = QStringLiteral("case i mod %1 of\n").arg(Pick(6) + 2);
        s += QStringLiteral("0: %1\n").arg(Statement(depth + 1));
        s += QStringLiteral("1, 3: %1\n").arg(Statement(depth + 1));
        s += QStringLiteral("4..6: %1\n").arg(Statement(depth + 1));
        s += QStringLiteral("else\n%1\nend;").arg(Statement(depth + 1));
        return s;
    }
    default:
        return QStringLiteral("for %1 := 0 to %2 do\n").arg(depth == 0 ? "j" : "k").arg(Pick(4)) +
               Statements(2, depth + 1) + ";";
    }
}

QString TScriptProgramGenerator::Statements(int count, int depth) {
    QStringList lines;
    for (int k = 0; k < count; ++k)
        lines << Statement(depth);
    return "begin\n" + lines.join('\n') + "\nend";
}

QString TScriptProgramGenerator::Routines() {
    QString s;
    s += "function Mix(x: Integer; var y: Int64; const q: TRec): Integer;\nvar t: Integer;\nbegin\n";
    s += QStringLiteral("  t := x xor q.A;\n  y := y + (t %1 %2);\n")
             .arg(Chance(50) ? "*" : "-")
             .arg(Pick(1000));
    s += QStringLiteral("  Result := t + Integer(y and $FFFF) + q.A * %1;\nend;\n\n").arg(Pick(7) + 1);
    s += "procedure Scale(var q: TRec; s: Double);\nbegin\n";
    s += QStringLiteral("  q.D := q.D * 0.5 + s;\n  q.A := q.A + %1;\n  q.B := q.B * 3 + q.A;\nend;\n\n")
             .arg(Pick(9));
    s += "function Dot(const a, b: TRec): Double;\nbegin\n  Result := a.D * b.D * 0.001 + a.A * "
         "0.5;\nend;\n\n";
    s += "function Risky(x, y: Integer): Integer;\nbegin\n  Result := x div y;\nend;\n\n";
    s += "procedure Bump(var q: TRec; const p: TRec);\nbegin\n  q.A := q.A + 1;\n  q.B := q.B + "
         "p.A;\nend;\n\n";
    return s;
}

QString TScriptProgramGenerator::Program() {
    QString s = kDeclarations;
    s += "\n" + Routines();
    s += "begin\n  SetLength(gA, 16);\n  SetLength(gR, 4);\n";
    for (const char* v : kIntVars)
        s += QStringLiteral("  %1 := %2;\n").arg(v, IntConst());
    s += QStringLiteral("  gD := %1;\n  gE := %2;\n  r.D := %3;\n")
             .arg(Pick(100))
             .arg(Pick(1000) / 8.0)
             .arg(Pick(50));
    s += "  for i := 0 to 7 do\n    gF[i] := i * 0.5;\n";
    s += QStringLiteral("  n := %1;\n  for i := 0 to n do\n  begin\n").arg(100 + Pick(300));
    const int count = 3 + Pick(6);
    for (int k = 0; k < count; ++k)
        s += "    " + Statement(0) + "\n";
    // Doubles stay in range, so that the run goes on to its end
    for (const char* v : kDoubleVars)
        s += QStringLiteral("    if Abs(%1) > 1e12 then %1 := %1 * 1e-9;\n").arg(v);
    s += "    for j := 0 to 7 do\n      if Abs(gF[j]) > 1e12 then gF[j] := 1;\n";
    s += "    for j := 0 to 3 do\n      if Abs(gR[j].D) > 1e12 then gR[j].D := 2;\n";
    s += "  end;\n";
    s += kEnd;
    return s;
}
