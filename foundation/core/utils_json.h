#pragma once

// TUtils' JSON walking.

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace TUtils {

using TJsonMember = std::pair<QString, nlohmann::ordered_json>;
// The members of a JSON object in the object's own order; nothing for anything else.
void SuperObjFor(const nlohmann::ordered_json& AObject, const std::function<void(const TJsonMember&)>& AProc);
std::vector<TJsonMember> SuperObjArg(const nlohmann::ordered_json& AObject);

} // namespace TUtils
