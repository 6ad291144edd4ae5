#include "foundation/core/json.h"
#include "platform/codepage.h"
#include "platform/format_settings.h"
#include "platform/page_store.h"
#include "support/temp_folder.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// What a text parses to, or its error: through SetCode, or from a UTF-8 file, which the parser reads as
// bytes without making a text of it first.
struct TParsed {
    QString Code, Error = "no error";
};

TParsed Parse(const QString& text, bool file) {
    TJSON json;
    TParsed result;
    try {
        if (file) {
            TempFolder dir;
            json.LoadFromFile(dir.Write("t.json", text.toUtf8()), true);
        } else {
            json.SetCode(text);
        }
    } catch (const EJSONError& e) {
        result.Error = e.Message();
    }
    result.Code = json.Code();
    return result;
}

// Both ways give the same, for a text that LoadFromFile's joining of trimmed lines leaves as it is.
TParsed ParsedBothWays(const QString& text) {
    const TParsed code = Parse(text, false);
    if (text == text.trimmed() && !text.contains('\n')) {
        const TParsed file = Parse(text, true);
        EXPECT_EQ(file.Code, code.Code) << text.toStdString();
        EXPECT_EQ(file.Error, code.Error) << text.toStdString();
    }
    return code;
}

QString Reparsed(const QString& text) {
    return ParsedBothWays(text).Code;
}

QString ErrorOf(const QString& text) {
    return ParsedBothWays(text).Error;
}

