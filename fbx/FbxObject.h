// Objects, class ids, properties and connections: the core of the FBX scene model.
#pragma once

#include "fbx/FbxTypes.h"

#include <algorithm>
#include <initializer_list>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace fbx {

class FbxObject;
class FbxManager;
class FbxScene;
class FbxAnimLayer;
class FbxAnimCurveNode;
class FbxAnimCurve;

// A count that grows with every change of a property, a connection, a key or the current animation
// stack; cached evaluations are valid while it stays the same.
FbxULongLong FbxChangeCount();
void FbxNoteChange();

struct FbxClassInfo {
    const char* name;
    const FbxClassInfo* parent;
};

class FbxClassId {
  public:
    constexpr FbxClassId(const FbxClassInfo* info = nullptr) : mInfo(info) {}
    bool Is(const FbxClassId& other) const;
    const char* GetName() const { return mInfo ? mInfo->name : ""; }
    bool IsValid() const { return mInfo != nullptr; }
    bool operator==(const FbxClassId& o) const { return mInfo == o.mInfo; }
    bool operator!=(const FbxClassId& o) const { return mInfo != o.mInfo; }

  private:
    const FbxClassInfo* mInfo;
};

class FbxCriteria {
  public:
    FbxCriteria() = default;
    static FbxCriteria ObjectType(const FbxClassId& id) {
        FbxCriteria c;
        c.mType = id;
        return c;
    }
    bool Match(const FbxObject* o) const;

  private:
    FbxClassId mType;
};

// A text of a property (name, type, label, flags): a literal, or text its object's manager keeps
// for as long as it lives (FbxManager::keepText). Properties share these texts and copy them freely.
class FbxText {
  public:
    constexpr FbxText() = default;
    template <size_t N> constexpr FbxText(const char (&literal)[N]) : mText(literal), mSize(N - 1) {}
    const char* c_str() const { return mText; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    operator std::string_view() const { return std::string_view(mText, mSize); }
    operator std::string() const { return std::string(mText, mSize); }

    template <class S, class = std::enable_if_t<std::is_convertible_v<const S&, std::string_view>>>
    friend bool operator==(const FbxText& a, const S& b) {
        return std::string_view(a) == std::string_view(b);
    }
    template <class S, class = std::enable_if_t<std::is_convertible_v<const S&, std::string_view> &&
                                                !std::is_same_v<S, FbxText>>>
    friend bool operator==(const S& a, const FbxText& b) {
        return b == a;
    }
    template <class S> friend bool operator!=(const FbxText& a, const S& b) { return !(a == b); }

  private:
    friend class FbxManager;
    FbxText(const char* text, size_t size) : mText(text), mSize(size) {}
    const char* mText = "";
    size_t mSize = 0;
};

// Storage of one property. Numbers live in v (and l for 64-bit integer types), text in s.
struct FbxPropertyData {
    FbxText name, type, label, flags;
    double v[4] = {0, 0, 0, 0};
    long long l = 0;
    bool integer64 = false; // KTime, ULongLong, LongLong: the value is l
    int valueCount = -1;    // numbers a file gave for a property of a type this layer does not know
    std::string s;
    FbxObject* owner = nullptr;
    std::vector<FbxObject*> src; // objects connected to this property (OO when it is the root property)

    // A property without a value or an owner yet.
    static FbxPropertyData named(FbxText name, FbxText type, FbxText label = {}, FbxText flags = {});
};

// The hash of a property name that the objects' property index uses.
size_t FbxPropertyNameHash(std::string_view name);

class FbxProperty {
  public:
    FbxProperty() = default;
    explicit FbxProperty(FbxPropertyData* d) : mData(d) {}
    bool IsValid() const { return mData != nullptr; }
    const char* GetName() const { return mData ? mData->name.c_str() : ""; }
    const char* GetPropertyDataTypeName() const { return mData ? mData->type.c_str() : ""; }
    FbxObject* GetFbxObject() const { return mData ? mData->owner : nullptr; }
    FbxPropertyData* data() const { return mData; }

    template <class T> T Get() const;
    template <class T> bool Set(const T& value);
    // The value at a time under the scene's current animation stack (static value when not animated).
    template <class T> T EvaluateValue(const FbxTime& time) const;

