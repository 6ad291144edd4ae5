#pragma once

#include "platform/event.h"

#include <atomic>
#include <memory>

class TScriptEngine;

// Whether an object that scripts refer to still lives.
struct TQzLife {
    std::atomic<bool> Alive{true};
};

// A weak reference to a host object: it reads as null once the object is freed, never as freed memory.
// QObjects are followed through their destroyed signal, components through their destroy notification;
// any other object through the scripts that free it (Free, FreeAndNil) or the host's QzObjectWatch::Freed.
class TQzWeakObject {
public:
    TQzWeakObject() = default;
    explicit TQzWeakObject(TObject* AObject);
    TObject* Get() const { return FLife && FLife->Alive.load() ? FObject : nullptr; }
    // Whether it was set to an object at all (alive or not).
    bool WasSet() const { return FObject != nullptr; }
    void Reset() {
        FObject = nullptr;
        FLife.reset();
    }

private:
    TObject* FObject = nullptr;
    std::shared_ptr<const TQzLife> FLife;
};

// The process-wide watch over the objects scripts refer to, on the GUI thread (a component freed on
// another thread is let go of there and its engines are told on the GUI thread).
namespace QzObjectWatch {
// The life of the object; starts following it.
std::shared_ptr<const TQzLife> Watch(TObject* AObject);
// Follows the object's destruction when it is a QObject or a component (what a new script box asks).
void Follow(TObject* AObject);
// The object is going: weak references read null and every attached engine forgets it.
void Freed(TObject* AObject);
// Hooks an engine up: the boxes it makes are followed, objects its scripts free are announced (QObjects
// are deleted once no script runs, so that a handler never frees the widget it runs in), and it
// forgets every object announced as freed. The watch holds the engine weakly.
void Attach(const std::shared_ptr<TScriptEngine>& AEngine);
// Frees a host object on behalf of a script (FreeAndNil): announced at once, QObjects deleted later.
void FreeObject(TObject* AObject);
// An object that lives inside another (a query's SQL list) or only for it: announced freed with it.
void FreedWith(TObject* APart, TObject* AWhole);
} // namespace QzObjectWatch
