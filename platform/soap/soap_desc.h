#pragma once

// Static descriptions of the SOAP types and ports of a generated proxy module. The generator emits them
// as constant tables; the registries (type_registry.h, invokable_registry.h) add what registration
// says (namespaces, XML names, renames, options) and the writer and reader are driven by both.

#include <cstdint>
#include <memory>

class TRemotable;
class TSoapModule;
struct TTypeDesc;

using TTypeDescFn = const TTypeDesc& (*)();

// What a member, parameter or result holds, and so which C++ type its storage has.
enum class TValueKind : uint8_t {
    String,   // QString (parameters, results, array items)
    Text,     // TSoapString (members of objects)
    Integer,  // int32_t
    Int64,    // int64_t
    Double,   // double
    Boolean,  // bool
    DateTime, // std::unique_ptr<TXSDateTime>
    Date,     // std::unique_ptr<TXSDate>
    Time,     // std::unique_ptr<TXSTime>
    Decimal,  // std::unique_ptr<TXSDecimal>
    Bytes,    // QByteArray
    Enum,     // int32_t (the ordinal)
    Object,   // TOwnedBase
    Array,    // TObjectArray for object items, else QList<item storage>
};

// The kinds held as the runtime's value objects (TXSValue).
constexpr bool IsXSKind(TValueKind AKind) {
    return AKind == TValueKind::DateTime || AKind == TValueKind::Date || AKind == TValueKind::Time ||
           AKind == TValueKind::Decimal;
}

// The envelope namespaces.
inline constexpr const char* Soap11Namespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* Soap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

// A value's kind and, for objects, enumerations, arrays and named simple types, its type.
struct TValueDesc {
    TValueKind Kind;
    TTypeDescFn Type = nullptr;
};

// Member flags as the contract gives them.
enum TMemberFlag : uint16_t {
    mfOptional = 0x0001,
    mfUnbounded = 0x0002,
    mfNillable = 0x0004,
    mfUnqualified = 0x0008,
    mfAttribute = 0x0010,
    mfText = 0x0020,
    mfAny = 0x0040,
    mfReference = 0x0080,
    mfQualified = 0x0100,
};

struct TMemberDesc {
    const char* Name; // the system's name (UTF-8); the wire name unless a rename is registered
    TValueDesc Value;
    uint16_t Flags;
    TTypeDescFn Declaring; // the class that declares the member (its namespace and renames apply)
};

enum class TTypeKind : uint8_t { Class, Exception, Header, Enumeration, Array, Simple };

struct TTypeDesc {
    const char* Name; // the system's name (UTF-8)
    TTypeKind Kind;
    TSoapModule& (*Module)();
    int Index;                            // position among the module's types
    TTypeDescFn Base;                     // classes: the base class within the module, or null
    const TMemberDesc* Members = nullptr; // classes: every member, inherited ones first
    int MemberCount = 0;
    std::unique_ptr<TRemotable> (*Create)() = nullptr;
    void* (*Field)(TRemotable*, int) = nullptr; // address of a member's storage
    const char* const* EnumValues = nullptr;    // enumerations: the values' system names
    int EnumCount = 0;
    TValueDesc Item{TValueKind::String}; // arrays: the items; simple types: the underlying kind
    const char* ItemName = nullptr;      // arrays: the item element, when not the item type's name
};

enum class TParamDirection : uint8_t { In, InOut };

struct TParamDesc {
    const char* Name;
    TValueDesc Value;
    TParamDirection Direction = TParamDirection::In;
};

struct TOperationDesc {
    const char* Name;
    const TParamDesc* Params;
    int ParamCount;
    TValueDesc Result;
};

struct TPortDesc {
    const char* Name;
    const char* Guid;
    TSoapModule& (*Module)();
    int Index; // position among the module's ports
    const TOperationDesc* Operations;
    int OperationCount;
};
