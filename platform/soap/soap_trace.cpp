#include "platform/soap/soap_trace.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString Mask = QStringLiteral("***");

QStringView Local(QStringView AName) {
    const qsizetype colon = AName.indexOf(QLatin1Char(':'));
    return colon < 0 ? AName : AName.mid(colon + 1);
}

bool IsNameChar(QChar c) {
    return !(c.isSpace() || c == u'>' || c == u'/' || c == u'=' || c == u'<' || c == u'"' || c == u'\'');
}

// One forward pass over the text: copies it, masking the content of secret elements (up to their end
// tag, whatever lies between) and the values of secret attributes. Unclosed constructs run to the end.
class TRedactor {
public:
    explicit TRedactor(QStringView AXml) : FXml(AXml), FSize(AXml.size()) { FOut.reserve(FSize); }

    QString Run() {
        qsizetype pos = 0;
        while (pos < FSize) {
            const qsizetype lt = FXml.indexOf(u'<', pos);
            if (lt < 0)
                break;
            pos = Markup(lt);
        }
        Emit(FSize);
        return FOut;
    }

private:
    bool At(qsizetype APos, QLatin1StringView AText) const { return FXml.mid(APos).startsWith(AText); }
    // The position just past the next ATerm at or after APos, or the end of the text.
    qsizetype Past(QLatin1StringView ATerm, qsizetype APos) const {
        const qsizetype i = FXml.indexOf(ATerm, APos);
        return i < 0 ? FSize : i + ATerm.size();
    }
    // Past a comment, CDATA section, processing instruction or declaration at APos; -1 when none starts.
    qsizetype PastSpecial(qsizetype APos) const {
        if (At(APos, QLatin1StringView("<!--")))
            return Past(QLatin1StringView("-->"), APos + 4);
        if (At(APos, QLatin1StringView("<![CDATA[")))
            return Past(QLatin1StringView("]]>"), APos + 9);
        if (At(APos, QLatin1StringView("<?")))
            return Past(QLatin1StringView("?>"), APos + 2);
        if (At(APos, QLatin1StringView("<!")))
            return Past(QLatin1StringView(">"), APos + 2);
        return -1;
    }
    qsizetype NameEnd(qsizetype APos) const {
        while (APos < FSize && IsNameChar(FXml[APos]))
            ++APos;
        return APos;
    }
    void Emit(qsizetype AUpTo) {
        if (AUpTo > FCopied) {
            FOut += FXml.mid(FCopied, AUpTo - FCopied);
            FCopied = AUpTo;
        }
    }
    // Replaces [AFrom, ATo) by the mask, when it holds anything.
    void Hide(qsizetype AFrom, qsizetype ATo) {
        Emit(AFrom);
        if (ATo > AFrom)
            FOut += Mask;
        FCopied = std::max(FCopied, ATo);
    }

    qsizetype Markup(qsizetype ALt) {
        const qsizetype special = PastSpecial(ALt);
        if (special >= 0)
            return special;
        if (At(ALt, QLatin1StringView("</")))
            return Past(QLatin1StringView(">"), ALt + 2);
        const qsizetype nameEnd = NameEnd(ALt + 1);
        const QStringView name = FXml.mid(ALt + 1, nameEnd - ALt - 1);
        bool closed = false;
        const qsizetype end = StartTagEnd(nameEnd, closed);
        if (closed || name.isEmpty() || !TSoapTrace::IsSecretName(Local(name)))
            return end;
        if (end == FSize && FXml[FSize - 1] != u'>') { // a start tag cut off: its attributes too
            Hide(nameEnd, FSize);
            return FSize;
        }
        const qsizetype contentEnd = ContentEnd(end, name);
        Hide(end, contentEnd);
        return contentEnd;
    }

    // Walks a start tag's attributes from APos, masking secret values; returns the position past the tag.
    qsizetype StartTagEnd(qsizetype APos, bool& AClosed) {
        while (APos < FSize) {
            const QChar c = FXml[APos];
            if (c == u'>')
                return APos + 1;
            if (c == u'/' && APos + 1 < FSize && FXml[APos + 1] == u'>') {
                AClosed = true;
                return APos + 2;
            }
            if (c == u'<')
                return APos; // not a tag after all: the next markup starts here
            const qsizetype nameEnd = NameEnd(APos);
            if (nameEnd == APos) {
                ++APos;
                continue;
            }
            const QStringView name = FXml.mid(APos, nameEnd - APos);
            APos = nameEnd;
            while (APos < FSize && FXml[APos].isSpace())
                ++APos;
            if (APos >= FSize || FXml[APos] != u'=')
                continue;
            ++APos;
            while (APos < FSize && FXml[APos].isSpace())
                ++APos;
            qsizetype valueStart = APos;
            qsizetype valueEnd;
            if (APos < FSize && (FXml[APos] == u'"' || FXml[APos] == u'\'')) {
                ++valueStart;
                valueEnd = FXml.indexOf(FXml[APos], valueStart);
                if (valueEnd < 0)
                    valueEnd = FSize;
                APos = std::min(valueEnd + 1, FSize);
            } else {
                valueEnd = APos;
                while (valueEnd < FSize && !FXml[valueEnd].isSpace() && FXml[valueEnd] != u'>')
                    ++valueEnd;
                APos = valueEnd;
            }
            if (TSoapTrace::IsSecretName(Local(name)))
                Hide(valueStart, valueEnd);
        }
        return FSize;
    }

