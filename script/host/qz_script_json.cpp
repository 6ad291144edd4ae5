/*
 * Lets scripts work on a JSON node tree through the class TJSON. Each TQzScriptJSON stands for one
 * node, and all objects over one tree share a TQzJSONTree. That tree holds the root, may own it,
 * and maps inner nodes to the objects ObjectOf makes on first use. The root object owns those
 * inner objects and deletes them when it is destroyed. Members that may free child nodes first go
 * through Changing, which deletes the objects of the node's descendants after reporting each to
 * QzObjectWatch.
 */
#include "script/host/qz_script_json.h"

#include "foundation/core/json.h"
#include "script/engine/script_class.h"
#include "script/engine/script_engine.h"
#include "script/host/qz_object_watch.h"

#include <QHash>
#include <QSet>

// Owned is null when the root belongs to the caller, and Inner holds at most one object per node.
struct TQzJSONTree {
    TJSON* Root = nullptr;
    std::unique_ptr<TJSON> Owned;
    // the objects of inner nodes, owned by the tree
    QHash<TJSON*, TQzScriptJSON*> Inner;
};

namespace {

// Adds every non-null descendant of ANode at any depth, but not ANode itself.
void Collect(TJSON* ANode, QSet<TJSON*>& AInto) {
    if (!ANode)
        return;
    const int n = ANode->Count();
    for (int i = 0; i < n; ++i) {
        TJSON* child = ANode->Value(i);
        if (!child)
            continue;
        AInto.insert(child);
        Collect(child, AInto);
    }
}

} // namespace

// Starts a fresh tree with an empty root node that this object owns.
TQzScriptJSON::TQzScriptJSON() : FTree(std::make_shared<TQzJSONTree>()), FIsRoot(true) {
    FTree->Owned = std::make_unique<TJSON>();
    FTree->Root = FTree->Owned.get();
    FNode = FTree->Root;
}

TQzScriptJSON::TQzScriptJSON(TJSON* ARoot, bool AOwned)
    : FTree(std::make_shared<TQzJSONTree>()), FIsRoot(true) {
    FTree->Root = ARoot;
    // Without AOwned the root stays the caller's and is not freed here.
    if (AOwned)
        FTree->Owned.reset(ARoot);
    FNode = ARoot;
}

TQzScriptJSON::TQzScriptJSON(std::shared_ptr<TQzJSONTree> ATree, TJSON* ANode)
    : FTree(std::move(ATree)), FNode(ANode) {}

TQzScriptJSON::~TQzScriptJSON() {
    // Inner objects return at once, so only the root object tears the tree down.
    if (!FIsRoot)
        return;
    // Inner is emptied before the deletes, so the map never holds a deleted object; the root node
    // goes last, and only when it is owned.
    const auto inner = std::exchange(FTree->Inner, {});
    for (TQzScriptJSON* object : inner) {
        QzObjectWatch::Freed(object);
        delete object;
    }
    FTree->Owned.reset();
}

// Each node has one object: the root node maps to this object when this is the root, and other
// nodes reuse their recorded object or get a new one for the root object to delete.
TQzScriptJSON* TQzScriptJSON::ObjectOf(TJSON* ANode) {
    if (!ANode)
        return nullptr;
    if (ANode == FTree->Root) {
        if (FIsRoot)
            return this;
    }
    if (TQzScriptJSON* known = FTree->Inner.value(ANode))
        return known;
    auto* object = new TQzScriptJSON(FTree, ANode);
    FTree->Inner.insert(ANode, object);
    return object;
}

void TQzScriptJSON::ReleaseBelow(TJSON* ANode, bool AWithNode) {
    // Nothing is done while no inner object exists. With AWithNode the node's own object goes too,
    // and nodes that never got an object are skipped.
    if (FTree->Inner.isEmpty() || !ANode)
        return;
    QSet<TJSON*> going;
    if (AWithNode)
        going.insert(ANode);
    Collect(ANode, going);
    for (TJSON* node : going) {
        TQzScriptJSON* object = FTree->Inner.take(node);
        if (!object)
            continue;
        QzObjectWatch::Freed(object);
        delete object;
    }
}

