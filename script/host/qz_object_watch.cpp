#include "script/host/qz_object_watch.h"

#include "platform/component.h"
#include "platform/gui_thread.h"
#include "script/engine/script_engine.h"
#include "script/host/qz_script_runtime.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <mutex>
#include <vector>

namespace {

struct TWatch {
    std::mutex Lock; // the lives may be let go of by a component freed on another thread
    QHash<TObject*, std::shared_ptr<TQzLife>> Lives;
    QSet<TObject*> Connected; // QObjects whose destroyed signal is followed
    std::vector<std::weak_ptr<TScriptEngine>> Engines;
    QHash<TObject*, QSet<TObject*>> Parts; // whole -> the objects announced freed with it
};

TWatch& State() {
    static TWatch* watch = new TWatch; // lives as long as the process: components may die at exit
    return *watch;
}

void ForgetInEngines(TObject* AObject) {
    auto& engines = State().Engines;
    for (size_t i = 0; i < engines.size();) {
        if (auto engine = engines[i].lock()) {
            engine->ForgetObject(AObject);
            ++i;
        } else {
            engines.erase(engines.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void ComponentDying(TComponent* AComponent) {
    QzObjectWatch::Freed(AComponent);
}

} // namespace

TQzWeakObject::TQzWeakObject(TObject* AObject) : FObject(AObject) {
    if (AObject)
        FLife = QzObjectWatch::Watch(AObject);
}

namespace QzObjectWatch {

void Follow(TObject* AObject) {
    if (!AObject)
        return;
    if (auto* component = dynamic_cast<TComponent*>(AObject)) {
        static const bool hooked = (TComponent::SetDestroyHook(&ComponentDying), true);
        (void)hooked;
        component->FreeNotify();
    }
    if (auto* qobject = dynamic_cast<QObject*>(AObject)) {
        TWatch& w = State();
        {
            std::lock_guard<std::mutex> lock(w.Lock);
            if (w.Connected.contains(AObject))
                return;
            w.Connected.insert(AObject);
        }
        QObject::connect(qobject, &QObject::destroyed, [AObject] { Freed(AObject); });
    }
}

std::shared_ptr<const TQzLife> Watch(TObject* AObject) {
    TWatch& w = State();
    std::shared_ptr<TQzLife> life;
    {
        std::lock_guard<std::mutex> lock(w.Lock);
        life = w.Lives.value(AObject);
        if (!life) {
            life = std::make_shared<TQzLife>();
            w.Lives.insert(AObject, life);
        }
    }
    Follow(AObject);
    return life;
}

void Freed(TObject* AObject) {
    if (!AObject)
        return;
    TWatch& w = State();
    QSet<TObject*> parts;
    {
        std::lock_guard<std::mutex> lock(w.Lock);
        if (auto life = w.Lives.take(AObject))
            life->Alive.store(false);
        w.Connected.remove(AObject);
        parts = w.Parts.take(AObject);
    }
    for (TObject* part : parts)
        Freed(part);
    if (!QCoreApplication::instance() || IsGuiThread()) {
        ForgetInEngines(AObject);
    } else {
        // the engines belong to the GUI thread; the object is only a key from now on
        PostToGuiThread([AObject] { ForgetInEngines(AObject); });
    }
}

void Attach(const std::shared_ptr<TScriptEngine>& AEngine) {
    State().Engines.push_back(AEngine);
    AEngine->OnObjectWrapped = [](TObject* object) { Follow(object); };
    AEngine->OnObjectFreeing = [](TObject* object) {
        if (dynamic_cast<QObject*>(object)) {
            FreeObject(object);
            return true;
        }
        Freed(object);
        return false;
    };
}

void FreeObject(TObject* AObject) {
    if (!AObject)
        return;
    auto* qobject = dynamic_cast<QObject*>(AObject);
    Freed(AObject);
    if (!qobject) {
        delete AObject;
        return;
    }
    // a widget may be freed from its own handler: it goes once no script runs, unless Qt frees it first
    QPointer<QObject> guard(qobject);
    QzScriptRuntime::WhenNoScriptRuns(nullptr, [guard, AObject] {
        if (guard)
            delete AObject;
    });
}

void FreedWith(TObject* APart, TObject* AWhole) {
    if (!APart || !AWhole)
        return;
    Follow(AWhole);
    TWatch& w = State();
    std::lock_guard<std::mutex> lock(w.Lock);
    w.Parts[AWhole].insert(APart);
}

} // namespace QzObjectWatch
