/*
 * Tests two XML readers. TQzXMLClass builds a tree of TQzXMLNode objects, each with a name,
 * prefix, value, attributes and children. TQzXML addresses elements by a path of names and keeps
 * the layout of the loaded text when it writes. Xmllint and XPath run the external xmllint tool on
 * a temporary file, so each written text is also checked by an independent parser. Failed loads
 * raise EXMLDocError and leave the earlier document in place, and names in searches and paths
 * match without regard to case.
 */
#include "foundation/xml/qz_xml.h"
#include "foundation/xml/qz_xml_class.h"
#include "platform/codepage.h"
#include "support/temp_folder.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The declaration that XMLText writes before the root, naming UTF-8 as the encoding.
const QString Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// xmllint's verdict on the text: '' when it is well formed, else its complaint.
QString Xmllint(const QString& text, int codePage = 65001) {
    // The text is encoded in the given code page before xmllint reads it. Tests of a document that
    // declares another encoding pass that code page, as with 1254 for the windows-1254 invoice.
    TempFolder dir;
    const QString file = dir.Write("doc.xml", UnicodeToAnsi(text, codePage));
    QProcess lint;
    lint.start("xmllint", {"--noout", file});
    // Waits up to 30 s. A run that does not finish counts as a complaint, never as a verdict of
    // well formed.
    if (!lint.waitForFinished(30000))
        return "xmllint did not finish";
    // Exit code 0 means well formed. Otherwise the complaint is what xmllint wrote to standard
    // error.
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

// A value as xmllint reads it.
QString XPath(const QString& text, const QString& expression) {
    TempFolder dir;
    const QString file = dir.Write("doc.xml", text.toUtf8());
    QProcess lint;
    // With --xpath, xmllint prints the expression's value to standard output. This helper always
    // writes the file as UTF-8.
    lint.start("xmllint", {"--xpath", expression, file});
    lint.waitForFinished(30000);
    QString value = QString::fromUtf8(lint.readAllStandardOutput());
    if (value.endsWith('\n')) // xmllint ends what it prints with a line break
        value.chop(1);
    return value;
}

// The sample has a declared windows-1254 encoding, a namespace prefix, CDATA, an empty element,
// attributes, a comment and mixed content. Its root has six children, and the comment is the
// fifth.
const QString Invoice = R"(<?xml version="1.0" encoding="windows-1254"?>
<Fatura no="12" xmlns:cbc="urn:c">
  <cbc:Ad>Şule</cbc:Ad>
  <Not><![CDATA[a < b]]></Not>
  <Bos/>
  <Kalem sira="1"><Urun>Çay</Urun><Adet>3</Adet></Kalem>
  <!-- yorum -->
  <Karisik>metin<b>kalın</b>son</Karisik>
</Fatura>
)";

} // namespace

TEST(QzXMLClass, NewDocumentAndAddedChildren) {
    TQzXMLClass xml;
    xml.NewXML("Kayit");
    // A new document with no children writes its root as an empty element, placed after the
    // declaration and a CR LF.
    EXPECT_EQ(xml.XMLText(), Declaration + "\r\n<Kayit/>");
    EXPECT_EQ(xml.RootNode()->ChildNodes.size(), 0u);

    // AddChild1 appends a child with a text value and returns it. Index is the child's place among
    // its parent's children.
    TQzXMLNode* ad = xml.RootNode()->AddChild1("Ad", "Ali");
    EXPECT_EQ(ad->Index, 0);
    EXPECT_EQ(ad->ParentNode(), xml.RootNode());
    EXPECT_EQ(xml.XMLText(), Declaration + "\r\n<Kayit>\r\n<Ad>Ali</Ad>\r\n</Kayit>");
    // CData is read when writing, so the same node now comes out as a CDATA section.
    xml.CData = true;
    EXPECT_EQ(xml.XMLText(), Declaration + "\r\n<Kayit>\r\n<Ad><![CDATA[Ali]]></Ad>\r\n</Kayit>");

    // A Prefix set on the document applies to children added later: Soyad gets x, while Ad keeps
    // no prefix. A child added while CData is on is of type ntCData, even when its value is empty.
    xml.Prefix = "x";
    xml.RootNode()->AddAttributes("xmlns:x", "urn:x");
    TQzXMLNode* soyad = xml.RootNode()->AddChild1("Soyad", "");
    EXPECT_EQ(soyad->NodeType, ntCData);
    EXPECT_EQ(soyad->NodePrefix, "x");
    EXPECT_EQ(xml.XMLText(), Declaration + "\r\n<Kayit xmlns:x=\"urn:x\">\r\n<Ad><![CDATA[Ali]]></Ad>\r\n"
                                           "<x:Soyad><![CDATA[]]></x:Soyad>\r\n</Kayit>");
    EXPECT_EQ(Xmllint(xml.XMLText()), "");

    // Hidden nodes are left out. With CData off, the empty Soyad is written as an empty element
    // although its type is ntCData.
    ad->Visible = false;
    xml.CData = false;
    EXPECT_EQ(xml.XMLText(), Declaration + "\r\n<Kayit xmlns:x=\"urn:x\">\r\n<x:Soyad/>\r\n</Kayit>");
}