namespace QzScriptJSON {

namespace {

using V = TScriptValue;
using Index = std::vector<TScriptValue>;

TQzScriptJSON* Self(TObject* o) {
    auto* j = dynamic_cast<TQzScriptJSON*>(o);
    // A non-JSON object, or one without a node, raises an EInvalidCast script error.
    if (!j || !j->Node())
        throw EScriptError(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
    return j;
}

// A member that may free the node's children: their objects go first.
TJSON* Changing(TObject* o) {
    TQzScriptJSON* j = Self(o);
    // The node itself keeps its object; only its descendants lose theirs, and only when it has
    // children.
    if (j->Node()->Count() > 0)
        j->ReleaseBelow(j->Node(), false);
    return j->Node();
}

V Node(TScriptEngine& e, TQzScriptJSON* owner, TJSON* node) {
    // Going through ObjectOf hands the script the same object each time it reaches the same node.
    return e.Wrap(owner->ObjectOf(node), false, e.FindClass(QStringLiteral("TJSON")));
}

void Method(TScriptClass& c, const char* decl, std::function<V(TScriptCall&)> fn) {
    c.Method(QString::fromLatin1(decl), std::move(fn));
}

V Done() {
    return V();
}

} // namespace

void Register(TScriptEngine& e) {
    e.RegisterType(QStringLiteral("JDType"), QStringLiteral("( dtValue, dtObject, dtArray, dtUnset )"));
    e.RegisterType(QStringLiteral("JVType"), QStringLiteral("( vtText, vtNumber, vtBoolean, vtNull )"));
    TScriptClass& j = e.RegisterClassOf<TQzScriptJSON>(QStringLiteral("TJSON"), QStringLiteral("TObject"));
    // Kept as a pointer so that property getters can wrap the child nodes they return.
    TScriptEngine* engine = &e;

    j.Property("Name", "string", TScriptAccess::Read,
               [](TObject* o, const Index&) { return V::Str(Self(o)->Node()->Name()); });
    j.DefaultProperty("Item", "Name: string", "TJson", TScriptAccess::Read,
                      [engine](TObject* o, const Index& i) {
                          TQzScriptJSON* self = Self(o);
                          return Node(*engine, self, self->Node()->Item(i.at(0).ToStr()));
                      });
    j.Property(
        "Code", "string", TScriptAccess::ReadWrite,
        [](TObject* o, const Index&) { return V::Str(Self(o)->Node()->Code()); },
        [](TObject* o, const Index&, const V& v) { Changing(o)->SetCode(v.ToStr()); });
    j.Property("Key[Index: Integer]", "string", TScriptAccess::Read, [](TObject* o, const Index& i) {
        return V::Str(Self(o)->Node()->Key(static_cast<int>(i.at(0).ToInt())));
    });
    j.Property("Value[Index: Integer]", "TJson", TScriptAccess::Read, [engine](TObject* o, const Index& i) {
        TQzScriptJSON* self = Self(o);
        TJSON* node = self->Node()->Value(static_cast<int>(i.at(0).ToInt()));
        // An index with no node gives nil instead of an object.
        return node ? Node(*engine, self, node) : V::NilObject();
    });
    j.Property("Has[Name: string]", "boolean", TScriptAccess::Read,
               [](TObject* o, const Index& i) { return V::Bool(Self(o)->Node()->Has(i.at(0).ToStr())); });

    Method(j, "Constructor Create", [](TScriptCall& c) {
        // Uses the class the constructor was called on, so a script descendant of TJSON keeps its
        // own class; otherwise TJSON is used.
        return c.Engine->Wrap(new TQzScriptJSON, true, c.Class ? c.Class : c.Engine->FindClass("TJSON"));
    });
    Method(j, "Procedure Clear", [](TScriptCall& c) {
        Changing(c.Self)->Clear();
        return Done();
    });
    Method(j, "Function Count : integer",
           [](TScriptCall& c) { return V::Int(Self(c.Self)->Node()->Count()); });
    Method(j, "Procedure Remove( n : integer)", [](TScriptCall& c) {
        TQzScriptJSON* self = Self(c.Self);
        const int n = static_cast<int>(c.Int(0));
        // The objects of the removed child and its subtree are released only for a valid index,
        // but Remove is called with n either way.
        if (n >= 0 && n < self->Node()->Count())
            self->ReleaseBelow(self->Node()->Value(n), true);
        self->Node()->Remove(n);
        return Done();
    });
    Method(j, "Procedure LoadFromFile( filename : string; utf : boolean)", [](TScriptCall& c) {
        Changing(c.Self)->LoadFromFile(c.Str(0), c.Bool(1));
        return Done();
    });
    Method(j, "Procedure SaveToFile( filename : string)", [](TScriptCall& c) {
        Self(c.Self)->Node()->SaveToFile(c.Str(0));
        return Done();
    });
    Method(j, "Procedure setInt64( value : int64)", [](TScriptCall& c) {
        Changing(c.Self)->setInt64(c.Int(0));
        return Done();
    });
    Method(j, "Procedure setInt( value : integer)", [](TScriptCall& c) {
        Changing(c.Self)->setInt(static_cast<int32_t>(c.Int(0)));
        return Done();
    });
    Method(j, "Procedure setNum( value : double)", [](TScriptCall& c) {
        Changing(c.Self)->setNum(static_cast<double>(c.Float(0)));
        return Done();
    });
    Method(j, "Procedure setStr( value : string)", [](TScriptCall& c) {
        Changing(c.Self)->setStr(c.Str(0));
        return Done();
    });
    Method(j, "Procedure setBool( value : boolean)", [](TScriptCall& c) {
        Changing(c.Self)->setBool(c.Bool(0));
        return Done();
    });
    Method(j, "Procedure setType( aType : JDType)", [](TScriptCall& c) {
        const auto type = static_cast<JDType>(c.Int(0));
        // Only turning the node into a plain value releases the children's objects first; other
        // types keep them.
        TJSON* node = type == dtValue ? Changing(c.Self) : Self(c.Self)->Node();
        node->setType(type);
        return Done();
    });
    Method(j, "Function getInt( default : integer) : integer", [](TScriptCall& c) {
        return V::Int(Self(c.Self)->Node()->getInt(static_cast<int32_t>(c.Int(0))));
    });
    Method(j, "Function getInt64( default : int64) : int64",
           [](TScriptCall& c) { return V::Int(Self(c.Self)->Node()->getInt64(c.Int(0))); });
    Method(j, "Function getNum( default : double) : double", [](TScriptCall& c) {
        return V::Float(Self(c.Self)->Node()->getNum(static_cast<double>(c.Float(0))));
    });
    Method(j, "Function getStr( default : string) : string",
           [](TScriptCall& c) { return V::Str(Self(c.Self)->Node()->getStr(c.Str(0))); });
    Method(j, "Function getBool( default : boolean) : boolean",
           [](TScriptCall& c) { return V::Bool(Self(c.Self)->Node()->getBool(c.Bool(0))); });
    Method(j, "Function getType( default : JDType) : JDType", [](TScriptCall& c) {
        // The enum comes back to the script as its ordinal, held in an integer.
        return V::Int(Self(c.Self)->Node()->getType(static_cast<JDType>(c.Int(0))));
    });
    Method(j, "Function getJSON : string",
           [](TScriptCall& c) { return V::Str(Self(c.Self)->Node()->getJSON()); });
    Method(j, "Procedure setNull", [](TScriptCall& c) {
        Changing(c.Self)->setNull();
        return Done();
    });
    Method(j, "Function isNull : boolean",
           [](TScriptCall& c) { return V::Bool(Self(c.Self)->Node()->isNull()); });
    Method(j, "Procedure setArray( newLength : integer)", [](TScriptCall& c) {
        Self(c.Self)->Node()->setArray(static_cast<int>(c.Int(0)));
        return Done();
    });
}

} // namespace QzScriptJSON
