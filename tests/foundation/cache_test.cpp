/*
 * These tests check TCacheVariant, a store whose dotted keys become nested JSON objects when
 * saved. It runs named change procedures per key and saves or loads either the whole file or one
 * member path. Saved files are read back both by the cache and by an independent Python JSON
 * reader. Other tests cover the process-wide auto-saving cache across releases, and TCacheObject
 * running procedures on stored pointers.
 */
#include "foundation/core/cache.h"
#include "foundation/core/utils_files.h"
#include "foundation/core/utils_log.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs a python3 snippet over a file and returns what it prints.
QString Python(const QString& script, const QString& file) {
    // The script gets the file name as its first argument.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    p.waitForFinished(20000);
    // Standard error is appended, so a Python error shows up in the failed comparison.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(p.readAllStandardError());
}

} // namespace

TEST(CacheTest, SaveAndLoadRoundTrip) {
    TempFolder folder;
    const QString file = folder.File(QStringLiteral("app.json"));
    TCacheVariant cache;
    // AddOrSet returns the cache for chaining. The two ABK keys nest under one ABK object.
    cache.AddOrSet(QStringLiteral("debug"), true)
        .AddOrSet(QStringLiteral("ABK.TESMIRAServer"), QStringLiteral("https://example.test/api"))
        .AddOrSet(QStringLiteral("ABK.Port"), 8443)
        .AddOrSet(QStringLiteral("rate"), 2.5)
        .AddOrSet(QStringLiteral("name"), QStringLiteral("Şükrü"));
    cache.SaveFile(file, {});

    const QByteArray text = TUtils::FileToStr(file, false).toUtf8();
    EXPECT_TRUE(text.startsWith("{\"debug\":true,\"ABK\":{")) << text.constData(); // compact
    EXPECT_TRUE(text.contains("\\u015e\\u00fckr\\u00fc")) << text.constData();     // non-ASCII escaped
    // utf-8-sig lets Python accept the file whether or not it starts with a byte-order mark.
    EXPECT_EQ(
        Python(QStringLiteral("import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8-sig'));"
                              "print(d['debug'], d['ABK']['TESMIRAServer'], d['ABK']['Port'], d['rate'],"
                              " d['name'] == '\\u015e\\u00fckr\\u00fc')"),
               file),
        QStringLiteral("True https://example.test/api 8443 2.5 True"));

    TCacheVariant loaded;
    QVariant seen;
    loaded.RegisterEvent(QStringLiteral("test"), QStringLiteral("ABK.Port"),
                         [&](const QVariant& v) { seen = v; });
    // "kept" exists before loading and survives it: Count is 6, five loaded keys plus kept.
    loaded.AddOrSet(QStringLiteral("kept"), 1);
    loaded.LoadFile(file, {});
    EXPECT_EQ(loaded.Count(), 6);
    EXPECT_EQ(loaded.Get(QStringLiteral("debug")), QVariant(true));
    EXPECT_EQ(loaded.Get(QStringLiteral("ABK.TESMIRAServer")).toString(),
              QStringLiteral("https://example.test/api"));
    EXPECT_EQ(loaded.Get(QStringLiteral("rate")).toDouble(), 2.5);
    EXPECT_EQ(loaded.Get(QStringLiteral("name")).toString(), QStringLiteral("Şükrü"));
    EXPECT_EQ(seen.toLongLong(), 8443); // loading runs the change procedures
}

TEST(CacheTest, LoadSkipsArraysAndNullsAndReadsAPath) {
    TempFolder folder;
    const QString file = folder.Write(
        QStringLiteral("c.json"), R"({"list":[1,2],"none":null,"sub":{"inner":{"x":"y"},"n":-5},"top":1})");
    TCacheVariant all;
    all.LoadFile(file, {});
    EXPECT_FALSE(all.ContainsKey(QStringLiteral("list")));
    EXPECT_FALSE(all.ContainsKey(QStringLiteral("none")));
    EXPECT_EQ(all.Get(QStringLiteral("sub.inner.x")).toString(), QStringLiteral("y"));
    EXPECT_EQ(all.Count(), 3);

    TCacheVariant part;
    // Loading under "sub" reads only that member, with keys relative to it: n and inner.x, so 2.
    part.LoadFile(file, QStringLiteral("sub"));
    EXPECT_EQ(part.Get(QStringLiteral("n")).toLongLong(), -5);
    EXPECT_EQ(part.Count(), 2);
    // Saving under a path replaces that member only.
    part.AddOrSet(QStringLiteral("n"), 6);
    // Only the sub member is rewritten; list, null and top stay exactly as they were.
    part.SaveFile(file, QStringLiteral("sub"));
    EXPECT_EQ(TUtils::FileToStr(file).trimmed(),
              QStringLiteral(R"({"list":[1,2],"none":null,"sub":{"inner":{"x":"y"},"n":6},"top":1})"));
}

TEST(CacheTest, EmptyCacheAndMissingFileName) {
    TempFolder folder;
    const QString file = folder.Write(QStringLiteral("c.json"), "{\"old\":1}");
    TCacheVariant cache;
    // Saving an empty cache leaves an existing file unchanged.
    cache.SaveFile(file, {});
    EXPECT_EQ(folder.Read(QStringLiteral("c.json")), QByteArray("{\"old\":1}"));
    // With the file name cleared, SaveFile with no arguments has no target.
    cache.SetConfigFile({});
    cache.AddOrSet(QStringLiteral("x"), 1);
    try {
        cache.SaveFile();
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dosya Adı Belirlenmemiş."));
    }
}

