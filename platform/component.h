#pragma once

#include "platform/event.h"

#include <QString>

#include <cstdint>
#include <vector>

// The owner relation of the original component model, separate from the visual parent: a component
// knows its owner and its owned components in creation order and can be found by name. The owner's
// list does not own memory (QObject parents or the creator free it); a component leaves its owner's
// list when it dies, and owned components forget an owner that dies first.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const QString& Name() const { return FName; }
    // Names are unique (ignoring case) among the components of one owner.
    void SetName(const QString& AName);

    std::intptr_t Tag = 0;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents.at(static_cast<size_t>(Index)); }
    const std::vector<TComponent*>& ComponentList() const { return FComponents; }
    int ComponentIndex() const;

    TComponent* FindComponent(const QString& AName) const;

    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    // Asks that the process-wide destroy hook be told when this component begins to die, so that
    // weak references to it (a script host's) can let go of it. The hook runs on the thread that
    // frees the component, before it leaves its owner; one hook serves the process.
    void FreeNotify() { FNotifyDestroy = true; }
    using TDestroyHook = void (*)(TComponent* AComponent);
    static void SetDestroyHook(TDestroyHook AHook);

private:
    QString FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    bool FNotifyDestroy = false;
};
