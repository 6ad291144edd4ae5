#include "workbook/cfb/cfb_entry.h"

TCfbEntry* TCfbEntry::FindChild(const QString& name) const {
    for (const auto& child : Children)
        if (CompareCfbNames(child->Name, name) == 0)
            return child.get();
    return nullptr;
}

TCfbEntry* TCfbEntry::AddChild(const QString& name, bool isStorage) {
    auto entry = std::make_unique<TCfbEntry>();
    entry->Name = name;
    entry->IsStorage = isStorage;
    Children.push_back(std::move(entry));
    return Children.back().get();
}

int CompareCfbNames(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t ca = a[i].toUpper().unicode();
        const char16_t cb = b[i].toUpper().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

bool ValidCfbName(const QString& name) {
    if (name.isEmpty() || name.size() > cfb::MaxNameLength)
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return false;
    return true;
}
