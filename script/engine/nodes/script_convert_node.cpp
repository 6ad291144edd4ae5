/*
 * Converts an expression to another static type, both when interpreting and when generating
 * register code. Eval dispatches on the target's category to the typed evaluators, each of which
 * picks a path from the source's category. EmitInto and EmitDouble choose an instruction for each
 * pair of source and target. Narrow rounds floats, and WidenInto moves doubles into float
 * registers, each rewriting the instruction that produced the value where it can. Convert skips
 * the node when the types already match and passes the source's constness to Fold.
 */
#include "script/engine/nodes/script_node_support.h"

// A value converted to another static type: integers wrapped to the target's size, numbers
// widened or rounded, characters made strings, anything through a variant's conversion rules.
namespace ScriptNodes {

namespace {

using namespace Detail;

struct ConvertNode final : TScriptExpr {
    TScriptExprPtr Inner;
    bool FromChar = false;
    TScriptValue Eval(TScriptContext& c) override {
        switch (CatOf(Type)) {
        case TCat::Int:
            return TScriptValue::Int(EvalInt(c));
        case TCat::Float:
            // DateTime results are tagged as dates; every other float target is tagged plain.
            return TScriptValue::Float(EvalFloat(c), Type->Kind == K::DateTime ? TScriptFloatKind::Date
                                                                               : TScriptFloatKind::Plain);
        case TCat::Bool:
            return TScriptValue::Bool(EvalBool(c));
        case TCat::Str:
            return TScriptValue::Str(EvalStr(c));
        default:
            break;
        }
        if (Type->Kind == K::Variant) {
            // A character converted to a Variant becomes a one-character string rather than its
            // code.
            if (FromChar)
                return TScriptValue::Str(QString(QChar(static_cast<char16_t>(Inner->EvalInt(c)))));
            TScriptValue v = Inner->Eval(c).Deref();
            // Only an array goes through the variant conversion rules; any other value is returned
            // unchanged.
            return v.Kind == VK::Array ? ScriptConv::ConvertTo(v, Type) : v;
        }
        return ScriptConv::ConvertTo(Inner->Eval(c), Type);
    }
    int64_t EvalInt(TScriptContext& c) override {
        const TCat from = CatOf(Inner->Type);
        if (from == TCat::Int)
            return ScriptConv::WrapToType(Inner->EvalInt(c), Type->Kind);
        // A string becomes a character only if it has exactly one code unit, and any other length
        // raises an invalid cast. For example, "A" gives 65.
        if (from == TCat::Str && Type->Kind == K::Char) {
            const QString s = Inner->EvalStr(c);
            if (s.size() != 1)
                ScriptConv::InvalidCast();
            return s[0].unicode();
        }
        return ScriptConv::ConvertTo(Inner->Eval(c), Type).I;
    }
    long double EvalFloat(TScriptContext& c) override {
        const TCat from = CatOf(Inner->Type);
        long double v;
        if (from == TCat::Int)
            v = static_cast<long double>(Inner->EvalInt(c));
        else if (from == TCat::Float)
            v = Inner->EvalFloat(c);
        else
            v = Inner->Eval(c).ToFloat();
        // Double and DateTime are rounded to double precision and Single to float precision, while
        // any other float target keeps the long double.
        if (Type->Kind == K::Double || Type->Kind == K::DateTime)
            return ScriptConv::Narrowed<double>(v);
        if (Type->Kind == K::Single)
            return ScriptConv::Narrowed<float>(v);
        // The value comes back from its scaled integer, so a scaled 12345 becomes 1.2345.
        if (Type->Kind == K::Currency)
            return static_cast<long double>(ScriptConv::FloatToCurrency(v)) / 10000;
        return v;
    }
    bool EvalBool(TScriptContext& c) override { return Inner->Eval(c).ToBool(); }
    QString EvalStr(TScriptContext& c) override {
        if (FromChar)
            return QString(QChar(static_cast<char16_t>(Inner->EvalInt(c))));
        if (CatOf(Inner->Type) == TCat::Str)
            return Inner->EvalStr(c);
        return Inner->Eval(c).ToStr();
    }
    bool IsTemporary() const override { return Inner->IsTemporary(); }
    // a conversion runs no script code: it changes nothing, though it may fail
    bool Repeatable() const override { return Inner->Repeatable(); }
    // integer to integer, integer to float and widening floats change nothing that could fail
    bool Pure() const override {
        const TCat from = CatOf(Inner->Type), to = CatOf(Type);
        return Inner->Pure() &&
               ((from == TCat::Int && to == TCat::Int) || (from == TCat::Int && to == TCat::Float) ||
                (from == TCat::Float && to == TCat::Float && Type->Kind != K::Currency));
    }

