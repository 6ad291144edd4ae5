/*
 * Helpers for the web calls: reading values from JSON replies, encoding form fields, splitting
 * post items, mapping integrator indices to codes and building the phone-exchange requests. There
 * are two JSON readers. ParseSimpleJson flattens one-level objects into NAME=value lines by text
 * replacement, and SantralCagriKimligi and KobikomIstegi read those lines through a TStringList.
 * JsonValue parses fully with nlohmann::json and walks a dotted path.
 */
#include "foundation/core/web_exchange.h"

#include "foundation/core/json.h"
#include "platform/string_list.h"

#include <QUrl>
#include <nlohmann/json.hpp>

namespace {

// One step of a JSON path: a member name or an array position.
struct TPathStep {
    QString Name;
    // -1 marks a member step; 0 or above marks an array step, whose Name is empty.
    int Index = -1;
};

// "a.b[2].c" as steps; false for a path it cannot read (an unclosed or non-numeric index).
bool SplitJsonPath(const QString& APath, std::vector<TPathStep>& ASteps) {
    // "a.b[2][0].c" gives the steps a, b, [2], [0] and c. A part that starts with "[", such as
    // "[1]", adds only the index, because its empty name is dropped.
    for (const QString& part : APath.split(u'.')) {
        QString rest = part;
        const qsizetype open = rest.indexOf(u'[');
        ASteps.push_back({open < 0 ? rest : rest.left(open), -1});
        if (open < 0)
            continue;
        if (ASteps.back().Name.isEmpty())
            ASteps.pop_back();
        rest = rest.mid(open);
        while (!rest.isEmpty()) {
            const qsizetype close = rest.indexOf(u']');
            // Text after a "]" must open the next index at once, so "b[2]x" fails.
            if (!rest.startsWith(u'[') || close < 0)
                return false;
            bool ok = false;
            const int index = rest.mid(1, close - 1).toInt(&ok);
            // toInt rejects "b[]" and "b[x]", and a negative index fails as well.
            if (!ok || index < 0)
                return false;
            ASteps.push_back({QString(), index});
            rest = rest.mid(close + 1);
        }
    }
    return true;
}

} // namespace

QStringList TQzGenel::ParseSimpleJson(const QString& JsonStr) {
    QString text = JsonStr;
    // Braces and quotes are removed everywhere, then ":" and "," are replaced. Only flat objects
    // whose values hold no ":" or "," come out as one NAME=value line each: {"a":"1","b":2} gives
    // "a=1" and "b=2".
    text.remove(u'{').remove(u'}').remove(u'"');
    text.replace(u':', u'=');
    text.replace(u',', QStringLiteral("\r\n"));
    TStringList lines;
    lines.SetText(text);
    return lines.ToStringList();
}

