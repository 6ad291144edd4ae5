/*
 * Walks a JSON object's members in stored order and hands the callback a pair of the key, read
 * from UTF-8 into a QString, and a copy of the value; SuperObjArg collects those pairs into a
 * vector.
 */
#include "foundation/core/utils_json.h"

void TUtils::SuperObjFor(const nlohmann::ordered_json& AObject,
                         const std::function<void(const TJsonMember&)>& AProc) {
    if (!AObject.is_object())
        return;
    for (const auto& [key, value] : AObject.items())
        AProc({QString::fromStdString(key), value});
}

std::vector<TUtils::TJsonMember> TUtils::SuperObjArg(const nlohmann::ordered_json& AObject) {
    std::vector<TJsonMember> members;
    SuperObjFor(AObject, [&](const TJsonMember& member) { members.push_back(member); });
    return members;
}
