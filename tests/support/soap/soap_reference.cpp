/*
 * Turns reply values into the JSON form the Python reference reader gives for zeep's reading, and
 * runs that reader over a batch of cases. Comparable walks an object's registered members and
 * sends each to Items for unbounded or array values and to Scalar for simple kinds. Absent decides
 * which values are dropped, so that both sides leave out the same members. ReferenceRead writes
 * the contract to a temporary folder, passes all cases as one JSON array on stdin, and reads one
 * verdict per case from stdout.
 */
#include "support/soap/soap_reference.h"

#include "platform/soap/soap_module.h"
#include "platform/soap/soap_string.h"
#include "platform/soap/xs_value.h"
#include "support/peer_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

// The caller must pass storage of exactly type T; the value's kind is what picks T.
template <class T> const T& Held(const void* AStorage) {
    return *static_cast<const T*>(AStorage);
}

// Items keep their order; an empty list gives an empty array, which Absent treats as no value.
template <class T, class F> QJsonValue List(const void* AStorage, F AItem) {
    QJsonArray items;
    for (const auto& value : Held<QList<T>>(AStorage))
        items.append(AItem(value));
    return items;
}

// An empty text becomes null, so an empty string and a missing one compare the same: "" gives
// null, which Absent later drops.
QJsonValue Text(const QString& AText) {
    return AText.isEmpty() ? QJsonValue() : QJsonValue(AText);
}

QJsonValue Scalar(const TValueDesc& AValue, const void* AStorage) {
    switch (AValue.Kind) {
    case TValueKind::String:
        return Text(Held<QString>(AStorage));
    case TValueKind::Text:
        return Text(Held<TSoapString>(AStorage).ToString());
    case TValueKind::Integer:
        // Zero is not treated as empty: 0 gives "0" and is kept.
        return QString::number(Held<int32_t>(AStorage));
    case TValueKind::Int64:
        return QString::number(qint64(Held<int64_t>(AStorage)));
    case TValueKind::Double:
        return TXSLexical::FormatDouble(Held<double>(AStorage));
    case TValueKind::Boolean:
        return TXSLexical::FormatBoolean(Held<bool>(AStorage));
    case TValueKind::Bytes:
        return Text(QString::fromLatin1(Held<QByteArray>(AStorage).toBase64()));
    // The stored ordinal indexes the registered wire names; a negative or too large ordinal gives
    // null rather than throwing.
    case TValueKind::Enum: {
        const TTypeInfo& info = AValue.Type().Module().RemClassRegistry().Info(AValue.Type());
        const int ordinal = Held<int32_t>(AStorage);
        return ordinal >= 0 && ordinal < info.EnumWire.size() ? QJsonValue(info.EnumWire[ordinal])
                                                              : QJsonValue();
    }
    case TValueKind::DateTime:
    case TValueKind::Date:
    case TValueKind::Time:
    case TValueKind::Decimal: {
        // A null from HeldXSValue gives null.
        const TXSValue* value = HeldXSValue(AValue.Kind, AStorage);
        return value ? Text(value->Text()) : QJsonValue();
    }
    // Object and Array values are handled by Comparable before Scalar is reached; any kind that
    // reaches this line gives null.
    default:
        return {};
    }
}

// Gives the bare list without the wrapper element. Unbounded members use it directly, and
// Comparable wraps it for array values. Object items go through Comparable, so a null item becomes
// a null entry.
QJsonValue Items(const TValueDesc& AArray, const void* AStorage) {
    const TValueDesc item = AArray.Type().Item;
    const auto scalar = [&](const auto& AValue) { return Scalar(item, &AValue); };
    switch (item.Kind) {
    case TValueKind::Object: {
        QJsonArray items;
        const auto& objects = Held<TObjectArray>(AStorage);
        for (int i = 0; i < objects.Count(); ++i)
            items.append(Comparable(objects.At(i)));
        return items;
    }
    case TValueKind::String:
        return List<QString>(AStorage, scalar);
    case TValueKind::Bytes:
        return List<QByteArray>(AStorage, scalar);
    case TValueKind::Boolean:
        return List<bool>(AStorage, scalar);
    case TValueKind::Integer:
    // Enum items share the int32 storage of integers, but Scalar sees the item's Enum kind and so
    // gives wire names.
    case TValueKind::Enum:
        return List<int32_t>(AStorage, scalar);
    case TValueKind::Int64:
        return List<int64_t>(AStorage, scalar);
    case TValueKind::Double:
        return List<double>(AStorage, scalar);
    default:
        // Other item kinds give an empty array, which Absent drops.
        return QJsonArray();
    }
}