    int GetSrcObjectCount(const FbxCriteria& c = FbxCriteria()) const;
    FbxObject* GetSrcObject(const FbxCriteria& c = FbxCriteria(), int index = 0) const;
    FbxObject* FindSrcObject(const FbxCriteria& c, const char* name, int startIndex = 0) const;
    template <class T> int GetSrcObjectCount() const {
        return GetSrcObjectCount(FbxCriteria::ObjectType(T::ClassId));
    }
    template <class T> T* GetSrcObject(int index = 0) const {
        return static_cast<T*>(GetSrcObject(FbxCriteria::ObjectType(T::ClassId), index));
    }
    bool ConnectSrcObject(FbxObject* obj);
    bool DisconnectSrcObject(FbxObject* obj);
    bool IsConnectedSrcObject(const FbxObject* obj) const;

    FbxAnimCurveNode* GetCurveNode(FbxAnimLayer* layer, bool create = false);
    FbxAnimCurve* GetCurve(FbxAnimLayer* layer, bool create = false);
    FbxAnimCurve* GetCurve(FbxAnimLayer* layer, const char* channel, bool create = false);

  protected:
    FbxPropertyData* mData = nullptr;
};

template <class T> class FbxPropertyT : public FbxProperty {
  public:
    FbxPropertyT() = default;
    explicit FbxPropertyT(FbxPropertyData* d) : FbxProperty(d) {}
    T Get() const { return FbxProperty::Get<T>(); }
    bool Set(const T& v) { return FbxProperty::Set<T>(v); }
    T EvaluateValue(const FbxTime& t) const { return FbxProperty::EvaluateValue<T>(t); }
};

template <class C> class FbxClassProperties;

#define FBX_CLASS_BASE(Class)                                                                                \
  public:                                                                                                    \
    static const FbxClassInfo ClassInfo;                                                                     \
    static const FbxClassId ClassId;                                                                         \
    const FbxClassId& GetClassId() const override {                                                          \
        return ClassId;                                                                                      \
    }                                                                                                        \
    static Class* Create(FbxManager* manager, const char* name);                                             \
    static Class* Create(FbxObject* container, const char* name);                                            \
                                                                                                             \
  protected:                                                                                                 \
    friend class FbxManager;                                                                                 \
    explicit Class(FbxManager* m, const char* name);                                                         \
                                                                                                             \
  public:

class FbxObject {
  public:
    static const FbxClassInfo ClassInfo;
    static const FbxClassId ClassId;
    virtual const FbxClassId& GetClassId() const { return ClassId; }
    static FbxObject* Create(FbxManager* manager, const char* name);
    static FbxObject* Create(FbxObject* container, const char* name);
    virtual ~FbxObject();
    FbxObject(const FbxObject&) = delete;
    FbxObject& operator=(const FbxObject&) = delete;

    template <class T> bool Is() const { return GetClassId().Is(T::ClassId); }

    const char* GetName() const { return mName.c_str(); }
    const char* GetInitialName() const { return mName.c_str(); }
    void SetName(const char* name) { mName = name ? name : ""; }
    FbxULongLong GetUniqueID() const { return mId; }
    FbxManager* GetFbxManager() const { return mManager; }
    FbxScene* GetScene() const { return mScene; }
    // Removes the object from every connection and deletes it.
    virtual void Destroy(bool recursive = false);

    void SetUserDataPtr(void* p) { mUserData = p; }
    void* GetUserDataPtr() const { return mUserData; }

    FbxProperty FindProperty(const char* name, bool caseSensitive = true) const;
    // The property of exactly this name, or null (hash: FbxPropertyNameHash(name)).
    FbxPropertyData* findPropertyData(std::string_view name) const {
        return findPropertyData(name, FbxPropertyNameHash(name));
    }
    FbxPropertyData* findPropertyData(std::string_view name, size_t hash) const;
    // Adds a copy of model (value and texts, no connections), which must have a name this object has
    // no property of yet and texts that are literals or kept by this object's manager.
    FbxPropertyData* addPropertyCopy(const FbxPropertyData& model, size_t hash);
    // Makes room for n more properties, so that adding up to n of them allocates nothing.
    void reserveProperties(size_t n);
    // The properties an object gained after its first ones, with its name index then, to be added
    // whole to other objects whose first properties have the same names.
    struct PropertyRun;
    PropertyRun propertiesSince(size_t from) const;
    // Adds copies of a run's properties (values and texts, no connections), or returns false and
    // changes nothing when this object's properties are not the ones the run started from.
    bool addPropertyRun(const PropertyRun& run);
    FbxProperty GetFirstProperty() const;
    FbxProperty GetNextProperty(const FbxProperty& p) const;
    // Adds (or returns the existing) property with its FBX type, label and flags.
    FbxProperty CreateProperty(const char* name, const char* type, const char* label = "",
                               const char* flags = "");
    int GetPropertyCount() const { return static_cast<int>(mProperties.size()); }
    FbxProperty GetPropertyAt(int i) const { return FbxProperty(mProperties[static_cast<size_t>(i)]); }