TEST(QzXMLClass, LoadedTreeAndSearches) {
    TQzXMLClass xml;
    // LoadFromText takes the version and encoding from the declaration.
    xml.LoadFromText(Invoice);
    EXPECT_EQ(xml.Version, "1.0");
    EXPECT_EQ(xml.Encoding, "windows-1254");
    TQzXMLNode* root = xml.RootNode();
    EXPECT_TRUE(root->RootNode);
    EXPECT_EQ(root->NodeName, "Fatura");
    // Attributes keep document order: no comes first, then the namespace declaration, split into
    // the prefix xmlns and the name cbc.
    ASSERT_EQ(root->Attributes.size(), 2u);
    EXPECT_EQ(root->Attributes[1]->NodePrefix, "xmlns");
    EXPECT_EQ(root->Attributes[1]->NodeName, "cbc");
    EXPECT_EQ(root->Attributes[0]->NodeType, ntAttribute);
    // Whitespace between elements makes no nodes, so the root has six children, the comment
    // included.
    ASSERT_EQ(root->ChildNodes.size(), 6u);

    const TQzXMLNode* ad = root->ChildNodes[0];
    EXPECT_EQ(ad->NodePrefix, "cbc");
    EXPECT_EQ(ad->NodeName, "Ad");
    EXPECT_EQ(ad->NodeValue, "Şule");
    EXPECT_TRUE(ad->ChildNodes.empty()); // one text child is the value
    EXPECT_EQ(root->ChildNodes[1]->NodeValue, "a < b");
    EXPECT_EQ(root->ChildNodes[1]->NodeType, ntCData);
    // An empty element has an empty value.
    EXPECT_EQ(root->ChildNodes[2]->NodeValue, "");
    EXPECT_EQ(root->ChildNodes[4]->NodeName, "#comment");
    EXPECT_EQ(root->ChildNodes[4]->NodeValue, " yorum ");
    const TQzXMLNode* mixed = root->ChildNodes[5];
    // Mixed content keeps each part as a child: text, then element, then text.
    ASSERT_EQ(mixed->ChildNodes.size(), 3u);
    EXPECT_EQ(mixed->ChildNodes[0]->NodeName, "#text");
    EXPECT_EQ(mixed->ChildNodes[1]->NodeValue, "kalın");

    // FindNode matches without regard to case and gives null when nothing matches. FindNodeAll
    // also considers the node itself and nodes further down, as fatura and urun show.
    EXPECT_EQ(root->FindNode("kalem"), root->ChildNodes[3]);
    EXPECT_EQ(root->FindNode("KALEM")->FindNodeAttributes("SIRA")->NodeValue, "1");
    EXPECT_EQ(root->FindNode("yok"), nullptr);
    EXPECT_EQ(root->FindNodeAll("fatura"), root);
    EXPECT_EQ(root->FindNodeAll("urun")->NodeValue, "Çay");
    // FindNodeParent follows the names downward, one level per name, and gives null if any step
    // finds nothing.
    EXPECT_EQ(root->FindNodeParent({"kalem", "adet"})->NodeValue, "3");
    EXPECT_EQ(root->FindNodeParent({"kalem", "yok"}), nullptr);
    // The root's parent is the root itself, and an index past the end gives null instead of
    // raising.
    EXPECT_EQ(root->ParentNode(), root);
    EXPECT_EQ(root->GetChildNode(99), nullptr);
    EXPECT_EQ(root->GetAttribute(0)->NodeValue, "12");

    // Written out, the loaded tree is well formed (comments and mixed content included) and reads back.
    const QString text = xml.XMLText();
    // Checked as code page 1254 bytes, matching the encoding the loaded document declared.
    EXPECT_EQ(Xmllint(text, 1254), "") << text.toStdString();
    TQzXMLClass again;
    again.LoadFromText(text);
    EXPECT_EQ(again.RootNode()->FindNodeParent({"kalem", "urun"})->NodeValue, "Çay");
    EXPECT_EQ(again.RootNode()->ChildNodes[1]->NodeValue, "a < b");
}