// Python's json module reads the text and writes it back with every non-ASCII character escaped.
QString ThroughPython(const QString& text) {
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import json,sys; print(json.dumps(json.loads(sys.stdin.buffer.read()"
                        ".decode('utf-8', 'surrogatepass')), separators=(',', ':')))"});
    python.write(text.toUtf8());
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return "python failed: " + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(Json, KindsAndTheirTextForms) {
    TJSON json;
    EXPECT_EQ(json.Code(), "\"\"");
    json.setType(dtObject);
    EXPECT_EQ(json.Code(), "{}");
    json.setType(dtArray);
    EXPECT_EQ(json.Code(), "[]");
    json.setType(dtUnset);
    EXPECT_EQ(json.Code(), "\"\"");

    json.setStr("x");
    json.setType(dtObject); // the value text goes
    json.setType(dtValue);
    EXPECT_EQ(json.Code(), "\"\"");

    json.Item("a")->setInt64(-9007199254740993LL);
    json.Item("b")->setBool(false);
    json.Item("c")->setNull();
    json.Item("d")->setNum(-0.25);
    EXPECT_EQ(json.Code(), R"({"a":-9007199254740993,"b":false,"c":null,"d":-0.25})");
    EXPECT_EQ(json.Item("a")->getInt64(0), -9007199254740993LL);
    EXPECT_TRUE(json.Item("c")->isNull());
    EXPECT_EQ(json.Item("c")->getStr("def"), "null");

    TJSON* keyed = json.Item("b");
    EXPECT_EQ(keyed->Name(), "b");
    EXPECT_EQ(keyed->Code(), "\"b\":false");
    EXPECT_EQ(keyed->getJSON(), "false");

    json.setType(dtValue); // frees the children
    EXPECT_EQ(json.Count(), 0);
    EXPECT_EQ(json.getValType(), vtText);
}

TEST(Json, ParsingKeepsTheForgivingRules) {
    const struct {
        QString text, code;
    } cases[] = {
        {R"({"A":1,"b":[true,null,"x"]})", R"({"a":1,"b":[true,null,"x"]})"},
        {"[1,,2]", R"([1,"",2])"},
        {"[1 2]", "[2]"},
        {"[1,2,]", "[1,2]"},
        {R"({"a":1,"A":2})", R"({"a":2})"},
        {R"({"a":[1,2],"a":[3]})", R"({"a":[3,2]})"},
        {R"({"a":1,,,"b":2})", R"({"a":1,"b":2})"},
        {R"({"a":1 "b":2})", R"({"a":1,"b":2})"},
        {R"(  { "a" : TRUE , "b" : Null } )", R"({"a":true,"b":null})"},
        {"-12.50x", "-12.50"},
        {"+5", "+5"},
        {"{'a':1}", R"({"a":1})"},
        {"{ğab':1}", R"({"ab":1})"}, // a character, also one of two bytes in a file
        {"[] trailing text", "[]"},
        {"[[1,2] [3]]", "[[3,2]]"},
        {R"({"a":{"x":1,"y":2},"a":{"x":3}})", R"({"a":{"x":3,"y":2}})"},
        {R"({"a":{"x":1},"a":5})", R"({"a":5})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reparsed(c.text), c.code) << c.text.toStdString();

    TJSON json;
    json.SetCode(R"({"A":1})");
    EXPECT_TRUE(json.Has("A"));
    EXPECT_TRUE(json.Has("a"));
    EXPECT_FALSE(json.Has("b"));
}

// Keys are found in lower case, each letter mapped on its own: Turkish letters keep their place and count.
TEST(Json, KeysFoldLetterByLetter) {
    TJSON json;
    json.SetCode(R"({"İsim":1,"ŞEHİR":"x","ID":2,"çAy":3})");
    EXPECT_EQ(json.Code(), R"({"isim":1,"şehir":"x","id":2,"çay":3})");
    for (const char* key : {"isim", "İsim", "İSİM", "ISIM"})
        EXPECT_TRUE(json.Has(QString::fromUtf8(key))) << key;
    EXPECT_TRUE(json.Has("Şehir"));
    EXPECT_TRUE(json.Has("ÇAY"));
    EXPECT_FALSE(json.Has("ısım")); // dotless ı is a letter of its own
    EXPECT_EQ(json.Item("İsim")->getInt(0), 1);
    EXPECT_EQ(json.Key(0).size(), 4);
    json.Item("ÖZEL")->setStr("y");
    EXPECT_EQ(json.Key(4), "özel");
    EXPECT_EQ(json.Count(), 5);
}

// Strict where JSON is: a point needs digits, an escape must be one JSON knows; exponents are read and
// written back in plain form.
TEST(Json, NumbersWithExponentsAndStrictEscapes) {
    for (const char* text : {"[1.]", "[1.e5]", "[-.5]", "[1e]", "[1e+]", "[1E-x]", R"(["\x"])", R"(["a\qb"])",
                             R"(["\u12"])", R"(["\u12G4"])", R"({"\q":1})", "[1e400]"})
        EXPECT_TRUE(ErrorOf(text).startsWith("JSON parsing error \"")) << text;
    EXPECT_EQ(ErrorOf(R"(["ok","a\xb"])"), R"(JSON parsing error "\xb"]" is a bullshit)");

    const struct {
        QString text, code;
        double num;
    } cases[] = {
        {"1e5", "100000", 1e5},
        {"1E+2", "100", 100},
        {"-2.5e-3", "-0.0025", -0.0025},
        {"12.50e1", "125", 125},
        {"0.00123e2", "0.123", 0.123},
        {"+7e0", "7", 7},
        {"0e99", "0", 0},
        {"1e-400", "0", 0},
        {"123456789012345678901234567890e-10", "12345678901234567890.123456789",
         12345678901234567890.123456789},
        {"1.5e308", "15" + QString(307, '0'), 1.5e308},
        {"4.9e-324", "0." + QString(323, '0') + "49", 4.9e-324},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reparsed("[" + c.text + "]"), "[" + c.code + "]");
        TJSON json;
        json.SetCode("[" + c.text + "]");
        EXPECT_EQ(json.Value(0)->getNum(-1), c.num) << c.text.toStdString();
        EXPECT_EQ(json.Value(0)->getValType(), vtNumber);
    }
    TJSON record;
    record.SetCode(R"({"tutar":1.25E3,"adet":2e1})");
    EXPECT_EQ(record.Item("tutar")->getInt(0), 1250);
    EXPECT_EQ(record.Code(), R"({"tutar":1250,"adet":20})");
}

TEST(Json, EveryEndOfTextAndEveryBadCharacterRaisesTheParseError) {
    const QString cases[] = {"",    "   ",    "\"abc",   "[",         "[1",         "[1,",       "[1, ",
                             "{",   "{\"a\"", "{\"a\":", "{\"a\" 1}", "{\"a\":1",   "{\"a\":1,", "t",
                             "tru", "fals",   "n",       "nul",       "-",          "+",         "-x",
                             "x",   "{a}",    "\"a\\",   "[\"a\\\"]", "{\"a\\\":1}"};
    for (const QString& text : cases)
        EXPECT_TRUE(ErrorOf(text).startsWith("JSON parsing error \""))
            << text.toStdString() << ": " << ErrorOf(text).toStdString();
    EXPECT_EQ(ErrorOf("'x'"), "JSON parsing error \"'x'\" is a bullshit");
    EXPECT_EQ(ErrorOf("[1,e5]"), "JSON parsing error \"e5]\" is a bullshit");
    EXPECT_EQ(ErrorOf("[1,\"abc"), "JSON parsing error \"\"abc\" is a bullshit");

    // What was parsed before the fault stays.
    TJSON json;
    EXPECT_THROW(json.SetCode("[1,2,x]"), EJSONError);
    EXPECT_EQ(json.Count(), 3);
    EXPECT_EQ(json.Value(1)->getInt(0), 2);

    EXPECT_THROW(json.SetCode(QString(200000, '[')), EJSONError);
    EXPECT_THROW(json.SetCode(QString(200000, '{').replace("{", "{\"a\":")), EJSONError);
    json.SetCode(QString(JSONMaxDepth, '[') + QString(JSONMaxDepth, ']'));
    EXPECT_EQ(json.Count(), 1);
}

// A large object finds a repeated key through an index while it is parsed.
TEST(Json, LargeObjectsMergeRepeatedKeys) {
    QString text = "{";
    for (int i = 0; i < 40; ++i)
        text += QString("\"k%1\":%1,").arg(i);
    text += R"("K5":"again","k39":[1],"new":true})";
    TJSON json;
    json.SetCode(text);
    EXPECT_EQ(json.Count(), 41);
    EXPECT_EQ(json.Item("k5")->getStr(""), "again");
    EXPECT_EQ(json.Key(39), "k39");
    EXPECT_EQ(json.Value(39)->getJSON(), "[1]");
    EXPECT_EQ(json.Key(40), "new");
    EXPECT_EQ(Reparsed(text), json.Code());
}

// A tree read from a file takes every edit: the lists and texts the parser made are the pool's, not the
// nodes'.
TEST(Json, ParsedTreesTakeEdits) {
    TempFolder dir;
    TJSON json;
    json.LoadFromFile(dir.Write("t.json", R"({"a":[1,2,3],"b":{"x":"y","q":"\"q\""},"c":"metin"})"), true);
    json.Item("a")->Remove(1);
    json.Item("a")->Value(3)->setNum(2.5);
    json.Item("b")->Item("z")->setInt(5);
    json.Item("b")->Remove(0);
    json.Item("c")->SetCode(R"(["s",{"t":1}])");
    json.Item("c")->Value(1)->Item("t")->setBool(true);
    EXPECT_EQ(json.Code(), R"({"a":[1,3,"",2.5],"b":{"q":"\"q\"","z":5},"c":["s",{"t":true}]})");
    json.Item("b")->setType(dtArray);
    json.Item("a")->setType(dtValue);
    json.Remove(2);
    EXPECT_EQ(json.Code(), R"({"a":"","b":["\"q\"",5]})");
    for (int i = 0; i < 100; ++i)
        json.Item("b")->Value(0)->SetCode(QString("\"v%1\"").arg(i));
    EXPECT_EQ(json.Item("b")->Value(0)->getStr(""), "v99");
    json.Clear();
    EXPECT_EQ(json.Count(), 0);
    json.SetCode("[1]");
    EXPECT_EQ(json.Code(), "[1]");
}