// An object with no members is not absent; only null, undefined or an empty array are.
bool Absent(const QJsonValue& AValue) {
    return AValue.isNull() || AValue.isUndefined() || (AValue.isArray() && AValue.toArray().isEmpty());
}

} // namespace

QJsonValue Comparable(const TValueDesc& AValue, const void* AStorage) {
    switch (AValue.Kind) {
    case TValueKind::Object:
        return Comparable(Held<TOwnedBase>(AStorage).Get());
    case TValueKind::Array: {
        const QJsonValue items = Items(AValue, AStorage);
        // An empty array gives no wrapper at all, not {item: []}.
        if (Absent(items))
            return {};
        const TTypeInfo& info = AValue.Type().Module().RemClassRegistry().Info(AValue.Type());
        // For example, texts "a" and "b" with item name "string" give {"string": ["a", "b"]}.
        return QJsonObject{{info.ItemName, items}};
    }
    default:
        return Scalar(AValue, AStorage);
    }
}

QJsonValue Comparable(const TRemotable* AObject) {
    if (!AObject)
        return {};
    const TTypeDesc& type = AObject->TypeDesc();
    const TTypeInfo& info = type.Module().RemClassRegistry().Info(type);
    // type.Field takes a non-const object; the storage it returns is only read here.
    auto* object = const_cast<TRemotable*>(AObject);
    QJsonObject members;
    for (const TResolvedMember& m : info.Members) {
        // Optional members that were never set, and nil members, are left out, as zeep leaves them
        // out.
        if (((m.Desc->Flags & mfOptional) && !AObject->IsMemberSpecified(m.Index)) ||
            AObject->IsMemberNil(m.Index))
            continue;
        const void* storage = type.Field(object, m.Index);
        // An unbounded member is a run of repeated elements with no wrapper, so only its item list
        // is used.
        const QJsonValue value = (m.Desc->Flags & mfUnbounded) ? Items(m.Desc->Value, storage)
                                                               : Comparable(m.Desc->Value, storage);
        if (!Absent(value))
            members.insert((m.Desc->Flags & mfText) ? QStringLiteral("_value_1") : m.WireName, value);
    }
    return members;
}

std::vector<TReferenceVerdict> ReferenceRead(const std::vector<TReferenceCase>& ACases,
                                             const QString& AWsdl) {
    // The folder and the contract file in it are removed when this function returns, after the
    // script has finished.
    QTemporaryDir folder;
    QStringList arguments{PeerScript(QStringLiteral("soap_reference_reader.py"))};
    // With no contract, only the script's path is passed and the reader only parses.
    if (!AWsdl.isEmpty()) {
        QFile wsdl(folder.filePath(QStringLiteral("contract.wsdl")));
        if (!wsdl.open(QIODevice::WriteOnly) || wsdl.write(AWsdl.toUtf8()) < 0)
            throw std::runtime_error("the contract could not be written");
        arguments << wsdl.fileName();
    }
    QJsonArray cases;
    for (const TReferenceCase& c : ACases)
        cases.append(QJsonObject{{QStringLiteral("body"), QString::fromLatin1(c.Body.toBase64())},
                                 {QStringLiteral("operation"), c.Operation},
                                 {QStringLiteral("result"), c.Result}});
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    python.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
    // Closing stdin gives the script end of input, so it can read the whole case list.
    python.closeWriteChannel();
    // A timeout after 120 seconds or a nonzero exit code throws, with the script's stderr in the
    // message.
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        throw std::runtime_error("soap_reference_reader.py failed: " +
                                 python.readAllStandardError().toStdString());
    // Output that is not a JSON array gives an empty list, so the count check below throws.
    const QJsonArray verdicts = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    std::vector<TReferenceVerdict> result;
    for (const QJsonValue& v : verdicts) {
        const QJsonObject o = v.toObject();
        result.push_back({o.value(QStringLiteral("lxml")).toString(), o.value(QStringLiteral("zeep")),
                          o.value(QStringLiteral("zeep_error")).toString()});
    }
    // Verdicts are matched to cases by position; only their number is checked.
    if (result.size() != ACases.size())
        throw std::runtime_error("soap_reference_reader.py answered another number of cases");
    return result;
}
