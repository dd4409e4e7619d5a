// Property templates of the definitions and the properties of objects.
#include "fbx/FbxSceneBuilder.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace fbx::reader {

namespace {

// The name, type, label and flags of a P record (cut at a NUL), looked at in place.
std::string_view text(const FbxRecord& p, size_t i) {
    // Only string-like value types give text, everything else gives an empty view; for example,
    // "Name\0x" is read as "Name".
    const FbxValue& v = p.values[i];
    std::string_view s = v.type == 'S' || v.type == 'R' || v.type == 'N' ? v.view() : std::string_view();
    return s.substr(0, s.find('\0'));
}

bool isProperty(const FbxRecord& p) {
    // A property record needs name, type, label and flags values and a non-empty name.
    return p.name == "P" && p.values.size() >= 4 && !text(p, 0).empty();
}

// The property a P record makes on an object that does not have it yet, before its values.
FbxPropertyData newProperty(FbxManager& manager, const FbxRecord& p, size_t nameHash) {
    // valueCount counts only the numeric values after the four leading texts.
    FbxPropertyData d =
        FbxPropertyData::named(manager.keepText(text(p, 0), nameHash), manager.keepText(text(p, 1)),
                               manager.keepText(text(p, 2)), manager.keepText(text(p, 3)));
    d.valueCount = 0;
    for (size_t i = 4; i < p.values.size(); ++i)
        d.valueCount += p.values[i].isNumber() ? 1 : 0;
    return d;
}

// The first four numbers go to v; l holds the last of them, read straight from the integer for
// integer types so large values are not rounded through a double.
void assignValues(FbxPropertyData* d, const FbxRecord& p) {
    int k = 0;
    for (size_t i = 4; i < p.values.size(); ++i) {
        const FbxValue& v = p.values[i];
        if (v.type == 'S' || v.type == 'R') {
            // The value at position 4 always replaces s, and a later string only fills an empty s;
            // for example, values "a","b" leave s as "a".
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
    // A single number of type KTime or ULongLong marks the property as 64-bit integer.
    if (k == 1 && d->integer64 == false && (text(p, 1) == "KTime" || text(p, 1) == "ULongLong"))
        d->integer64 = true;
}

} // namespace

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

// Each family and class pair is resolved once, and a null result is remembered too.
SceneBuilder::PropertyTemplate* SceneBuilder::templateFor(const std::string& family, const char* cls) {
    for (const TemplateChoice& c : mTemplateChoices)
        if (c.cls == cls && c.family == family)
            return c.chosen;
    PropertyTemplate* t = findTemplate(family, cls);
    mTemplateChoices.push_back({family, cls, t});
    return t;
}

SceneBuilder::PropertyTemplate* SceneBuilder::findTemplate(const std::string& family, const char* cls) {
    auto it = mTemplates.find(family);
    if (it == mTemplates.end() || it->second.empty())
        return nullptr;
    auto e = it->second.find(cls);
    // An unknown class falls back to the family's first template in map order.
    const FbxRecord* p70 = e != it->second.end() ? e->second : it->second.begin()->second;
    // Keyed by its Properties70 record, so classes that fall back to the same record share one
    // model list, built only once.
    auto [t, made] = mPropertyTemplates.try_emplace(p70, PropertyTemplate{p70, {}, {}});
    if (made) {
        FbxManager& manager = *mScene->GetFbxManager();
        for (const FbxRecord& p : p70->children) {
            if (!isProperty(p))
                continue;
            const size_t hash = FbxPropertyNameHash(text(p, 0));
            t->second.models.push_back({&p, newProperty(manager, p, hash), hash});
            assignValues(&t->second.models.back().data, p);
        }
    }
    return &t->second;
}

void SceneBuilder::applyProperty(FbxObject* obj, const FbxRecord& p) {
    if (!isProperty(p))
        return;
    const std::string_view name = text(p, 0);
    const size_t hash = FbxPropertyNameHash(name);
    FbxPropertyData* d = nullptr;
    // On a curve node, "d|X" first adds channel X through AddChannel, and the values then go to
    // the property that creates.
    if (name.substr(0, 2) == "d|" && obj->Is<FbxAnimCurveNode>()) {
        static_cast<FbxAnimCurveNode*>(obj)->AddChannel(std::string(name.substr(2)).c_str(), 0.0);
        d = obj->findPropertyData(name, hash);
    } else {
        d = obj->findPropertyData(name, hash);
        // A property the object lacks is made from the record itself.
        if (!d)
            d = obj->addPropertyCopy(newProperty(*obj->GetFbxManager(), p, hash), hash);
    }
    assignValues(d, p);
}

bool SceneBuilder::mentions(const FbxRecord* p70, std::string_view property) {
    if (p70)
        for (const FbxRecord& p : p70->children)
            if (!p.values.empty() && p.values[0].view() == property)
                return true;
    return false;
}

void SceneBuilder::applyProperties(FbxObject* obj, const FbxRecord* p70) const {
    if (p70)
        for (const FbxRecord& p : p70->children)
            applyProperty(obj, p);
}

void SceneBuilder::applyTemplate(FbxObject* obj, PropertyTemplate* t) {
    if (!t)
        return;
    // A curve node makes its channel properties itself.
    if (obj->Is<FbxAnimCurveNode>()) {
        obj->reserveProperties(t->p70->children.size());
        applyProperties(obj, t->p70);
        return;
    }
    const FbxClassId cls = obj->GetClassId();
    auto image = std::find_if(t->images.begin(), t->images.end(),
                              [&](const TemplateImage& i) { return i.cls == cls; });
    // Later objects of a class reuse the cached run of added properties and reassign only the
    // positions that the first object's template overwrote; if addPropertyRun fails, the per-model
    // path below runs and the cached image is kept.
    if (image != t->images.end() && obj->addPropertyRun(image->added)) {
        for (const auto& [position, record] : image->assigned)
            assignValues(obj->GetPropertyAt(position).data(), *record);
        return;
    }
    // The first object of its class: the models one by one, and what they made of it kept.
    const int from = obj->GetPropertyCount();
    obj->reserveProperties(t->models.size());
    TemplateImage made{cls, {}, {}};
    for (const PropertyModel& m : t->models) {
        if (FbxPropertyData* d = obj->findPropertyData(m.data.name, m.hash)) {
            assignValues(d, *m.record);
            // Only properties that existed before the template are recorded by position, since
            // added ones are in the cached run.
            for (int i = 0; i < from; ++i)
                if (obj->GetPropertyAt(i).data() == d)
                    made.assigned.emplace_back(i, m.record);
        } else {
            obj->addPropertyCopy(m.data, m.hash);
        }
    }
    made.added = obj->propertiesSince(static_cast<size_t>(from));
    if (image == t->images.end())
        t->images.push_back(std::move(made));
}

} // namespace fbx::reader