// Whatever code stores is escaped: the text is well formed and xmllint and we read the values back.
TEST(QzXMLClass, StoredValuesReadBackTheSame) {
    // The values cover markup characters and quotes, CDATA end markers, CR and LF, whitespace-only
    // text, leading and trailing blanks, non-ASCII letters and a character outside the BMP.
    const QString values[] = {
        "a & b < c > d \"q\" 'x'",
        "]]> and ]]]]>",
        "line1\r\nline2\rend",
        "  ",
        "\t\n",
        " Ali ",
        "Şükrü İğdır",
        QString::fromUtf16(u"\U0001F600"),
    };
    // Each value goes into both an element and an attribute, first as plain text and then as
    // CDATA. Escaping must keep the text well formed and return each value exactly.
    for (bool cdata : {false, true}) {
        TQzXMLClass xml;
        xml.NewXML("Kayit");
        xml.CData = cdata;
        int i = 0;
        for (const QString& v : values) {
            // The names v0, v1 and so on let the second loop find each value again.
            TQzXMLNode* node = xml.RootNode()->AddChild1(QString("v%1").arg(i++), v);
            node->AddAttributes("a", v);
        }
        const QString text = xml.XMLText();
        ASSERT_EQ(Xmllint(text), "") << text.toStdString();
        TQzXMLClass back;
        back.LoadFromText(text);
        i = 0;
        for (const QString& v : values) {
            const TQzXMLNode* node = back.RootNode()->FindNode(QString("v%1").arg(i++));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->NodeValue, v) << "cdata " << cdata << ": " << v.toStdString();
            EXPECT_EQ(node->FindNodeAttributes("a")->NodeValue, v) << v.toStdString();
        }
        // xmllint must read the same values, so the escaping holds for another parser too, not
        // just for this reader.
        EXPECT_EQ(XPath(text, "string(/Kayit/v0)"), values[0]);
        EXPECT_EQ(XPath(text, "string(/Kayit/v1/@a)"), values[1]);
    }

    // XML 1.0 has no way to hold most control characters: they become U+FFFD, and the text stays XML.
    TQzXMLClass xml;
    xml.NewXML("Kayit");
    // A control character and a lone surrogate each become U+FFFD on writing.
    xml.RootNode()->AddChild1("c", QString("a\x01") + QChar(0xD800) + "b");
    EXPECT_EQ(Xmllint(xml.XMLText()), "");
    TQzXMLClass back;
    back.LoadFromText(xml.XMLText());
    EXPECT_EQ(back.RootNode()->FindNode("c")->NodeValue, QString("a") + QChar(0xFFFD) + QChar(0xFFFD) + "b");
}

