#pragma once

#include "platform/string_list.h"

#include <QByteArray>
#include <QString>
#include <mutex>

// A string list several threads may use at once: every operation runs on the inner list under the
// object's own re-entrant lock. A sequence that must be atomic runs between LockList and UnlockList.
class TThreadStringList {
public:
    TThreadStringList();
    ~TThreadStringList();

    TThreadStringList(const TThreadStringList&) = delete;
    TThreadStringList& operator=(const TThreadStringList&) = delete;

    TStringList& LockList();
    void UnlockList();

    int Add(const QString& S);
    void AddStrings(const TStringList& Strings);
    void Delete(int Index);
    void Clear();
    void Exchange(int Index1, int Index2);
    bool Find(const QString& S, int& Index);
    void Insert(int Index, const QString& S);
    int IndexOf(const QString& S);
    int IndexOfName(const QString& Name);
    void Sort();
    void LoadFromFile(const QString& FileName);
    void LoadFromStream(const QByteArray& Stream);
    void SaveToFile(const QString& FileName);
    QByteArray SaveToStream();

    TDuplicates Duplicates();
    void SetDuplicates(TDuplicates Value);
    int Capacity();
    void SetCapacity(int Value);
    QString CommaText();
    void SetCommaText(const QString& Value);
    int Count();
    QChar Delimiter();
    void SetDelimiter(QChar Value);
    QString DelimitedText();
    void SetDelimitedText(const QString& Value);
    QString GetValue(const QString& Name);
    QString GetText();
    void SetText(const QString& Value);

private:
    template <typename F> auto Locked(F&& f) {
        std::lock_guard lock(FLock);
        return f(FStringList);
    }

    std::recursive_mutex FLock;
    TStringList FStringList;
    int FCapacity = 0;
};
