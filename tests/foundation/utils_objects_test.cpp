/*
 * Checks small TUtils and helper routines: passing object pointers through QVariant, clearing a
 * pointer through FreeSafe, reading JSON object members in their stored order, walking XML by
 * backslash-separated element paths, chained TStringList edits and the text form of new GUIDs.
 */
#include "foundation/core/utils_json.h"
#include "foundation/core/utils_objects.h"
#include "foundation/xml/utils_xml.h"
#include "platform/string_list.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

TEST(UtilsObjectsTest, ObjectReferencesTravelInVariantsAndOtherVariantsRaise) {
    TObject object;
    const QVariant v = TUtils::ObjectToVariant(&object);
    // The same pointer comes back, while any variant not made by ObjectToVariant, even an empty
    // one, raises EVariantTypeCastError.
    EXPECT_EQ(TUtils::ObjectAsVariant(v), &object);
    EXPECT_THROW(TUtils::ObjectAsVariant(QVariant(5)), EVariantTypeCastError);
    EXPECT_THROW(TUtils::ObjectAsVariant(QVariant()), EVariantTypeCastError);
    auto* owned = new TStringList;
    // FreeSafe takes the variable by reference and leaves the caller's pointer set to nullptr.
    TUtils::FreeSafe(owned);
    EXPECT_EQ(owned, nullptr);
}

TEST(UtilsObjectsTest, JsonMembersInTheObjectsOwnOrder) {
    const auto json = nlohmann::ordered_json::parse(R"({"z": 1, "a": {"b": 2}, "m": "x"})");
    QStringList keys;
    // ordered_json keeps insertion order, so the members come as z, a, m rather than sorted.
    for (const auto& [key, value] : TUtils::SuperObjArg(json))
        keys << key;
    EXPECT_EQ(keys, (QStringList{"z", "a", "m"}));
    // A null value or an array yields no members rather than an error.
    EXPECT_TRUE(TUtils::SuperObjArg(nlohmann::ordered_json()).empty());
    EXPECT_TRUE(TUtils::SuperObjArg(nlohmann::ordered_json::array({1, 2})).empty());
}

TEST(UtilsObjectsTest, XmlPathWalks) {
    TempFolder folder;
    const QString file = folder.Write("list.xml", "<Root>\n  <Items>\n    <Item>1</Item>\n    <Item>2</Item>\n"
                                                  "    <Item>3</Item>\n  </Items>\n</Root>\n");
    QStringList seen;
    // Each element reached by the last step of the path is passed to the callback in document
    // order.
    EXPECT_TRUE(TUtils::XmlForEach(file, "Root\\Items\\Item",
                                   [&](pugi::xml_node n) { seen << QString::fromUtf8(n.text().get()); }));
    EXPECT_EQ(seen, (QStringList{"1", "2", "3"}));

    pugi::xml_document compact;
    compact.load_string("<Root><Items><Item>1</Item><Item>2</Item></Items></Root>");
    seen.clear();
    EXPECT_TRUE(TUtils::XmlForEach(compact, "Root\\Items\\Item",
                                   [&](pugi::xml_node n) { seen << QString::fromUtf8(n.text().get()); }));
    EXPECT_EQ(seen, (QStringList{"1", "2"})); // no element is skipped without white space between them
    pugi::xml_node node = compact.first_child();
    // A failed search also sets the node to null.
    EXPECT_FALSE(TUtils::XmlFindNode(compact, "Root\\Missing\\Item", node));
    EXPECT_FALSE(node);
    EXPECT_FALSE(TUtils::XmlForEach(folder.File("missing.xml"), "Root", [](pugi::xml_node) {}));
}

TEST(UtilsObjectsTest, StringListGuidAndApplicationHelpers) {
    TStringList list;
    // The calls chain; " b " comes back as "b", and DeleteName removes "A=1" though it is asked
    // for "a", so names match without regard to case.
    list.AddNameValue("A", "1").AddObj(" b ", nullptr).AddNameValue("C", "3").DeleteName("a");
    EXPECT_EQ(list.ToArray(), (QStringList{"b", "C=3"}));
    const QString guid = TGuidHelper::ToString(TGuidHelper::NewGuid());
    EXPECT_EQ(guid.size(), 38);
    EXPECT_TRUE(guid.startsWith('{') && guid.endsWith('}'));
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_NE(guid, TGuidHelper::ToString(TGuidHelper::NewGuid()));
    EXPECT_EQ(TApplicationHelper::GetInfo(1), "");
}