TEST(QzXMLClass, FilesKeepTheLoadedTextInItsEncoding) {
    TempFolder dir;
    const QString path = dir.Write("fatura.xml", UnicodeToAnsi(Invoice, 1254));
    TQzXMLClass xml;
    xml.LoadFromFile(path);
    EXPECT_EQ(xml.RootNode()->FindNode("ad")->NodeValue, "Şule");
    xml.RootNode()->AddChild1("Yeni", "x"); // the tree, not the document
    xml.SaveToFile(dir.File("saved.xml"));
    EXPECT_EQ(dir.Read("saved.xml"), UnicodeToAnsi(Invoice, 1254));

    // A UTF-16 file with a byte order mark. The 16 bytes hold the eight UTF-16 units of the
    // sample.
    const QString utf16 = dir.Write(
        "utf16.xml", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"<a>Ş</a>"), 16));
    xml.LoadFromFile(utf16);
    EXPECT_EQ(xml.RootNode()->NodeValue, "Ş");
}

TEST(QzXMLClass, BadInputRaisesAndKeepsWhatWasThere) {
    TQzXMLClass xml;
    xml.LoadFromText(Invoice);
    const QString before = xml.XMLText();
    const QString bad[] = {
        "", "<a>", "<a></b>", "<a x='1' x='2'/>", "text", QString(5000, '<').replace("<", "<a>")};
    for (const QString& text : bad) {
        EXPECT_THROW(xml.LoadFromText(text), EXMLDocError) << text.left(40).toStdString();
        // A failed load leaves the earlier document intact.
        EXPECT_EQ(xml.XMLText(), before);
    }
    TempFolder dir;
    EXPECT_THROW(xml.LoadFromFile(dir.File("missing.xml")), EXMLDocError);
    // The nesting is well formed but 2000 levels deep, and it is refused as well.
    const QString deep = QString(2000, 'x').replace("x", "<a>") + QString(2000, 'x').replace("x", "</a>");
    EXPECT_THROW(xml.LoadFromText(deep), EXMLDocError);
    dir.Write("klingon.xml", "<?xml version=\"1.0\" encoding=\"klingon\"?><a/>");
    try {
        xml.LoadFromFile(dir.File("klingon.xml"));
        ADD_FAILURE() << "no error";
    } catch (const EXMLDocError& e) {
        // The error message names the unknown encoding the document declared.
        EXPECT_EQ(e.Message(), "XML: the encoding \"klingon\" is not supported");
    }
}

TEST(XmlModels, ASecondRootAndUndefinedReferencesAreRefusedWithTheirPlace) {
    struct Case {
        const char* Text;
        const char* Message;
    };
    const Case bad[] = {
        {"<a/><b/>", "a second document element <b> (line 1, column 6)"},
        {"<a/>\n  <b>x</b>", "a second document element <b> (line 2, column 4)"},
        {"<a/>text", "text outside the document element"},
        {"<a>&foo;</a>", "the entity &foo; is not defined (line 1, column 4)"},
        {"<a>\n<b x='1 &nbsp; 2'/></a>", "the entity &nbsp; is not defined (line 2, column 9)"},
        {"<a>&#0;</a>", "the character reference &#0; names no character XML may hold"},
        {"<a>&#x1;</a>", "the character reference &#x1; names no character XML may hold"},
        {"<a x=\"1\x02\"/>", "the control character U+0002 is not allowed (line 1, column 8)"},
        {"<a><![CDATA[\x1f]]></a>", "the control character U+001f is not allowed"},
        {"<a x=\"<![CDATA[&#4;\"/>", "\"<\" in an attribute value (line 1, column 7)"},
        {"<!DOCTYPE a [<!ENTITY foo \"bar\">]><a>&foo;</a>", "the entity &foo; is not defined"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.Text);
        // Both TQzXMLClass and TQzXML must refuse every text with the same message part.
        for (const auto& load : std::vector<std::function<void(const QString&)>>{
                 [](const QString& t) { TQzXMLClass().LoadFromText(t); },
                 [](const QString& t) { TQzXML().LoadFromText(t); }}) {
            try {
                load(QString::fromUtf8(c.Text));
                ADD_FAILURE() << "accepted";
            } catch (const EXMLDocError& e) {
                EXPECT_NE(e.Message().indexOf(c.Message), -1) << e.Message().toStdString();
            }
        }
    }
    // References where none are read, and the predefined ones, stay as they were.
    const QString good =
        "<?xml version=\"1.0\"?>\n<!-- &foo; -->\n<a x=\"&lt;&#x41;\"><![CDATA[&bar;]]>&amp;&#231;&quot;<?pi "
        "&baz;?></a>\n<!-- after -->\n<!--> a comment that starts with \">\": &#1; <b x=\"<\"/> -->\n";
    EXPECT_EQ(Xmllint(good), "");
    TQzXMLClass xml;
    xml.LoadFromText(good);
    // In the attribute, &lt; and &#x41; give < and A.
    EXPECT_EQ(xml.RootNode()->FindNodeAttributes("x")->NodeValue, "<A");
    TQzXML paths;
    paths.LoadFromText(good);
    // TQzXML writes an unchanged document exactly as it was loaded, references included.
    EXPECT_EQ(paths.XMLText(), good);
}

