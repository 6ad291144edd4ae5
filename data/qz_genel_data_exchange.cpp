// TQzGenelCmp: the data-set members of the web-exchange and mail families (declared with them in
// foundation's header): a data set written as XML, an XML file read into a memory table, and message
// templates filled from data sets.
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/db/field_type.h"
#include "data/db/qz_memory_data.h"
#include "data/quiet_controls.h"
#include "data/qz_genel_data_types.h"
#include "data/sql_builders.h"
#include "foundation/core/mail_sms.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/xml/xml_document.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace {

// A single-precision value in the fewest digits that read back to the same single.
QString SingleText(double AValue) {
    char buffer[64];
    // The value is narrowed to float first, and to_chars without a precision gives the shortest
    // text that reads back to that float; 0.1 prints as "0.1", not as the double's longer
    // expansion of 0.1f.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(AValue));
    return QString::fromLatin1(buffer, end.ptr - buffer);
}

// These six integer types are written through AsLargeInt, so none of them gets a decimal point.
bool IsWholeNumberField(TFieldType AType) {
    using enum TFieldType;
    return AType == ftSmallint || AType == ftInteger || AType == ftWord || AType == ftLargeint ||
           AType == ftLongWord || AType == ftShortint;
}

// The element text of a field, by its data type.
QString XmlFieldText(const TQzGenelCmp& AGenel, const TField& AField, TDatabaseType AEngine) {
    using enum TFieldType;
    const TFieldType type = AField.DataType();
    if (IsWholeNumberField(type))
        return QString::number(AField.AsLargeInt());
    if (type == ftSingle)
        return SingleText(AField.AsFloat());
    if (type == ftFloat || type == ftCurrency || type == ftExtended)
        return TQzGenelCmp::SQLSayiCevirIns(AField.AsFloat(), QStringLiteral("NULL"));
    // Date and time types take the engine's SQL date text; DBDateType decides whether the
    // timestamp form is asked for.
    if (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp)
        return SqlDateText(AEngine, AField.AsDateTime(), AGenel.DBDateType == TFiltreDateType::dtTimeStamp,
                           QStringLiteral("NULL"));
    // Any other type, strings included, falls back to the field's Text().
    return AField.Text();
}

// Compares the UTF-8 bytes of the name with each element child's name, skipping other node kinds;
// a null node, which tests false, means none matched.
pugi::xml_node FirstChildNamed(const pugi::xml_node& AParent, const QString& AName) {
    const QByteArray name = AName.toUtf8();
    for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && name == child.name())
            return child;
    return {};
}

// An element's text as the document component gives it: empty without children, the text of text and
// CDATA children, and an error for an element that holds elements.
QString ElementText(const pugi::xml_node& AElement) {
    QString text;
    for (pugi::xml_node child = AElement.first_child(); child; child = child.next_sibling()) {
        // Text and CDATA children are joined in order, so <A>x<![CDATA[y]]></A> gives "xy";
        // comments and processing instructions add nothing.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += XmlText(child.value());
        else if (child.type() == pugi::node_element)
            throw EXMLDocError(QStringLiteral("Element does not contain a single text node"));
    }
    return text;
}

// Visits each element child in document order; text, comments and other nodes are skipped.
template <typename F> void ForElements(const pugi::xml_node& AParent, F&& AVisit) {
    for (pugi::xml_node child = AParent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            AVisit(child);
}

} // namespace

// Returns false for a null, closed or empty data set without touching AXmlList. Otherwise it
// writes each record as an ITEM under ITEMS and leaves the cursor on the first record.
bool TQzGenelCmp::DataSetToXml(TDataSet* ADataSet, TStringList* AXmlList, TDatabaseType ADatabaseType) {
    if (!ADataSet || !ADataSet->Active() || ADataSet->IsEmpty())
        return false;
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node items = doc.append_child("ITEMS");
    {
        TQuietControls quiet(ADataSet);
        try {
            for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next()) {
                pugi::xml_node item = items.append_child("ITEM");
                // With fields A, B, C, the prepends below give each ITEM the children C, B, A.
                for (const TField* field : ADataSet->Fields()) {
                    if (!XmlIsName(field->FieldName()))
                        throw EXMLDocError(QStringLiteral("Alan adı XML öğe adı olamaz: ") +
                                           field->FieldName());
                    // Each field goes before the ones already written.
                    pugi::xml_node element = item.prepend_child(field->FieldName().toUtf8().constData());
                    const QString text = XmlValidChars(XmlFieldText(*this, *field, ADatabaseType));
                    // An empty text still leaves the element in place, so a field with no value
                    // appears as an element with no text.
                    if (!text.isEmpty())
                        element.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
                }
            }
        } catch (...) {
            // The cursor goes back to the first record before the exception moves on; the quiet
            // guard re-enables controls as the scope unwinds.
            ADataSet->First();
            throw;
        }
        ADataSet->First();
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    // A null AXmlList still yields true; the text is simply not kept.
    if (AXmlList)
        AXmlList->SetText(QString::fromStdString(out.str()));
    return true;
}