    // A number widened to Extended keeps how it is computed; one made a Double is computed in
    // double precision when its value can be, else rounded.
    int DoubleRank() const override {
        const TCat from = CatOf(Inner->Type);
        if (Type->Kind == K::Extended && (from == TCat::Int || from == TCat::Float))
            return Inner->DoubleRank();
        return TScriptExpr::DoubleRank();
    }
    bool EmitDouble(TCodeGen& g, TReg dst) override {
        const TCat from = CatOf(Inner->Type);
        if ((Type->Kind != K::Extended && Type->Kind != K::Double) ||
            (from != TCat::Int && from != TCat::Float))
            return false;
        // A float source whose DoubleRank is not 2 returns false here, and EmitInto then takes the
        // rounding path instead.
        if (Type->Kind == K::Double && from == TCat::Float && Inner->DoubleRank() != 2)
            return false; // rounded from its extended value
        g.IntoDouble(*Inner, dst);
        return true;
    }
    // For a Double made from a float, this returns the inner expression so callers can reach the
    // value before rounding; for any other conversion it returns null.
    TScriptExpr* RoundedToDouble() override {
        return Type->Kind == K::Double && CatOf(Inner->Type) == TCat::Float ? Inner.get() : nullptr;
    }
    // A float widened to Extended is the value its register holds already.
    TReg Home(const TCodeGen& g) const override {
        // An empty register means no home; only a float widened to Extended shares the inner
        // expression's register.
        if (Type->Kind != K::Extended || CatOf(Inner->Type) != TCat::Float)
            return {};
        return Inner->Home(g);
    }
    // dst := the double in src, by the instruction that computed it where it can write a float.
    static void WidenInto(TCodeGen& g, TReg dst, TReg src) {
        static constexpr std::pair<TOp, TOp> kWidening[] = {{TOp::AddDF, TOp::AddDFW},
                                                            {TOp::SubDF, TOp::SubDFW},
                                                            {TOp::MulDF, TOp::MulDFW},
                                                            {TOp::DivDF, TOp::DivDFW}};
        // If the last instruction to write src is one of these double operations, it is switched
        // to its W form and aimed at dst, which saves a separate D2F.
        for (const auto& [op, widening] : kWidening)
            if (TIns* last = g.Fusable(op, src.Off)) {
                last->Op = widening;
                last->A = dst.Off;
                return;
            }
        g.Emit(TOp::D2F, dst.Off, src.Off);
    }
    // Rounds the float in src to the target's precision, into dst.
    void Narrow(TCodeGen& g, TReg dst, TReg src) const {
        static constexpr TOp kRounding[] = {TOp::AddF,  TOp::SubF,  TOp::MulF,  TOp::DivF,
                                            TOp::AddFK, TOp::SubFK, TOp::MulFK, TOp::DivFK};
        if (Type->Kind == K::Double || Type->Kind == K::DateTime) {
            // by the operation that computed it into a temporary, where it can round its result
            const bool temporary = src.Off != dst.Off && !Inner->Home(g).Valid();
            for (const TOp op : kRounding)
                if (TIns* last = temporary ? g.Fusable(op, src.Off) : nullptr) {
                    last->A = dst.Off;
                    // X set to 1 makes the redirected operation round its own result, so no
                    // NarrowD follows.
                    last->X = 1;
                    return;
                }
            g.Emit(TOp::NarrowD, dst.Off, src.Off);
        } else if (Type->Kind == K::Single) {
            g.Emit(TOp::NarrowS, dst.Off, src.Off);
        } else
            g.Move(dst, src);
    }
    bool EmitInto(TCodeGen& g, TReg dst) override {
        const TCat from = CatOf(Inner->Type), to = CatOf(Type);
        // A register of another category gets no code from this node, so false is returned.
        if (dst.Cat != to)
            return false;
        if (from == TCat::Int && to == TCat::Int) {
            const size_t mark = g.Mark();
            const TReg v = g.Value(*Inner);
            g.Release(mark);
            // X carries the target kind, so the value is wrapped to that type's size.
            g.Emit(TOp::WrapI, dst.Off, v.Off).X = static_cast<uint16_t>(Type->Kind);
            return true;
        }
        if (from == TCat::Int && to == TCat::Float) {
            const size_t mark = g.Mark();
            const TReg v = g.Value(*Inner);
            g.Release(mark);
            g.Emit(TOp::I2F, dst.Off, v.Off);
            // I2F yields an extended value, so Single, Double and DateTime targets are then
            // rounded in place in dst.
            if (Type->Kind != K::Extended)
                Narrow(g, dst, dst);
            return true;
        }
        // A Double whose source can be computed in double precision is evaluated in a double
        // register and then widened into dst.
        if (from == TCat::Float && Type->Kind == K::Double && Inner->DoubleRank() == 2) {
            const size_t mark = g.Mark();
            const TReg d = g.DoubleValue(*Inner);
            g.Release(mark);
            WidenInto(g, dst, d);
            return true;
        }
        if (from == TCat::Float && to == TCat::Float && Type->Kind != K::Currency) {
            if (Type->Kind == K::Extended) {
                // Widening to Extended changes nothing, so the inner expression is computed
                // straight into dst.
                g.Into(*Inner, dst);
                return true;
            }
            const size_t mark = g.Mark();
            const TReg v = g.Value(*Inner);
            g.Release(mark);
            Narrow(g, dst, v);
            return true;
        }
        if (FromChar && to == TCat::Str) {
            const size_t mark = g.Mark();
            const TReg v = g.Value(*Inner);
            g.Release(mark);
            g.Emit(TOp::ChrS, dst.Off, v.Off);
            return true;
        }
        if (from == TCat::Str && to == TCat::Str) {
            g.Into(*Inner, dst);
            return true;
        }
        // Currency in either direction uses a dedicated instruction: I2C or F2C into currency,
        // with X from CurrencyCell, or C2F out of it to Extended or Double.
        const bool toCurrency = Type->Kind == K::Currency && (from == TCat::Int || from == TCat::Float);
        const bool fromCurrency =
            IsCurrency(Inner->Type) && (Type->Kind == K::Extended || Type->Kind == K::Double);
        if (toCurrency || fromCurrency) {
            const size_t mark = g.Mark();
            const TReg v = g.Value(*Inner);
            g.Release(mark);
            g.Emit(fromCurrency        ? TOp::C2F
                   : from == TCat::Int ? TOp::I2C
                                       : TOp::F2C,
                   dst.Off, v.Off)
                .X = fromCurrency ? 0 : CurrencyCell(g, dst);
            // C2F gives an extended value, so a Double target is then rounded in place.
            if (Type->Kind == K::Double)
                Narrow(g, dst, dst);
            return true;
        }
        // Any other pair of source and target is left to the interpreted path.
        return false;
    }
};

} // namespace

TScriptExprPtr Convert(TScriptExprPtr e, TScriptType* to) {
    // When the types already match, no node is made and the expression itself is returned.
    if (e->Type == to)
        return e;
    // Constness is read before e is moved into the node, because Fold needs it afterwards.
    const bool c = e->IsConst();
    auto n = Make<ConvertNode>(to);
    // A source with no type is never treated as a character.
    n->FromChar = e->Type && e->Type->Kind == K::Char;
    n->Inner = std::move(e);
    return Fold(std::move(n), c);
}

} // namespace ScriptNodes
