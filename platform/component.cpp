/*
 * Maintains the owner and owned-component links between TComponent objects, plus the process-wide
 * destroy hook. Insert and remove keep both sides in step: the owner's vector holds the pointer
 * and the component's FOwner points back. The destructor calls the hook first, then cuts the links
 * in both directions.
 */
#include "platform/component.h"

#include "platform/exception.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<TComponent::TDestroyHook> DestroyHook{nullptr};
}

void TComponent::SetDestroyHook(TDestroyHook AHook) {
    DestroyHook.store(AHook);
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // The hook runs before any link is cut, so it still sees the owner and the owned components.
    if (FNotifyDestroy)
        if (TDestroyHook hook = DestroyHook.load())
            hook(this);
    for (TComponent* owned : FComponents)
        owned->FOwner = nullptr;
    FComponents.clear();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::SetName(const QString& AName) {
    if (FName == AName)
        return;
    // Only a component with an owner is checked. FindComponent ignores case and returns this same
    // component, so renaming that only changes case is allowed.
    if (FOwner && !AName.isEmpty()) {
        TComponent* other = FOwner->FindComponent(AName);
        if (other && other != this)
            throw Exception(QStringLiteral("A component named %1 already exists").arg(AName));
    }
    FName = AName;
}

int TComponent::ComponentIndex() const {
    if (!FOwner)
        return -1;
    auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const QString& AName) const {
    if (AName.isEmpty())
        return nullptr;
    for (TComponent* owned : FComponents)
        if (owned->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return owned;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this)
        return;
    // The component leaves its former owner before the name check, so when the check raises, the
    // component is left with no owner.
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    if (!AComponent->FName.isEmpty() && FindComponent(AComponent->FName))
        throw Exception(QStringLiteral("A component named %1 already exists").arg(AComponent->FName));
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it == FComponents.end())
        return;
    FComponents.erase(it);
    AComponent->FOwner = nullptr;
}
