// Values, records and ids made into a parsed document, for the steps that rewrite its record tree.
#pragma once

#include "fbx/FbxRecord.h"

#include <limits>
#include <unordered_set>
#include <utility>

namespace fbx {

class FbxTreeMaker {
  public:
    explicit FbxTreeMaker(FbxDocumentTree& tree) : mTree(tree) {}

    // A copy of the text that lives as long as the document.
    std::string_view keep(std::string s) {
        mTree.made.push_back(std::move(s));
        return mTree.made.back();
    }

    FbxValue text(std::string_view s) {
        FbxValue v;
        v.type = 'S';
        if (!s.empty()) {
            std::string_view kept = keep(std::string(s));
            v.data = kept.data();
            v.size = static_cast<uint32_t>(kept.size());
        }
        return v;
    }

    static FbxValue integer(int64_t i) {
        FbxValue v;
        v.type = 'L';
        v.i = i;
        v.d = static_cast<double>(i);
        return v;
    }

    static FbxValue real(double d) {
        FbxValue v;
        v.type = 'D';
        v.d = d;
        return v;
    }

    // A raw binary array of doubles, floats, ints or int64s.
    template <class T> FbxValue array(const std::vector<T>& a) {
        if (a.size() > std::numeric_limits<uint32_t>::max() / sizeof(T))
            throw FbxFormatError("array too long");
        FbxValue v;
        v.type = std::is_same_v<T, double>  ? 'd'
                 : std::is_same_v<T, float> ? 'f'
                 : sizeof(T) == 8           ? 'l'
                                            : 'i';
        v.count = static_cast<uint32_t>(a.size());
        std::string_view bytes =
            keep(std::string(reinterpret_cast<const char*>(a.data()), a.size() * sizeof(T)));
        v.data = bytes.data();
        v.size = static_cast<uint32_t>(bytes.size());
        return v;
    }

    // An object's name in the document's own form: "Name\0\1Class" (binary) or "Class::Name" (text).
    FbxValue objectName(std::string_view name, std::string_view cls) {
        std::string s = mTree.binary ? std::string(name) + std::string("\0\1", 2) + std::string(cls)
                                     : std::string(cls) + "::" + std::string(name);
        return text(s);
    }

    // Class and name of an object's name value, in either form; the class is empty without one.
    static std::pair<std::string, std::string> splitName(const FbxValue& v) {
        std::string s = v.asString();
        size_t sep = s.find(std::string("\0\1", 2));
        if (sep != std::string::npos)
            return {s.substr(sep + 2), s.substr(0, sep)};
        sep = s.find("::");
        if (sep != std::string::npos)
            return {s.substr(0, sep), s.substr(sep + 2)};
        return {std::string(), s};
    }

    FbxRecord record(std::string_view name, const std::vector<FbxValue>& values,
                     const std::vector<FbxRecord>& children = {}) {
        FbxRecord r;
        r.name = name;
        r.values = list(values);
        r.children = list(children);
        return r;
    }
    FbxRecord record(std::string_view name, const std::vector<FbxValue>& values, FbxList<FbxRecord> children) {
        FbxRecord r = record(name, values);
        r.children = children;
        return r;
    }

    // Values or records kept in the document, to become a record's values or children.
    template <class T> FbxList<T> list(const std::vector<T>& items) { return mTree.store.keep(items); }

    FbxRecord connection(const char* kind, int64_t src, int64_t dst, std::string_view property = {}) {
        std::vector<FbxValue> values = {text(kind), integer(src), integer(dst)};
        if (!property.empty())
            values.push_back(text(property));
        return record("C", values);
    }

    // `P` record of a number property, as in Properties70.
    FbxRecord numberProperty(std::string_view name, double value) {
        return record("P", {text(name), text("Number"), text(""), text("A"), real(value)});
    }

    void useId(int64_t id) { mUsed.insert(id); }
    // An id no object of the document has; never 0, which names the root node.
    int64_t newId() {
        while (mUsed.count(mNext) != 0)
            ++mNext;
        mUsed.insert(mNext);
        return mNext++;
    }

  private:
    FbxDocumentTree& mTree;
    std::unordered_set<int64_t> mUsed;
    int64_t mNext = 1;
};

} // namespace fbx