// The text form of a parsed tree is made in room sized from the parsed text: a tree that grew past it, one
// that shrank and one large enough for huge pages are all written whole.
TEST(Json, ParsedTreesAreWrittenWhole) {
    TJSON json;
    json.SetCode("[1]");
    QString expected = "[1";
    for (int i = 0; i < 5000; ++i) {
        json.Value(i + 1)->setStr(QString("değer %1").arg(i));
        expected += QString(",\"değer %1\"").arg(i);
    }
    EXPECT_EQ(json.getJSON(), expected + "]");

    QString large = "[";
    for (int i = 0; i < 60000; ++i)
        large += QString("{\"k\":\"şube %1\",\"n\":%1},").arg(i);
    large.back() = u']';
    json.SetCode(large);
    EXPECT_EQ(json.getJSON(), large);
    json.setArray(0);
    json.Clear();
    json.Value(0)->setInt(7);
    const QString small = json.getJSON();
    EXPECT_EQ(small, "[7]");
    EXPECT_LT(small.capacity(), 4096);
}

// UTF-8 files are read as bytes: an invalid byte comes out as U+FFFD, a byte-order mark inside a value stays
// (QString::fromUtf8 drops it at the start of a text), and a raw control character is written escaped.
TEST(Json, FilesAreReadAsUtf8Bytes) {
    const QByteArray bytes = "{\"Ad\":\"\xC5\x9Eule\\u00e7\",\"K\\u0130\":\"x\",\"bom\":\"\xEF\xBB\xBF"
                             "a\","
                             "\"bad\":\"\xC3(\xFF\",\"ctl\":\"a\tb\",\"\xC4\xB0L\":\"\xC4\xB0\"}";
    TempFolder dir;
    TJSON json;
    json.LoadFromFile(dir.Write("t.json", bytes), true);
    EXPECT_EQ(json.Item("ad")->getStr(""), "Şuleç");
    EXPECT_EQ(json.Key(1), "ki");
    EXPECT_EQ(json.Item("bom")->getStr(""), QChar(0xFEFF) + QString("a"));
    EXPECT_EQ(json.Item("bad")->getStr(""), QString::fromUtf16(u"\uFFFD(\uFFFD"));
    EXPECT_EQ(json.Key(5), "il");
    TJSON text;
    text.SetCode(QString::fromUtf8(bytes));
    EXPECT_EQ(json.Code(), text.Code());
    EXPECT_TRUE(json.Code().contains(R"("ctl":"a\tb")"));
}