TEST(QzXML, PathsValuesAndAddedNodes) {
    TQzXML xml;
    xml.NewXML("Ayarlar");
    // An empty path adds the node under the root. AddNode returns false when the path does not
    // resolve or the name is not a valid XML name, and path names match without regard to case.
    EXPECT_TRUE(xml.AddNode({}, "Sunucu", "127.0.0.1"));
    EXPECT_TRUE(xml.AddNode({}, "Veritabani", ""));
    EXPECT_TRUE(xml.AddNode({"VERITABANI"}, "Port", "3050"));
    EXPECT_FALSE(xml.AddNode({"Yok"}, "Port", "1"));
    EXPECT_FALSE(xml.AddNode({"Veritabani", "Port", "Yok"}, "x", "1"));
    EXPECT_FALSE(xml.AddNode({}, "bad name", "1"));

    EXPECT_EQ(xml.GetValue({}, "sunucu"), "127.0.0.1");
    EXPECT_EQ(xml.GetValue({"veritabani"}, "PORT"), "3050");
    EXPECT_EQ(xml.GetValue({}, "Veritabani"), ""); // holds elements, no text
    // A path that does not resolve gives an empty value without an error.
    EXPECT_EQ(xml.GetValue({"Yok"}, "Port"), "");
    // An empty path names the root.
    EXPECT_TRUE(xml.NodeExists({}));
    EXPECT_TRUE(xml.NodeExists({"Veritabani", "Port"}));
    EXPECT_FALSE(xml.NodeExists({"Veritabani", "Yok"}));

    xml.SetValue({"Veritabani"}, "Port", "a<&b]]>\r\n");
    xml.SetValue({"Yok"}, "Port", "x");
    // The value, holding markup, a CDATA end marker and CR LF, reads back exactly, and xmllint
    // accepts the text.
    EXPECT_EQ(xml.GetValue({"Veritabani"}, "Port"), "a<&b]]>\r\n");
    EXPECT_EQ(Xmllint(xml.XMLText()), "") << xml.XMLText().toStdString();

    TempFolder dir;
    xml.SaveToFile(dir.File("ayar.xml"));
    TQzXML back;
    back.LoadFromFile(dir.File("ayar.xml"));
    EXPECT_EQ(back.GetValue({}, "Sunucu"), "127.0.0.1");
    EXPECT_EQ(back.GetValue({"Veritabani"}, "Port"), "a<&b]]>\r\n");
}

TEST(QzXML, ChangesKeepTheLayoutOfTheRest) {
    const QString text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ayar>\n  <A>1</A>\n  <!-- not -->\n  <B>2</B>\n</Ayar>";
    TQzXML xml;
    xml.LoadFromText(text);
    EXPECT_EQ(xml.XMLText(), text); // unchanged: as given
    xml.SetValue({}, "B", "3");
    // Only the changed element's text differs. The indentation and the comment stay as they were
    // loaded.
    EXPECT_EQ(xml.XMLText(), QString(text).replace("<B>2</B>", "<B>3</B>"));
    // The failed load keeps the earlier document, so B still reads 3.
    EXPECT_THROW(xml.LoadFromText("<Ayar>"), EXMLDocError);
    EXPECT_EQ(xml.GetValue({}, "B"), "3");
}
