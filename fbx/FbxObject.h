// Objects, class ids, properties and connections: the core of the FBX scene model.
#pragma once

#include "fbx/FbxTypes.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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

// Storage of one property. Numbers live in v (and l for 64-bit integer types), text in s.
struct FbxPropertyData {
    std::string name, type, label, flags;
    double v[4] = {0, 0, 0, 0};
    long long l = 0;
    bool integer64 = false; // KTime, ULongLong, LongLong: the value is l
    int valueCount = -1;    // numbers a file gave for a property of a type this layer does not know
    std::string s;
    FbxObject* owner = nullptr;
    std::vector<FbxObject*> src; // objects connected to this property (OO when it is the root property)
};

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
    // The property of exactly this name, or null.
    FbxPropertyData* findPropertyData(std::string_view name) const {
        auto it = mPropertyIndex.find(name);
        return it == mPropertyIndex.end() ? nullptr : it->second;
    }
    FbxProperty GetFirstProperty() const;
    FbxProperty GetNextProperty(const FbxProperty& p) const;
    // Adds (or returns the existing) property with its FBX type, label and flags.
    FbxProperty CreateProperty(const char* name, const char* type, const char* label = "",
                               const char* flags = "");
    int GetPropertyCount() const { return static_cast<int>(mProperties.size()); }
    FbxProperty GetPropertyAt(int i) const { return FbxProperty(mProperties[static_cast<size_t>(i)].get()); }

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
    template <class T>
    FbxPropertyT<T> AddProperty(const char* name, const char* type, const T& value, const char* label = "",
                                const char* flags = "") {
        FbxPropertyT<T> p(CreateProperty(name, type, label, flags).data());
        p.Set(value);
        return p;
    }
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
    std::vector<std::unique_ptr<FbxPropertyData>> mProperties;
    // The properties by name (the keys view the names they own), so that a look-up is one hash.
    std::unordered_map<std::string_view, FbxPropertyData*> mPropertyIndex;
    FbxPropertyData mRoot;
    std::vector<DstLink> mDst;
    friend class FbxScene;
};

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
    ~FbxManager();

  private:
    FbxManager() = default;
    void adopt(FbxObject* obj, FbxObject* container);
    std::unordered_map<FbxObject*, std::unique_ptr<FbxObject>> mObjects;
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
