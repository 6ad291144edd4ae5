#include "platform/soap/soap_trace.h"

#include <QRegularExpression>

namespace {

const QString Mask = QStringLiteral("***");

QStringView Local(QStringView AName) {
    const qsizetype colon = AName.indexOf(QLatin1Char(':'));
    return colon < 0 ? AName : AName.mid(colon + 1);
}

} // namespace

bool TSoapTrace::IsSecretName(QStringView ALocalName) {
    static const QStringList names = {QStringLiteral("secret_key"),  QStringLiteral("secretkey"),
                                      QStringLiteral("session_id"),  QStringLiteral("sesion_id"),
                                      QStringLiteral("sessionid"),   QStringLiteral("authtoken"),
                                      QStringLiteral("accesstoken"), QStringLiteral("access_token"),
                                      QStringLiteral("token"),       QStringLiteral("apikey")};
    const QString name = ALocalName.toString().toLower();
    // A ticket also travels as a result ("GetFormsAuthenticationTicketResult").
    return name.contains(QLatin1String("password")) || name.contains(QLatin1String("sifre")) ||
           name.contains(QLatin1String("ticket")) || names.contains(name);
}

QString TSoapTrace::Redact(const QString& AXml) {
    static const QRegularExpression element(QStringLiteral(R"(<([^\s/>!?]+)(\s[^>]*)?>([^<]*)</\1\s*>)"));
    static const QRegularExpression attribute(QStringLiteral(R"(([^\s="'<>/]+)\s*=\s*("[^"]*"|'[^']*'))"));
    QString result;
    result.reserve(AXml.size());
    qsizetype last = 0;
    for (auto it = element.globalMatch(AXml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!IsSecretName(Local(m.capturedView(1))) || m.capturedLength(3) == 0)
            continue;
        result += QStringView(AXml).mid(last, m.capturedStart(3) - last);
        result += Mask;
        last = m.capturedEnd(3);
    }
    result += QStringView(AXml).mid(last);

    QString masked;
    masked.reserve(result.size());
    last = 0;
    for (auto it = attribute.globalMatch(result); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!IsSecretName(Local(m.capturedView(1))))
            continue;
        masked += QStringView(result).mid(last, m.capturedStart(2) + 1 - last);
        masked += Mask;
        last = m.capturedEnd(2) - 1;
    }
    masked += QStringView(result).mid(last);
    return masked;
}
