/*
 * Guards one TStringList for use from several threads. Each method hands its work to Locked as a
 * lambda over FStringList and returns what that yields. LockList and UnlockList give direct access
 * for a run of steps that must stay together. Capacity is held in FCapacity beside the list rather
 * than in it.
 */
#include "foundation/core/thread_string_list.h"

TThreadStringList::TThreadStringList() {
    // Set here so the wrapped list starts with dupIgnore instead of whatever TStringList defaults
    // to.
    FStringList.Duplicates = TDuplicates::dupIgnore;
}

TThreadStringList::~TThreadStringList() {
    // Taking FLock in the destructor makes destruction wait while another thread holds it, e.g.
    // between LockList and UnlockList; the guard releases before the members, the mutex among
    // them, are destroyed.
    std::lock_guard lock(FLock);
}

// Returns with FLock held, so each call must be matched by UnlockList, and the reference is meant
// only for use before that.
TStringList& TThreadStringList::LockList() {
    FLock.lock();
    return FStringList;
}

void TThreadStringList::UnlockList() {
    FLock.unlock();
}

int TThreadStringList::Add(const QString& S) {
    return Locked([&](TStringList& l) { return l.Add(S); });
}

void TThreadStringList::AddStrings(const TStringList& Strings) {
    Locked([&](TStringList& l) { l.AddStrings(Strings); });
}

void TThreadStringList::Delete(int Index) {
    Locked([&](TStringList& l) { l.Delete(Index); });
}

void TThreadStringList::Clear() {
    Locked([](TStringList& l) { l.Clear(); });
}

void TThreadStringList::Exchange(int Index1, int Index2) {
    Locked([&](TStringList& l) { l.Exchange(Index1, Index2); });
}

// Index is captured by reference, so the list's Find writes straight into the caller's variable.
bool TThreadStringList::Find(const QString& S, int& Index) {
    return Locked([&](TStringList& l) { return l.Find(S, Index); });
}

void TThreadStringList::Insert(int Index, const QString& S) {
    Locked([&](TStringList& l) { l.Insert(Index, S); });
}

int TThreadStringList::IndexOf(const QString& S) {
    return Locked([&](TStringList& l) { return l.IndexOf(S); });
}

int TThreadStringList::IndexOfName(const QString& Name) {
    return Locked([&](TStringList& l) { return l.IndexOfName(Name); });
}

void TThreadStringList::Sort() {
    Locked([](TStringList& l) { l.Sort(); });
}

void TThreadStringList::LoadFromFile(const QString& FileName) {
    Locked([&](TStringList& l) { l.LoadFromFile(FileName); });
}

void TThreadStringList::LoadFromStream(const QByteArray& Stream) {
    // Uses TTextEncoding::Default, unlike the UTF8 of TStringsCipher and the text-file helpers,
    // and SaveToStream encodes with false where those pass true.
    Locked([&](TStringList& l) { l.SetText(TStringList::DecodeText(Stream, TTextEncoding::Default)); });
}

void TThreadStringList::SaveToFile(const QString& FileName) {
    Locked([&](TStringList& l) { l.SaveToFile(FileName); });
}

QByteArray TThreadStringList::SaveToStream() {
    return Locked(
        [](TStringList& l) { return TStringList::EncodeText(l.Text(), TTextEncoding::Default, false); });
}

TDuplicates TThreadStringList::Duplicates() {
    return Locked([](TStringList& l) { return l.Duplicates; });
}

void TThreadStringList::SetDuplicates(TDuplicates Value) {
    Locked([&](TStringList& l) { l.Duplicates = Value; });
}

int TThreadStringList::Capacity() {
    // The reported capacity never drops below the count: FCapacity 10 with 25 strings gives 25,
    // and 40 with 25 gives 40.
    return Locked([&](TStringList& l) { return std::max(FCapacity, l.Count()); });
}

void TThreadStringList::SetCapacity(int Value) {
    // Only stores the number; the list is not touched.
    Locked([&](TStringList&) { FCapacity = Value; });
}

QString TThreadStringList::CommaText() {
    return Locked([](TStringList& l) { return l.CommaText(); });
}

void TThreadStringList::SetCommaText(const QString& Value) {
    Locked([&](TStringList& l) { l.SetCommaText(Value); });
}

int TThreadStringList::Count() {
    return Locked([](TStringList& l) { return l.Count(); });
}

QChar TThreadStringList::Delimiter() {
    return Locked([](TStringList& l) { return l.Delimiter; });
}

void TThreadStringList::SetDelimiter(QChar Value) {
    Locked([&](TStringList& l) { l.Delimiter = Value; });
}

QString TThreadStringList::DelimitedText() {
    return Locked([](TStringList& l) { return l.DelimitedText(); });
}

void TThreadStringList::SetDelimitedText(const QString& Value) {
    Locked([&](TStringList& l) { l.SetDelimitedText(Value); });
}

QString TThreadStringList::GetValue(const QString& Name) {
    return Locked([&](TStringList& l) { return l.Values(Name); });
}

QString TThreadStringList::GetText() {
    return Locked([](TStringList& l) { return l.Text(); });
}

void TThreadStringList::SetText(const QString& Value) {
    Locked([&](TStringList& l) { l.SetText(Value); });
}
