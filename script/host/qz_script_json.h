#pragma once

#include "platform/event.h"

#include <memory>

class TJSON;
class TScriptEngine;
struct TQzJSONTree;

// What a script holds for a node of a TJSON tree (the foundation's JSON class, which is no TObject):
// the root a script made with TJSON.Create (and frees), or a node inside a tree. Nodes handed out by
// Item and Value belong to their tree: every script reference to a node that its tree lets go of (the
// root freed, Clear, Remove, a new Code, a value set over children) reads as freed, never as freed memory.
class TQzScriptJSON : public TObject {
public:
    // A new, empty root that this object owns.
    TQzScriptJSON();
    // A root of the host's: kept by the host (AOwned false) or handed over to this object.
    TQzScriptJSON(TJSON* ARoot, bool AOwned);
    ~TQzScriptJSON() override;
    TQzScriptJSON(const TQzScriptJSON&) = delete;
    TQzScriptJSON& operator=(const TQzScriptJSON&) = delete;

    TJSON* Node() const { return FNode; }
    bool IsRoot() const { return FIsRoot; }
    // The object for a node of the same tree (this one for its own node).
    TQzScriptJSON* ObjectOf(TJSON* ANode);
    // Lets go of the objects of the node's descendants (and of the node itself when AWithNode) before
    // a member that frees them runs.
    void ReleaseBelow(TJSON* ANode, bool AWithNode);

private:
    TQzScriptJSON(std::shared_ptr<TQzJSONTree> ATree, TJSON* ANode);
    std::shared_ptr<TQzJSONTree> FTree;
    TJSON* FNode = nullptr;
    bool FIsRoot = false;
};

namespace QzScriptJSON {
// The types JDType and JVType and the class TJSON with its properties and methods, in the order of the
// binding (unit uPSI_JSON).
void Register(TScriptEngine& AEngine);
} // namespace QzScriptJSON