TEST(CacheTest, DictionaryOperations) {
    TCacheVariant cache;
    QStringList calls;
    cache.RegisterEvent(QStringLiteral("a"), QStringLiteral("k"),
                        [&](const QVariant& v) { calls << "a" + v.toString(); });
    cache.RegisterEvent(QStringLiteral("b"), QStringLiteral("k"),
                        [&](const QVariant& v) { calls << "b" + v.toString(); });
    // Registering name "a" again replaces its procedure at its original position, so A1 runs
    // before b1.
    cache.RegisterEvent(QStringLiteral("a"), QStringLiteral("k"),
                        [&](const QVariant& v) { calls << "A" + v.toString(); });
    cache.AddOrSet(QStringLiteral("k"), 1);
    EXPECT_EQ(calls, (QStringList{"A1", "b1"})); // replaced in place, order kept

    EXPECT_EQ(cache.GetOrAdd(QStringLiteral("k"), 2).toInt(), 2); // the value passed...
    EXPECT_EQ(cache.Get(QStringLiteral("k")).toInt(), 1);         // ...but the stored one stays
    EXPECT_FALSE(cache.TryAdd(QStringLiteral("k"), 3));
    EXPECT_TRUE(cache.TryAdd(QStringLiteral("j"), 4));
    EXPECT_EQ(calls.size(), 2); // neither runs the change procedures
    QVariant v;
    EXPECT_FALSE(cache.TryGetValue(QStringLiteral("none"), v));
    EXPECT_FALSE(v.isValid());
    EXPECT_TRUE(cache.ContainsValue(4));
    // ExtractPair removes j and returns the key-value pair.
    EXPECT_EQ(cache.ExtractPair(QStringLiteral("j"))->second.toInt(), 4);
    cache.Remove(QStringLiteral("k"));
    EXPECT_EQ(cache.Count(), 0);
    // A missing key returns the given default.
    EXPECT_EQ(cache.Get(QStringLiteral("k"), QStringLiteral("def")).toString(), QStringLiteral("def"));
    EXPECT_EQ(calls.size(), 2);
}

TEST(CacheTest, ClashingKeysAreLoggedAndTheRestSaved) {
    TempFolder folder;
    TUtils::SetErrorLogFile(folder.File(QStringLiteral("log/Error.Log")));
    const QString file = folder.File(QStringLiteral("c.json"));
    TCacheVariant cache;
    // "a" holds a value and cannot also hold b, and "c" set after "c.d" clashes with the c object.
    // Saving keeps the earlier member, logs each clashing key and writes the rest.
    cache.AddOrSet(QStringLiteral("a"), 1)
        .AddOrSet(QStringLiteral("a.b"), 2)
        .AddOrSet(QStringLiteral("c.d"), 3);
    cache.AddOrSet(QStringLiteral("c"), 4);
    ASSERT_NO_THROW(cache.SaveFile(file, {}));
    EXPECT_EQ(TUtils::FileToStr(file).trimmed(), QStringLiteral(R"({"a":1,"c":{"d":3}})"));
    // The log is written under the log folder, which the save creates as needed.
    const QByteArray log = folder.Read(QStringLiteral("log/Error.Log"));
    EXPECT_TRUE(log.contains("\"a.b\"")) << log.constData();
    EXPECT_TRUE(log.contains("\"c\"")) << log.constData();
}

TEST(CacheTest, GlobalSettingsCacheSurvivesAnUnreadableFile) {
    TempFolder folder;
    TUtils::SetErrorLogFile(folder.File(QStringLiteral("Error.Log")));
    // This is the global cache's own file, so the test removes it at the end.
    const QString file = DefaultCacheFileName();
    const QByteArray corrupt = "{\"broken\":";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(corrupt);
    }
    // A file that cannot be parsed leaves the global cache empty and does not throw.
    EXPECT_EQ(GlobalCacheVariant()->Count(), 0);
    ReleaseGlobalCaches();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), corrupt); // not overwritten by an empty cache
    f.close();

    GlobalCacheVariant()->AddOrSet(QStringLiteral("saved"), true);
    ReleaseGlobalCaches(); // the auto-saving cache writes when released
    EXPECT_EQ(TUtils::FileToStr(file).trimmed(), QStringLiteral(R"({"saved":true})"));
    // After a release, the next GlobalCacheVariant reads the saved file again.
    EXPECT_EQ(GlobalCacheVariant()->Get(QStringLiteral("saved")), QVariant(true));
    // Auto-save is switched off so the final release writes nothing before the file is removed.
    GlobalCacheVariant()->SetAutoSave(false);
    ReleaseGlobalCaches();
    QFile::remove(file);
}

TEST(CacheTest, ObjectCacheRunsProceduresOnlyForPresentKeys) {
    TCacheObject cache;
    TObject object;
    cache.AddOrSet(QStringLiteral("o"), &object);
    int seen = 0;
    // Both procedures get the stored pointer, while the missing key runs nothing, so seen ends at
    // 2.
    cache.ExecRead(QStringLiteral("o"), [&](TObject* o) { seen += o == &object; });
    cache.ExecWrite(QStringLiteral("o"), [&](TObject* o) { seen += o == &object; });
    cache.ExecRead(QStringLiteral("none"), [&](TObject*) { seen += 10; });
    EXPECT_EQ(seen, 2);
}
