// Property templates of the definitions and the properties of objects.
#include "fbx/FbxSceneBuilder.h"

#include <map>
#include <string>
#include <string_view>

namespace fbx::reader {

void SceneBuilder::readDefinitions(const FbxRecord* defs) {
    if (!defs)
        return;
    for (const FbxRecord& t : defs->children) {
        if (t.name != "ObjectType")
            continue;
        for (const FbxRecord& pt : t.children)
            if (pt.name == "PropertyTemplate")
                if (const FbxRecord* p70 = pt.find("Properties70"))
                    mTemplates[str(&t)][str(&pt)] = p70;
    }
}

const FbxRecord* SceneBuilder::templateFor(const std::string& family, const char* cls) {
    auto it = mTemplates.find(family);
    if (it == mTemplates.end() || it->second.empty())
        return nullptr;
    auto e = it->second.find(cls);
    return e != it->second.end() ? e->second : it->second.begin()->second;
}

void SceneBuilder::applyProperty(FbxObject* obj, const FbxRecord& p) {
    if (p.values.size() < 4)
        return;
    // Names and types are looked at in place; a string is made only for a new property.
    auto text = [](const FbxValue& v) {
        std::string_view s = v.type == 'S' || v.type == 'R' || v.type == 'N' ? v.view() : std::string_view();
        return s.substr(0, s.find('\0'));
    };
    const std::string_view name = text(p.values[0]);
    if (name.empty())
        return;
    const std::string_view type = text(p.values[1]);
    FbxProperty prop;
    FbxAnimCurveNode* curveNode = obj->Is<FbxAnimCurveNode>() ? static_cast<FbxAnimCurveNode*>(obj) : nullptr;
    if (curveNode && name.substr(0, 2) == "d|") {
        curveNode->AddChannel(std::string(name.substr(2)).c_str(), 0.0);
        prop = FbxProperty(obj->findPropertyData(name));
    } else {
        prop = FbxProperty(obj->findPropertyData(name));
        if (!prop.IsValid()) {
            prop = obj->CreateProperty(std::string(name).c_str(), std::string(type).c_str(),
                                       std::string(text(p.values[2])).c_str(),
                                       std::string(text(p.values[3])).c_str());
            prop.data()->valueCount = 0;
            for (size_t i = 4; i < p.values.size(); ++i)
                prop.data()->valueCount += p.values[i].isNumber() ? 1 : 0;
        }
    }
    FbxPropertyData* d = prop.data();
    int k = 0;
    for (size_t i = 4; i < p.values.size(); ++i) {
        const FbxValue& v = p.values[i];
        if (v.type == 'S' || v.type == 'R') {
            if (d->s.empty() || i == 4)
                d->s = v.asString();
            continue;
        }
        if (k < 4) {
            if (v.type == 'L' || v.type == 'I' || v.type == 'Y' || v.type == 'C')
                d->l = v.i;
            else
                d->l = v.asInt();
            d->v[k++] = v.asDouble();
        }
    }
    if (k == 1 && d->integer64 == false && (type == "KTime" || type == "ULongLong"))
        d->integer64 = true;
}

bool SceneBuilder::mentions(const FbxRecord* p70, std::string_view property) {
    if (p70)
        for (const FbxRecord& p : p70->children)
            if (!p.values.empty() && p.values[0].view() == property)
                return true;
    return false;
}

void SceneBuilder::applyProperties(FbxObject* obj, const FbxRecord* p70) {
    if (!p70)
        return;
    for (const FbxRecord& p : p70->children)
        if (p.name == "P")
            applyProperty(obj, p);
}

} // namespace fbx::reader
