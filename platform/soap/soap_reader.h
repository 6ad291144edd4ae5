#pragma once

// Reads SOAP replies as they come, without a document tree, straight into the objects. Values are read as
// the static type of the member, parameter or result says (never by looking a name up across types):
// elements are matched by local name in their contract's namespace or in none (by local name alone where
// the namespace is a placeholder), unknown ones and those of other namespaces skipped, repeated ones
// appended to arrays, array items taken by their item name; a required member that does not come is an
// error (an array that does not come is empty), and so is nil where the contract does not allow it.
// Numbers, booleans, enumerations and dates are read in place, only strings become QString. The reply is
// taken in its declared encoding; a document with a DOCTYPE or entity references, one nested too deep,
// one too large or one not well-formed is refused.

#include "platform/soap/soap_body.h"
#include "platform/soap/type_registry.h"
#include "platform/soap/xml_pull.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct TSoapReaderLimits {
    int MaxDepth = 256;
    qint64 MaxSize = qint64(256) << 20;
};

class TSoapReader {
public:
    // ALocalNames: elements are matched by their local names alone (a module of placeholder namespaces).
    TSoapReader(const TRemotableTypeRegistry& ATypes, const TSoapReaderLimits& ALimits = {},
                bool ALocalNames = false)
        : FTypes(ATypes), FLimits(ALimits), FLocalNames(ALocalNames) {}

    // Takes ABody (converted to UTF-8 in place, with the charset of AContentType when it names one) and
    // reads up to the document element's start tag, which it returns. ABody must outlive the reader.
    TXmlElement Start(TSoapBody& ABody, QStringView AContentType = {});
    // Checks that the whole reply is well-formed, before anything is read from it.
    void CheckWellFormed();
    TXmlPull& Xml() { return *FXml; }

    // Each reads AElement, which Xml() has just returned, up to its end.
    std::unique_ptr<TRemotable> ReadObject(const TTypeDesc& AType, const TXmlElement& AElement);
    // Reads AElement into AStorage, the storage a member of AValue's kind has. An array reads the
    // element's children as its items.
    void ReadValue(const TValueDesc& AValue, void* AStorage, const TXmlElement& AElement);
    // The character content of the element Xml() has just returned, read to its end (child elements
    // passed over).
    QString Text();
    // Whether AElement is the one a namespace and local name stand for: the namespace only counts where
    // it is known and the module's names are not matched by local name.
    bool Matches(const TXmlElement& AElement, std::string_view ALocalName, std::string_view ANamespace,
                 bool AKnown = true) const {
        return AElement.LocalName() == ALocalName &&
               (FLocalNames || !AKnown || AElement.Namespace == ANamespace);
    }
    bool MatchesLocalNames() const { return FLocalNames; }
    // Runs AReadFn with Xml() reading AElement again, as if it had just returned it (an element read
    // earlier by this reader).
    template <class F> auto At(const TXmlElement& AElement, F AReadFn) {
        TXmlPull saved = FXml->At(AElement);
        std::swap(*FXml, saved);
        struct TRestore {
            std::optional<TXmlPull>& Xml;
            TXmlPull& Saved;
            ~TRestore() { std::swap(*Xml, Saved); }
        } restore{FXml, saved};
        return AReadFn();
    }

    // From now on a value that is not valid for its member leaves the member unset and is described in
    // Errors() instead of ending the reading (for fault details, whose text matters more).
    void CollectErrors() { FCollect = true; }
    const QStringList& Errors() const { return FErrors; }

    // Whether the element, just returned, is marked xsi:nil.
    bool IsNil() const;
    // From now on a Fault of the envelope's namespace inside a value is an error: the server failed
    // while it wrote the reply, which is no answer then.
    void RefuseFaults(std::string_view AEnvelopeNamespace) { FEnvelopeNamespace = AEnvelopeNamespace; }
    // Skips AChild, an element of AParent that is not read; a Fault refused raises.
    void SkipUnread(const TXmlElement& AChild, const TXmlElement& AParent);

private:
    void ReadMembers(TRemotable& AObject, const TTypeInfo& AInfo, const TXmlElement& AElement);
    void ReadItems(const TValueDesc& AArray, void* AStorage, const TXmlElement& AElement);
    // Appends one item read from AElement to the array in AStorage; false when it was not read (an error
    // noted while errors are collected). ANillable: whether the item may be nil.
    bool AppendItem(const TValueDesc& AArray, void* AStorage, const TXmlElement& AElement, bool ANillable);
    bool IsMemberElement(const TXmlElement& AElement, const TResolvedMember& AMember,
                         const TXmlElement& AParent) const;
    bool IsMemberAttribute(const TXmlAttribute& AAttribute, const TResolvedMember& AMember) const;
    // Whether the element, just found nil, may be; raises (or notes) the error when not.
    bool NilAllowed(const TXmlElement& AElement, bool ANillable);
    // Raises the error, or notes it while errors are collected.
    void Fail(const QString& AMessage);
    // Raises (or notes) the absence of each required member AObject did not get.
    void CheckRequired(const TRemotable& AObject, const TTypeInfo& AInfo, const TXmlElement& AElement);
    bool ReadScalar(const TValueDesc& AValue, void* AStorage, std::string_view AText,
                    const TXmlElement& AElement, std::string_view AAttribute = {});
    // Raises the error, or notes it and returns false while errors are collected.
    bool Invalid(const TXmlElement& AElement, std::string_view AAttribute, std::string_view AText,
                 const QString& AWhat);
    // A QString for the text; a short text met again (a code, a type, a status) shares the one made
    // before instead of allocating its own.
    QString String(std::string_view AText);

    static constexpr size_t MaxShared = 24;
    struct TShared {
        size_t Size = MaxShared + 1; // none yet
        char Text[MaxShared];
        QString Value;
    };

    const TRemotableTypeRegistry& FTypes;
    TSoapReaderLimits FLimits;
    bool FLocalNames;
    std::optional<TXmlPull> FXml;
    std::string FScratch;
    std::string FValueScratch;
    std::string_view FEnvelopeNamespace;
    bool FCollect = false;
    QStringList FErrors;
    // Made once a reply has this many texts: a small one gains nothing from sharing them.
    static constexpr int SharedAfter = 16;
    int FStrings = 0;
    std::unique_ptr<std::array<TShared, 256>> FShared;
};
