/*
 * Checks that TThreadStringList serializes access to an inner TStringList. Two threads adding at
 * once lose no entries, and its methods give the same answers as the inner list would. The lock
 * taken by LockList must be released with UnlockList, may be taken again by the thread that holds
 * it, and is freed when an operation throws.
 */
#include "foundation/core/thread_string_list.h"
#include "platform/exception.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

TEST(ThreadStringListTest, ConcurrentAddsLoseNothing) {
    TThreadStringList list;
    auto adder = [&list](char prefix) {
        for (int i = 0; i < 10000; ++i)
            list.Add(QStringLiteral("%1-%2").arg(QChar::fromLatin1(prefix)).arg(i));
    };
    std::thread a(adder, 'a'), b(adder, 'b');
    a.join();
    b.join();
    ASSERT_EQ(list.Count(), 20000);
    // LockList hands out the inner list under the lock, and the lock stays held until UnlockList.
    TStringList& inner = list.LockList();
    std::set<QString> seen;
    for (int i = 0; i < inner.Count(); ++i)
        seen.insert(inner[i]);
    list.UnlockList();
    EXPECT_EQ(seen.size(), 20000u);
    EXPECT_TRUE(seen.count(QStringLiteral("a-9999")) && seen.count(QStringLiteral("b-0")));
}

TEST(ThreadStringListTest, OperationsForwardToTheInnerList) {
    TThreadStringList list;
    list.SetText(QStringLiteral("c=3\r\na=1\r\nb=2\r\n"));
    EXPECT_EQ(list.GetValue(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(list.IndexOfName(QStringLiteral("b")), 2);
    int index = -1;
    // A binary search: on the unsorted list it answers as the inner list does.
    TStringList plain;
    plain.SetText(list.GetText());
    int expected = -1;
    EXPECT_EQ(list.Find(QStringLiteral("a=1"), index), plain.Find(QStringLiteral("a=1"), expected));
    EXPECT_EQ(index, expected);
    list.Sort();
    EXPECT_EQ(list.CommaText(), QStringLiteral("a=1,b=2,c=3"));
    EXPECT_TRUE(list.Find(QStringLiteral("b=2"), index));
    EXPECT_EQ(index, 1);
    // After sorting, the list is a, b, c; swapping the two ends gives c, b, a, and deleting index
    // 1 leaves c, a.
    list.Exchange(0, 2);
    list.Delete(1);
    EXPECT_EQ(list.CommaText(), QStringLiteral("c=3,a=1"));
}

TEST(ThreadStringListTest, LockIsReentrantAndFreedAfterAnError) {
    TThreadStringList list;
    TStringList& inner = list.LockList();
    inner.Add(QStringLiteral("x"));
    EXPECT_EQ(list.Count(), 1); // the holder may call the operations
    list.UnlockList();

    TempFolder folder;
    EXPECT_ANY_THROW(list.LoadFromFile(folder.File(QStringLiteral("missing.txt"))));
    // If the failed load had kept the lock, this Add from another thread would block and join
    // would never return.
    std::thread other([&list] { list.Add(QStringLiteral("y")); });
    other.join();
    EXPECT_EQ(list.Count(), 2);
}