    // Object-to-object connections (this object is the destination).
    FbxProperty RootProperty;
    bool ConnectSrcObject(FbxObject* obj) { return RootProperty.ConnectSrcObject(obj); }
    bool DisconnectSrcObject(FbxObject* obj) { return RootProperty.DisconnectSrcObject(obj); }
    int GetSrcObjectCount(const FbxCriteria& c = FbxCriteria()) const {
        return RootProperty.GetSrcObjectCount(c);
    }
    FbxObject* GetSrcObject(const FbxCriteria& c = FbxCriteria(), int i = 0) const {
        return RootProperty.GetSrcObject(c, i);
    }
    template <class T> int GetSrcObjectCount() const { return RootProperty.GetSrcObjectCount<T>(); }
    template <class T> T* GetSrcObject(int i = 0) const { return RootProperty.GetSrcObject<T>(i); }
    FbxObject* FindSrcObject(const FbxCriteria& c, const char* name, int start = 0) const {
        return RootProperty.FindSrcObject(c, name, start);
    }
    // Objects this one is connected to (object or property destinations).
    int GetDstObjectCount(const FbxCriteria& c = FbxCriteria()) const;
    FbxObject* GetDstObject(const FbxCriteria& c = FbxCriteria(), int i = 0) const;
    template <class T> int GetDstObjectCount() const {
        return GetDstObjectCount(FbxCriteria::ObjectType(T::ClassId));
    }
    template <class T> T* GetDstObject(int i = 0) const {
        return static_cast<T*>(GetDstObject(FbxCriteria::ObjectType(T::ClassId), i));
    }
    struct DstLink {
        FbxObject* object;
        FbxPropertyData* property; // the destination's root property for object connections
    };
    const std::vector<DstLink>& dstLinks() const { return mDst; }
    void setUniqueID(FbxULongLong id) { mId = id; }

  protected:
    friend class FbxManager;
    friend class FbxProperty;
    FbxObject(FbxManager* m, const char* name);
    // Adds copies of a class's own properties (one this object has already takes the value) and
    // points the class's handles at them.
    template <class C> void addClassProperties(C& self, const FbxClassProperties<C>& properties);
    // Hooks for the typed views of connections that subclasses keep.
    virtual void OnSrcConnected(FbxObject*) {}
    virtual void OnSrcDisconnected(FbxObject*) {}
    virtual void OnDstConnected(FbxObject*) {}
    // Removes o from a list, searching from the back: objects mostly leave in reverse order.
    template <class T> static void eraseFrom(std::vector<T*>& v, const FbxObject* o) {
        auto it = std::find(v.rbegin(), v.rend(), o);
        if (it != v.rend())
            v.erase(std::next(it).base());
    }

    FbxManager* mManager;
    FbxScene* mScene = nullptr;
    std::string mName;
    FbxULongLong mId;
    void* mUserData = nullptr;
    std::vector<FbxPropertyData*> mProperties; // in the order they were made
    FbxPropertyData mRoot;
    std::vector<DstLink> mDst;
    size_t mManagerSlot = 0;
    friend class FbxScene;

  private:
    struct IndexSlot;
    static void indexProperty(std::vector<IndexSlot>& index, size_t hash, uint32_t position);
    static void growIndex(std::vector<IndexSlot>& index, size_t properties);
    // The properties live in blocks of raw storage that grow with the object, so that adding one
    // rarely allocates; an entry is constructed when its property is added.
    struct PropertyBlock {
        PropertyBlock* previous;
    };
    void newBlock(size_t entries);
    PropertyBlock* mBlocks = nullptr; // the newest block
    FbxPropertyData* mBlockNext = nullptr;
    size_t mBlockFree = 0; // unused entries at the end of the newest block
    // Open addressing over the properties by name: (hash, position + 1) pairs, 0 marks a free slot.
    struct IndexSlot {
        uint32_t hash;
        uint32_t position;
    };
    std::vector<IndexSlot> mIndex;
    FbxPropertyData* placeCopy(const FbxPropertyData& model);