QString TQzGenel::JsonValue(const QString& AJsonValue, const QString& AName) {
    const QByteArray utf8 = AJsonValue.toUtf8();
    // Parsing with exceptions off yields a discarded value for bad text, which becomes EJSONError.
    nlohmann::json root = nlohmann::json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (root.is_discarded())
        throw EJSONError(QStringLiteral("JSON: Geçersiz JSON metni"));
    std::vector<TPathStep> steps;
    // A path that cannot be read gives empty text rather than an error.
    if (!SplitJsonPath(AName, steps))
        return {};
    const nlohmann::json* node = &root;
    for (const TPathStep& step : steps) {
        if (step.Index >= 0) {
            // An index step needs an array and a position inside it; a member step needs an object
            // holding the name. Anything else gives empty text.
            if (!node->is_array() || size_t(step.Index) >= node->size())
                return {};
            node = &(*node)[size_t(step.Index)];
            continue;
        }
        if (!node->is_object())
            return {};
        const auto found = node->find(step.Name.toStdString());
        if (found == node->end())
            return {};
        node = &*found;
    }
    // A JSON null gives empty text, just like a missing value.
    if (node->is_null())
        return {};
    if (node->is_string())
        return QString::fromStdString(node->get<std::string>());
    // Strings come back without quotes; other values come back as compact JSON, so 3 gives "3",
    // true gives "true" and an object its one-line text. Invalid UTF-8 is replaced instead of
    // raising.
    return QString::fromStdString(node->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString TQzGenel::PercentEncode(const QString& AValue) {
    // Only letters, digits and -._~ are left as they are, so a space becomes %20.
    return QString::fromLatin1(QUrl::toPercentEncoding(AValue));
}

QByteArray TQzGenel::FormUrlEncoded(const std::vector<std::pair<QString, QString>>& AFields) {
    QByteArray body;
    for (const auto& [name, value] : AFields) {
        if (!body.isEmpty())
            body += '&';
        // Names and values are both encoded, and the fields keep their order: ("a b", "c&d") gives
        // "a%20b=c%26d".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

TQzGenel::TPostItem TQzGenel::SplitPostItem(const QString& AItem) {
    // The text is split at the first "=", so a value may hold more: "x=a=b" gives x and "a=b".
    // Without "=", the whole text is the name and the value is empty.
    const qsizetype equals = AItem.indexOf(u'=');
    TPostItem item;
    item.Name = equals < 0 ? AItem : AItem.left(equals);
    item.Value = equals < 0 ? QString() : AItem.mid(equals + 1);
    // "file_" anywhere in the name marks a file, as in "logo_file_1".
    item.IsFile = item.Name.contains(QStringLiteral("file_"));
    return item;
}

QString TQzGenel::PostReplyText(const QString& AReply) {
    return QString(AReply).replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
}

QString TQzGenel::PostConnectionError(const QString& AMessage) {
    // The marker is placed before the message, and then "<br>" becomes CRLF in both.
    return PostReplyText(QStringLiteral("CONNECTIONERROR") + AMessage);
}

QString TQzGenel::EDevletEntegratorStr(int AIntegratorIndex, const QString& ACurrent) {
    // Index 0 gives an empty code, and an index outside the table keeps ACurrent.
    static const char* const Codes[] = {"", "DTP", "EDM", "IZIBIZ", "QNB", "SUPER"};
    if (AIntegratorIndex < 0 || AIntegratorIndex >= int(std::size(Codes)))
        return ACurrent;
    return QString::fromLatin1(Codes[AIntegratorIndex]);
}

QString TQzGenel::SantralNumarasi(const QString& Numara) {
    QString digits;
    // Only ASCII digits are kept, so "+90 (212) 555" gives "90212555".
    for (const QChar c : Numara)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

QString TQzGenel::SantralAdresi(const QString& ApiUrl, const QString& Numara) {
    // Every "[PHONE]" in the URL is replaced, not only the first.
    return QString(ApiUrl).replace(QStringLiteral("[PHONE]"), SantralNumarasi(Numara));
}

QString TQzGenel::SantralCagriKimligi(const QString& AReply) {
    TStringList lines(ParseSimpleJson(AReply));
    const QString id = lines.Values(QStringLiteral("uniqueId"));
    // The "<unknown>" placeholder and a missing uniqueId both give empty text.
    return id == QLatin1String("<unknown>") ? QString() : id;
}

TQzGenel::TKobikomIstek TQzGenel::KobikomIstegi(const QString& ApiUrl, const QString& Numara) {
    TKobikomIstek request;
    const qsizetype brace = ApiUrl.indexOf(u'{');
    // The address is the text before the first "{", and the rest is the body template. Without
    // "{", the whole text is the address and there are no fields.
    request.Adres = brace < 0 ? ApiUrl : ApiUrl.left(brace);
    const QString body =
        brace < 0 ? QString() : ApiUrl.mid(brace).replace(QStringLiteral("[PHONE]"), SantralNumarasi(Numara));
    TStringList lines(ParseSimpleJson(body));
    request.ApiKey = lines.Values(QStringLiteral("ApiKey"));
    // The key travels in its header only, wherever the object lists it.
    const int keyLine = lines.IndexOfName(QStringLiteral("ApiKey"));
    if (keyLine >= 0)
        lines.Delete(keyLine);
    for (int i = 0; i < lines.Count(); ++i)
        request.Alanlar.emplace_back(lines.Names(i), lines.ValueFromIndex(i));
    return request;
}
