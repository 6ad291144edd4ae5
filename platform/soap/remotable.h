#pragma once

// Base classes of the generated message and data types: an object knows its type description, keeps one
// specified flag per optional member (and a nil mark per nillable member read as nil) and owns its
// nested objects and arrays of objects.

#include "platform/soap/recycler.h"
#include "platform/soap/soap_desc.h"
#include "platform/soap/soap_error.h"

#include <cstdint>
#include <deque>
#include <memory>

enum TSerializationOption : uint8_t { xoLiteralParam = 0x01 };
using TSerializationOptions = uint8_t;

// Two bits per member: assigned (for an optional member: specified) and nil.
class TMemberBits {
public:
    explicit TMemberBits(int ACount);
    bool Test(int ASet, int AIndex) const;
    void Set(int ASet, int AIndex, bool AValue);

private:
    uint64_t* Words(int ASet) { return FHeap ? &FHeap[size_t(ASet) * FWordCount] : &FInline[ASet]; }
    const uint64_t* Words(int ASet) const {
        return FHeap ? &FHeap[size_t(ASet) * FWordCount] : &FInline[ASet];
    }
    uint64_t FInline[2] = {0, 0};
    std::unique_ptr<uint64_t[]> FHeap; // only past 64 members
    int FWordCount = 1;
};

class TRemotable {
public:
    QZ_RECYCLED_OBJECTS
    virtual ~TRemotable() = default;
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;

    const TTypeDesc& TypeDesc() const { return *FDesc; }
    TSerializationOptions SerializationOptions() const { return FOptions; }

    // The stored test of an optional member: true once a setter (or a reply) gave it a value. For a
    // required member: whether it was ever assigned.
    bool IsMemberSpecified(int AIndex) const { return FBits.Test(0, AIndex); }
    // A nillable member that a reply sent as nil (a number then holds 0, which is not its value).
    bool IsMemberNil(int AIndex) const { return FBits.Test(1, AIndex); }

    // For the reader and the setters.
    void MarkSpecified(int AIndex) {
        FBits.Set(0, AIndex, true);
        FBits.Set(1, AIndex, false);
    }
    void MarkNil(int AIndex) {
        FBits.Set(0, AIndex, true);
        FBits.Set(1, AIndex, true);
    }

protected:
    explicit TRemotable(const TTypeDesc& ADesc) : FDesc(&ADesc), FBits(ADesc.MemberCount) {}
    TRemotable(TRemotable&&) noexcept = default;
    void SetSerializationOptions(TSerializationOptions AOptions) { FOptions = AOptions; }

private:
    const TTypeDesc* FDesc;
    TSerializationOptions FOptions = 0;
    TMemberBits FBits;
};

// A SOAP header type.
class TSOAPHeader : public TRemotable {
protected:
    using TRemotable::TRemotable;
};

// A fault type a contract declares: the members are the fault detail's fields.
class ERemotableException : public ESOAPFault, public TRemotable {
public:
    // Throws the object as its own class.
    [[noreturn]] virtual void Raise() = 0;

protected:
    explicit ERemotableException(const TTypeDesc& ADesc) : TRemotable(ADesc) {}
    ERemotableException(ERemotableException&&) = default;
};

// Storage of an object member: owns the object, which may be missing (nil).
class TOwnedBase {
public:
    TRemotable* Get() const { return FObject.get(); }
    std::unique_ptr<TRemotable> Exchange(std::unique_ptr<TRemotable> AObject) {
        std::swap(FObject, AObject);
        return AObject;
    }

protected:
    std::unique_ptr<TRemotable> FObject;
};

template <class T> class TOwned : public TOwnedBase {
public:
    T* Get() const { return static_cast<T*>(FObject.get()); }
    std::unique_ptr<T> Exchange(std::unique_ptr<T> AObject) {
        return std::unique_ptr<T>(static_cast<T*>(TOwnedBase::Exchange(std::move(AObject)).release()));
    }
    std::unique_ptr<T> Release() { return std::unique_ptr<T>(static_cast<T*>(FObject.release())); }
};

// Allocates through TRecycler: the blocks of a large array are taken again by the next reply's.
template <class T> struct TRecyclingAllocator {
    using value_type = T;
    TRecyclingAllocator() = default;
    template <class U> TRecyclingAllocator(const TRecyclingAllocator<U>&) {}
    T* allocate(size_t ACount) { return static_cast<T*>(TRecycler::Allocate(ACount * sizeof(T))); }
    void deallocate(T* ABlock, size_t ACount) noexcept { TRecycler::Free(ABlock, ACount * sizeof(T)); }
    template <class U> bool operator==(const TRecyclingAllocator<U>&) const { return true; }
};

// Storage of an array of objects; the array owns its items. Freed in index order, each slot cleared
// before its object goes. The items are held in blocks, so that a long array never asks for one large
// piece of memory (which the C library would map in and hand back on each reply).
class TObjectArray {
public:
    TObjectArray() = default;
    TObjectArray(TObjectArray&&) noexcept = default;
    TObjectArray& operator=(TObjectArray&& AOther) noexcept {
        if (this != &AOther) {
            Clear();
            FItems = std::move(AOther.FItems);
        }
        return *this;
    }
    ~TObjectArray() { Clear(); }

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TRemotable* At(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
    void Append(std::unique_ptr<TRemotable> AItem) { FItems.push_back(std::move(AItem)); }
    void Clear();

protected:
    using TItems = std::deque<std::unique_ptr<TRemotable>, TRecyclingAllocator<std::unique_ptr<TRemotable>>>;
    TItems FItems;
};

template <class T> class TArrayOf : public TObjectArray {
public:
    T* operator[](int AIndex) const { return static_cast<T*>(At(AIndex)); }
    T* Add(std::unique_ptr<T> AItem) {
        T* item = AItem.get();
        Append(std::move(AItem));
        return item;
    }
    T* Add() { return Add(std::make_unique<T>()); }

    class const_iterator {
    public:
        using Base = TItems::const_iterator;
        explicit const_iterator(Base AIt) : FIt(AIt) {}
        T* operator*() const { return static_cast<T*>(FIt->get()); }
        const_iterator& operator++() {
            ++FIt;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        Base FIt;
    };
    const_iterator begin() const { return const_iterator(FItems.begin()); }
    const_iterator end() const { return const_iterator(FItems.end()); }
};