    // Where the end tag of the element AName whose content starts at APos begins (or the end of the text).
    qsizetype ContentEnd(qsizetype APos, QStringView AName) const {
        int depth = 0;
        while (APos < FSize) {
            const qsizetype lt = FXml.indexOf(u'<', APos);
            if (lt < 0)
                return FSize;
            const qsizetype special = PastSpecial(lt);
            if (special >= 0) {
                APos = special;
                continue;
            }
            if (At(lt, QLatin1StringView("</"))) {
                const QStringView name = FXml.mid(lt + 2, NameEnd(lt + 2) - lt - 2);
                if (name == AName && depth-- == 0)
                    return lt;
                depth = std::max(depth, 0);
                APos = Past(QLatin1StringView(">"), lt + 2);
                continue;
            }
            qsizetype i = lt + 1;
            while (i < FSize && FXml[i] != u'>')
                ++i;
            if (!(i > lt + 1 && FXml[i - 1] == u'/') && FXml.mid(lt + 1, NameEnd(lt + 1) - lt - 1) == AName)
                ++depth;
            APos = i + 1;
        }
        return FSize;
    }

    QStringView FXml;
    qsizetype FSize;
    qsizetype FCopied = 0;
    QString FOut;
};

} // namespace

// By pattern, not by a list: providers and services name the same secret many ways (refresh_token,
// clientSecret, X-Api-Key, sifre). "auth" alone is too common a part of names that hold no secret
// (GetUserAuthorization, AUTHORIZED): it counts as a whole name, a header's or a field's ("Authorization",
// "X-Auth", "auth_key"). A ticket also travels as a result ("GetFormsAuthenticationTicketResult").
bool TSoapTrace::IsSecretName(QStringView ALocalName) {
    static const QRegularExpression secret(
        QStringLiteral(
            R"(token|secret|passw|pwd|sifre|şifre|parola|ticket|credential|jwt|cookie|)"
            R"((api|web|access|private|client|signing|web_validation)[_\-]?key|sess?ion[_\-]?id|)"
            R"(^(x[_\-])?(proxy[_\-])?auth(orization|entication)?([_\-]?(key|code|header|data|info))?$|)"
            R"([_\-]auth$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return secret.match(ALocalName).hasMatch();
}

QString TSoapTrace::Redact(const QString& AXml) {
    return TRedactor(AXml).Run();
}

QString TSoapTrace::RedactUrl(const QString& AUrl) {
    static const QRegularExpression userInfo(QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#@]*@)"));
    static const QRegularExpression query(QStringLiteral(R"(([?&;])([^=&;#]*)=([^&;#]*))"));
    QString url = AUrl;
    url.replace(userInfo, QStringLiteral("\\1***@"));
    QString result;
    qsizetype last = 0;
    for (auto it = query.globalMatch(url); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!IsSecretName(m.capturedView(2)) || m.capturedLength(3) == 0)
            continue;
        result += QStringView(url).mid(last, m.capturedStart(3) - last);
        result += Mask;
        last = m.capturedEnd(3);
    }
    result += QStringView(url).mid(last);
    return result;
}

QString TSoapTrace::RedactText(const QString& AText) {
    static const QRegularExpression userInfo(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#@\s"'<>]*@)"));
    // The value is looked at, not taken: pairs inside the value of another (a query in a JSON string) are
    // found too.
    static const QRegularExpression pair(QStringLiteral(
        R"((["']?)([A-Za-z_][A-Za-z0-9_.\-]*)\1\s*[:=]\s*(?=("[^"]*"|'[^']*'|[^\s&;,#"'<>]+)))"));
    // The credentials of an Authorization header, and a JSON web token wherever it stands.
    static const QRegularExpression scheme(
        QStringLiteral(R"(\b(Bearer|(?:proxy-)?authorization\s*[:=]\s*(?:Basic|Digest|Negotiate|NTLM))(\s+))"
                       R"([A-Za-z0-9\-._~+/=]{4,})"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression masked(QStringLiteral(R"((Bearer|Basic|Digest|Negotiate|NTLM)\s+\*\*\*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(
        QStringLiteral(R"(\beyJ[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]*)"));
    QString text = Redact(AText);
    text.replace(userInfo, QStringLiteral("\\1***@"));
    text.replace(jwt, Mask);
    text.replace(scheme, QStringLiteral("\\1\\2***"));
    QString result;
    qsizetype last = 0;
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < last || !IsSecretName(m.capturedView(2)) || m.capturedView(3) == Mask)
            continue;
        if (masked
                .match(QStringView(text), m.capturedStart(3), QRegularExpression::NormalMatch,
                       QRegularExpression::AnchorAtOffsetMatchOption)
                .hasMatch())
            continue; // "Authorization: Bearer ***": the scheme stays, its credentials are masked
        const QChar first = m.capturedView(3).front();
        const bool quoted = first == u'"' || first == u'\'';
        result += QStringView(text).mid(last, m.capturedStart(3) - last);
        if (quoted)
            result += first;
        result += Mask;
        if (quoted)
            result += first;
        last = m.capturedEnd(3);
    }
    result += QStringView(text).mid(last);
    return result;
}