  public:
    struct PropertyRun {
        std::vector<FbxText> start; // names of the properties it starts from
        std::vector<FbxPropertyData> added;
        std::vector<IndexSlot> index;
    };
    // A run that starts from no properties: the models (their hashes beside them) in order.
    static PropertyRun runOf(std::vector<FbxPropertyData> models, const std::vector<size_t>& hashes);
};

// One of a class's own properties, made once with its value and copied into every object of the class.
template <class C> struct FbxClassProperty {
    FbxPropertyData model;
    // Points the object's handle at its copy d, and gives d the value of `value` (the model) when the
    // object had the property already.
    void (*bind)(C& object, FbxPropertyData* d, const FbxPropertyData* value);
};

template <class M> struct FbxHandleOf;
template <class C, class T> struct FbxHandleOf<FbxPropertyT<T> C::*> {
    using Class = C;
    using Type = T;
};

// A class property whose handle is Member (or none: nullptr, with the class and type named).
template <auto Member, class C = typename FbxHandleOf<decltype(Member)>::Class,
          class T = typename FbxHandleOf<decltype(Member)>::Type>
FbxClassProperty<C> FbxClassPropertyOf(FbxText name, FbxText type, const T& value, FbxText label = {},
                                       FbxText flags = {}) {
    auto bind = [](C& object, FbxPropertyData* d, const FbxPropertyData* value) {
        if (value)
            FbxPropertyT<T>(d).Set(FbxPropertyT<T>(const_cast<FbxPropertyData*>(value)).Get());
        if constexpr (!std::is_null_pointer_v<decltype(Member)>)
            object.*Member = FbxPropertyT<T>(d);
    };
    FbxClassProperty<C> p{FbxPropertyData::named(name, type, label, flags), bind};
    FbxPropertyT<T>(&p.model).Set(value);
    return p;
}

// The properties a class gives each of its objects, in order, with the run an object that has no
// properties yet takes whole.
template <class C> class FbxClassProperties {
  public:
    FbxClassProperties(std::initializer_list<FbxClassProperty<C>> list) : mList(list) {
        std::vector<FbxPropertyData> models;
        for (const FbxClassProperty<C>& p : mList) {
            models.push_back(p.model);
            mHashes.push_back(FbxPropertyNameHash(p.model.name));
        }
        mRun = FbxObject::runOf(std::move(models), mHashes);
    }
    const std::vector<FbxClassProperty<C>>& list() const { return mList; }
    size_t hash(size_t i) const { return mHashes[i]; }
    const FbxObject::PropertyRun& run() const { return mRun; }

  private:
    std::vector<FbxClassProperty<C>> mList;
    std::vector<size_t> mHashes;
    FbxObject::PropertyRun mRun;
};

template <class C> void FbxObject::addClassProperties(C& self, const FbxClassProperties<C>& properties) {
    const auto& list = properties.list();
    const size_t from = mProperties.size();
    if (addPropertyRun(properties.run())) {
        for (size_t i = 0; i < list.size(); ++i)
            list[i].bind(self, mProperties[from + i], nullptr);
    } else {
        reserveProperties(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            FbxPropertyData* d = findPropertyData(list[i].model.name, properties.hash(i));
            if (d)
                list[i].bind(self, d, &list[i].model);
            else
                list[i].bind(self, addPropertyCopy(list[i].model, properties.hash(i)), nullptr);
        }
    }
    FbxNoteChange();
}

class FbxStatus {
  public:
    enum EStatusCode {
        eSuccess = 0,
        eFailure,
        eInsufficientMemory,
        eInvalidParameter,
        eIndexOutOfRange,
        ePasswordError,
        eInvalidFileVersion,
        eInvalidFile
    };
    EStatusCode GetCode() const { return mCode; }
    const char* GetErrorString() const { return mCode == eSuccess ? "Success" : mText.c_str(); }
    void SetCode(EStatusCode c, const char* text = nullptr) {
        mCode = c;
        mText = text ? text : "";
    }
    void Clear() { SetCode(eSuccess); }
    bool Error() const { return mCode != eSuccess; }