void TQzGenelCmp::CreateXMLToDataSet(TXMLDocument* XMLDoc, const QString& XMLName, TQzMemoryData* DataSet,
                                     const QString& ParentNodeName, const QString& NodeName,
                                     QString& LastXMLFile) {
    // An empty NodeName leaves the table and LastXMLFile as they were.
    if (NodeName.isEmpty())
        return;
    if (!FileExists(XMLName))
        throw Exception(
            QStringLiteral("Gerekli XML dosyası bulunamadı.\r\nRequired XML file not found.\r\n\"") +
            XMLName + u'"');
    try {
        XMLDoc->LoadFromFile(XMLName);
        DataSet->Close();
        // The table is closed and stripped of all its fields, so its structure comes only from
        // this file.
        while (DataSet->FieldCount() > 0)
            delete DataSet->Fields()[0];
        const pugi::xml_node root = XMLDoc->Doc().document_element();
        pugi::xml_node parent =
            ParentNodeName.isEmpty() ? pugi::xml_node() : FirstChildNamed(root, ParentNodeName);
        if (!parent)
            parent = root;
        // A parent found by name passes. A fallback to the root passes only when the root itself
        // has that name, so an empty ParentNodeName reads no records. Returning here, or at the
        // next check, leaves the table closed with no fields and LastXMLFile unchanged.
        if (XmlText(parent.name()) != ParentNodeName)
            return;
        const pugi::xml_node container = FirstChildNamed(parent, NodeName);
        if (!container)
            return;
        // First pass: the fields in the order they are first met, each as long as its longest text.
        std::vector<std::pair<QString, int>> sizes;
        // Example: <R><A>ab</A></R><R><B>x</B><A>abcd</A></R> gives A with size 4, then B with
        // size 1.
        ForElements(container, [&](const pugi::xml_node& record) {
            ForElements(record, [&](const pugi::xml_node& value) {
                const QString name = XmlText(value.name());
                const int length = int(ElementText(value).size());
                auto found =
                    std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.first == name; });
                if (found == sizes.end())
                    sizes.emplace_back(name, length);
                else
                    found->second = std::max(found->second, length);
            });
        });
        for (const auto& [name, size] : sizes) {
            TField* field = NewField(TFieldType::ftString, DataSet);
            field->SetFieldName(name);
            // A field of only empty texts still holds one character.
            field->SetSize(std::max(size, 1));
            field->SetDataSet(DataSet);
        }
        DataSet->Open();
        {
            TQuietControls quiet(DataSet);
            ForElements(container, [&](const pugi::xml_node& record) {
                // Each record element becomes one appended row. A value name that repeats within a
                // record keeps its last text, and fields the record lacks stay unset.
                DataSet->Append();
                ForElements(record, [&](const pugi::xml_node& value) {
                    DataSet->FieldByName(XmlText(value.name()))->SetAsString(ElementText(value));
                });
                DataSet->Post();
            });
        }
        DataSet->First();
    } catch (const std::exception&) {
        // Failures after the file check are silent; the table is opened with what it has.
    }
    if (!DataSet->Active())
        DataSet->Open();
    // Joins the file name, parent and node names with underscores, as in "a.xml_ITEMS_ITEM". It is
    // set after a caught failure too.
    LastXMLFile = ExtractFileName(XMLName) + u'_' + ParentNodeName + u'_' + NodeName;
}

QString TQzGenelCmp::MakeMailSMSSablon(const QString& Sablon, const QStringList& TableNames,
                                       const std::vector<TDataSet*>& DataSets, bool Strict, QChar Acilis,
                                       QChar Kapanis) {
    const auto source = [&](const QString& Tablo, const QString& Alan) -> TQzGenel::TSablonDegeri {
        // Names and data sets are paired by index; entries past the shorter list are ignored.
        const qsizetype count = std::min<qsizetype>(TableNames.size(), qsizetype(DataSets.size()));
        for (qsizetype i = 0; i < count; ++i) {
            // Table names match without regard to case. A null data set is skipped, so a later
            // entry with the same name can still answer.
            if (TableNames[i].compare(Tablo, Qt::CaseInsensitive) != 0 || !DataSets[size_t(i)])
                continue;
            const TField* field = DataSets[size_t(i)]->FindField(Alan);
            // The first usable table with the name decides: a missing field gives AlanYok without
            // trying later tables of that name.
            if (!field)
                return {TQzGenel::TSablonDegeri::AlanYok, {}};
            return {TQzGenel::TSablonDegeri::Deger, field->DisplayText()};
        }
        // No usable table with that name gives TabloYok.
        return {TQzGenel::TSablonDegeri::TabloYok, {}};
    };
    return TQzGenel::MakeMailSMSSablon(Sablon, source, Strict, Acilis, Kapanis,
                                       [this](const QString& AText) { return _(AText); });
}
