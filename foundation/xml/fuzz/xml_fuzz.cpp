// Loads arbitrary text into TQzXMLClass and TQzXML. Whatever loads must be written back as text that
// loads again, and edits by path must keep the document sound.
#include "foundation/xml/qz_xml.h"
#include "foundation/xml/qz_xml_class.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool Condition) {
    if (!Condition)
        std::abort();
}

void WorkClass(const QString& Text) {
    TQzXMLClass xml;
    try {
        xml.LoadFromText(Text);
    } catch (const EXMLDocError&) {
        return;
    }
    TQzXMLNode* root = xml.RootNode();
    root->AddChild1(QStringLiteral("Eklenen"), Text.left(16))
        ->AddAttributes(QStringLiteral("a"), Text.right(8));
    Check(root->FindNodeAll(root->NodeName) == root);
    for (bool cdata : {false, true}) {
        xml.CData = cdata;
        TQzXMLClass back;
        back.LoadFromText(xml.XMLText()); // raises, and so aborts, when the text is no XML
        Check(back.RootNode()->FindNode(QStringLiteral("Eklenen")) != nullptr);
    }
}

void WorkPaths(const QString& Text) {
    TQzXML xml;
    try {
        xml.LoadFromText(Text);
    } catch (const EXMLDocError&) {
        return;
    }
    const pugi::xml_node first = xml.XMLDoc->Doc().document_element().first_child();
    const QString name = first ? XmlNodeName(first) : QString();
    xml.SetValue({}, name, Text.left(12));
    Check(xml.AddNode({}, QStringLiteral("Eklenen"), Text.right(12)));
    TQzXML back;
    back.LoadFromText(xml.XMLText());
    Check(back.NodeExists({QStringLiteral("Eklenen")}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    WorkClass(text);
    WorkPaths(text);
    return 0;
}