  private:
    EStatusCode mCode = eSuccess;
    std::string mText;
};

class FbxIOSettings : public FbxObject {
    FBX_CLASS_BASE(FbxIOSettings)
};
#define IOSROOT "IOSRoot"

class FbxIOPluginRegistry {
  public:
    // Binary FBX is reader/writer 0, ASCII FBX reader 1.
    bool DetectReaderFileFormat(const char* fileName, int& readerId) const;
    int FindReaderIDByDescription(const char* description) const;
    int FindWriterIDByDescription(const char* description) const;
    int GetReaderFormatCount() const { return 2; }
    int GetWriterFormatCount() const { return 1; }
    const char* GetReaderFormatDescription(int id) const;
};

class FbxManager {
  public:
    static FbxManager* Create();
    void Destroy();
    static const char* GetVersion(bool full = true);
    void SetIOSettings(FbxIOSettings* s) { mIOSettings = s; }
    FbxIOSettings* GetIOSettings() const { return mIOSettings; }
    // Readers and writers are built in; nothing is loaded.
    bool LoadPluginsDirectory(const char* folder, const char* extensions = nullptr);
    FbxIOPluginRegistry* GetIOPluginRegistry() { return &mRegistry; }

    template <class T> T* CreateObject(const char* name, FbxObject* container) {
        T* obj = new T(this, name);
        adopt(obj, container);
        return obj;
    }
    void destroyObject(FbxObject* obj);
    FbxULongLong nextId() { return ++mLastId; }
    // The text, kept as long as the manager lives; equal texts share one copy.
    FbxText keepText(std::string_view text) { return keepText(text, FbxPropertyNameHash(text)); }
    FbxText keepText(std::string_view text, size_t hash); // hash: FbxPropertyNameHash(text)
    ~FbxManager();

  private:
    FbxManager() = default;
    void adopt(FbxObject* obj, FbxObject* container);
    // Kept texts: characters in blocks that never move, found again by open addressing over their
    // hashes (an empty entry marks a free slot; at most half the slots are taken).
    std::vector<std::unique_ptr<char[]>> mTextBlocks;
    char* mTextNext = nullptr;
    size_t mTextFree = 0;
    std::vector<FbxText> mTextIndex;
    size_t mTextCount = 0;
    size_t textSlot(std::string_view text, size_t hash) const; // the slot holding the text, or the free one
    std::vector<FbxObject*> mObjects; // owned; each knows its place (FbxObject::mManagerSlot)
    FbxIOSettings* mIOSettings = nullptr;
    FbxIOPluginRegistry mRegistry;
    FbxULongLong mLastId = 1000000;
    bool mDestroying = false;
};

FbxString FbxGetApplicationDirectory();

// Defines ClassInfo, ClassId, the constructor forwarding and the Create functions of a class.
#define FBX_CLASS_IMPL(Class, Parent)                                                                        \
    const FbxClassInfo Class::ClassInfo = {#Class, &Parent::ClassInfo};                                      \
    const FbxClassId Class::ClassId(&Class::ClassInfo);                                                      \
    Class* Class::Create(FbxManager* m, const char* name) {                                                  \
        return m->CreateObject<Class>(name, nullptr);                                                        \
    }                                                                                                        \
    Class* Class::Create(FbxObject* c, const char* name) {                                                   \
        return c->GetFbxManager()->CreateObject<Class>(name, c);                                             \
    }

} // namespace fbx

namespace fbx {
#define FBX_PROPERTY_ACCESSORS(T)                                                                            \
    template <> T FbxProperty::Get<T>() const;                                                               \
    template <> bool FbxProperty::Set<T>(const T&);                                                          \
    template <> T FbxProperty::EvaluateValue<T>(const FbxTime&) const;
FBX_PROPERTY_ACCESSORS(double)
FBX_PROPERTY_ACCESSORS(float)
FBX_PROPERTY_ACCESSORS(int)
FBX_PROPERTY_ACCESSORS(bool)
FBX_PROPERTY_ACCESSORS(long long)
FBX_PROPERTY_ACCESSORS(FbxTime)
FBX_PROPERTY_ACCESSORS(FbxDouble3)
FBX_PROPERTY_ACCESSORS(FbxDouble4)
FBX_PROPERTY_ACCESSORS(FbxString)
#undef FBX_PROPERTY_ACCESSORS
} // namespace fbx