TEST(Json, PositionsKeysAndGrowth) {
    TJSON json;
    json.setType(dtArray);
    ASSERT_NE(json.Value(3), nullptr);
    EXPECT_EQ(json.Code(), R"(["","","",""])");
    EXPECT_EQ(json.Value(-1), nullptr);
    json.setArray(2); // never shrinks
    EXPECT_EQ(json.Count(), 4);

    TJSON pair;
    pair.SetCode("[1,2]");
    pair.Item("X")->setStr("y");
    EXPECT_EQ(pair.Code(), R"({"0":1,"1":2,"x":"y"})");
    EXPECT_EQ(pair.Key(2), "x");
    EXPECT_EQ(pair.Value(3), nullptr);
    EXPECT_EQ(pair.Key(3), "");
    pair.setType(dtArray);
    EXPECT_EQ(pair.Code(), R"([1,2,"y"])");
    pair.Remove(0);
    pair.Remove(7);
    EXPECT_EQ(pair.Code(), R"([2,"y"])");

    TJSON value;
    EXPECT_EQ(value.Value(0), nullptr);

    // A large object finds its keys through an index that follows appends and removals.
    TJSON big;
    for (int i = 0; i < 100; ++i)
        big.Item(QString("K%1").arg(i))->setInt(i);
    EXPECT_EQ(big.Item("k57")->getInt(-1), 57);
    EXPECT_TRUE(big.Has("K99"));
    big.Remove(0);
    EXPECT_FALSE(big.Has("k0"));
    EXPECT_EQ(big.Item("k1")->getInt(-1), 1);
    EXPECT_EQ(big.Count(), 99);
    big.Item("k0");
    EXPECT_EQ(big.Count(), 100);
}

TEST(Json, ReadingNumbersAndBooleans) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TurkishFormatSettings();
    TJSON json;
    json.setNum(1.5);
    EXPECT_EQ(json.getStr(""), "1.5");
    EXPECT_EQ(json.getNum(0), 1.5);
    json.setNum(1e20);
    EXPECT_EQ(json.getStr(""), "100000000000000000000");
    json.setNum(-1.25e-7);
    EXPECT_EQ(json.getStr(""), "-0.000000125");
    EXPECT_EQ(Reparsed(json.Code()), json.Code());
    json.setNum(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(json.isNull());
    FormatSettings() = saved;

    const struct {
        QString code;
        int i;
        double num;
        bool b;
    } cases[] = {
        {"2.9", 2, 2.9, true},   {"-2.9", -2, -2.9, false}, {"\"TRUE\"", 7, 7, true},
        {"true", 1, 1, true},    {"false", 0, 0, false},    {"\"0.5\"", 0, 0.5, true},
        {"\"abc\"", 7, 7, true}, {"\"\"", 7, 7, true},      {"3000000000", 7, 3e9, true},
    };
    for (const auto& c : cases) {
        TJSON v;
        v.SetCode(c.code);
        EXPECT_EQ(v.getInt(7), c.i) << c.code.toStdString();
        EXPECT_EQ(v.getNum(7), c.num) << c.code.toStdString();
        EXPECT_EQ(v.getBool(true), c.b) << c.code.toStdString();
    }
    TJSON object;
    object.SetCode("{\"a\":1}");
    EXPECT_EQ(object.getInt(7), 7);
    EXPECT_EQ(object.getStr("d"), "d");
    EXPECT_FALSE(object.getBool(false));
}

// Whatever code stores is written as JSON that Python reads back to the same text, and so do we.
TEST(Json, StoredTextsAreEscapedAndReadBack) {
    const QString values[] = {
        "a\"b",
        "back\\slash",
        "C:\\temp\\new",
        "ctl\x01\x1f\b\f\n\r\t",
        "]]> & < >",
        "Şükrü İğdır",
        QString::fromUtf16(u"\U0001F600"),
        QString(QChar(0xD800)) + "lone",
        "/slash",
    };
    TJSON json;
    int i = 0;
    for (const QString& v : values)
        json.Item(QString("k%1").arg(i++))->setStr(v);
    json.Item("Key \"with\": colon\\")->setStr("k");

    TJSON back;
    back.SetCode(json.Code());
    i = 0;
    for (const QString& v : values)
        EXPECT_EQ(back.Item(QString("k%1").arg(i++))->getStr("?"), v);
    EXPECT_TRUE(back.Has("key \"with\": colon\\"));
    EXPECT_EQ(back.Code(), json.Code());

    const QString python = ThroughPython(json.Code());
    TJSON viaPython;
    viaPython.SetCode(python);
    EXPECT_EQ(viaPython.Code(), json.Code()) << python.toStdString();

    // Escapes written by other programs are decoded.
    TJSON foreign;
    foreign.SetCode(R"(["\u00c7\/\"\u00E7", "\ud83d\ude00"])");
    EXPECT_EQ(foreign.Value(0)->getStr(""), "Ç/\"ç");
    EXPECT_EQ(foreign.Value(1)->getStr(""), QString::fromUtf16(u"\U0001F600"));
}

TEST(Json, Files) {
    TempFolder dir;
    TJSON json;
    try {
        json.LoadFromFile(dir.File("missing.json"), true);
        ADD_FAILURE() << "no error";
    } catch (const EJSONError& e) {
        EXPECT_EQ(e.Message(), "JSON: Failed to load " + dir.File("missing.json"));
    }

    // Pretty-printed UTF-8 with a byte-order mark: lines are trimmed and joined.
    const QString pretty =
        dir.Write("pretty.json", "\xEF\xBB\xBF{\r\n  \"Ad\": \"Şule\",\r\n  \"n\": [\n    1,\n"
                                 "    2\n  ]\n}\n");
    json.LoadFromFile(pretty, true);
    EXPECT_EQ(json.Code(), R"({"ad":"Şule","n":[1,2]})");

    // Saved in the system code page; what it lacks is escaped, so it loads back whole.
    json.Item("cjk")->setStr(QString::fromUtf16(u"漢字 and ş"));
    json.SaveToFile(dir.File("saved.json"));
    const QByteArray bytes = dir.Read("saved.json");
    EXPECT_EQ(AnsiToUnicode(bytes), R"({"ad":"Şule","n":[1,2],"cjk":"\u6f22\u5b57 and ş"})");
    TJSON back;
    back.LoadFromFile(dir.File("saved.json"), false);
    EXPECT_EQ(back.Code(), json.Code());
    dir.Write("blocker", "file");
    EXPECT_THROW(json.SaveToFile(dir.File("blocker/x.json")), Exception);
}

// Documents of megabytes take their bytes and nodes from the page store: loaded, kept beside one another
// and freed in any order, each reads as written, and what stays kept after them is within the budget.
TEST(Json, LargeDocumentsFromFilesComeAndGoWhole) {
    TempFolder dir;
    QString text = "[";
    for (int i = 0; i < 120000; ++i)
        text += QString("%1{\"n\":%2,\"t\":\"metin %2\"}").arg(i ? "," : "").arg(i);
    text += "]";
    const QString path = dir.Write("large.json", text.toUtf8());
    ASSERT_GT(text.size(), 3 << 20);
    std::vector<std::unique_ptr<TJSON>> documents;
    for (int round = 0; round < 3; ++round) {
        documents.push_back(std::make_unique<TJSON>());
        documents.back()->LoadFromFile(path, true);
        if (round == 1)
            documents.erase(documents.begin());
    }
    for (const auto& json : documents) {
        ASSERT_EQ(json->Count(), 120000);
        EXPECT_EQ(json->Value(119999)->Item("t")->getStr(""), "metin 119999");
    }
    documents.clear();
    EXPECT_LE(TPageStore::Kept(), TPageStore::Budget());
}
