/*
 * Implements the object model that FbxObject.h declares. The manager creates each object, records
 * its slot and connects it to a container's root property. A connection is stored on both sides:
 * the object is pushed onto the property's src list, and a DstLink naming the owner and property
 * is pushed onto the object. Properties are placement-constructed in raw blocks and found by name
 * through an open-addressing index. Their texts are interned by the manager. Every property write
 * and connection change bumps one global counter. The file also detects reader formats by sniffing
 * file heads.
 */
#include "fbx/FbxObject.h"
#include "fbx/FbxScene.h"
#include "kit/fs/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>
#include <unistd.h>

namespace fbx {

const FbxClassInfo FbxObject::ClassInfo = {"FbxObject", nullptr};
const FbxClassId FbxObject::ClassId(&FbxObject::ClassInfo);
FbxObject* FbxObject::Create(FbxManager* m, const char* name) {
    return m->CreateObject<FbxObject>(name, nullptr);
}
FbxObject* FbxObject::Create(FbxObject* c, const char* name) {
    return c->GetFbxManager()->CreateObject<FbxObject>(name, c);
}

namespace {
// Relaxed increments make the count atomic but order nothing else; readers only compare values.
std::atomic<FbxULongLong> gChanges{0};
}
FbxULongLong FbxChangeCount() {
    return gChanges.load(std::memory_order_relaxed);
}
void FbxNoteChange() {
    gChanges.fetch_add(1, std::memory_order_relaxed);
}

// Walks up the parent chain, so a class with parent A is A, while A is not that class. An invalid
// other never matches, because the walk stops before reaching a null entry.
bool FbxClassId::Is(const FbxClassId& other) const {
    for (const FbxClassInfo* i = mInfo; i; i = i->parent)
        if (i == other.mInfo)
            return true;
    return false;
}

bool FbxCriteria::Match(const FbxObject* o) const {
    // A null object never matches; default criteria, having no type, match every other object.
    return o && (!mType.IsValid() || o->GetClassId().Is(mType));
}

// ------------------------------------------------------------------ properties

namespace {
// Numbers from files may be anything: NaN and out-of-range values convert to 0 or the nearest limit.
long long toInt64(double v) {
    // Only NaN compares unequal to itself. The ±9.2e18 bounds sit just inside ±2^63, so the final
    // cast is always in range.
    if (!(v == v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<long long>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}
// Clamps to int before narrowing, so for example 3e9 gives 2147483647.
int toInt(long long v) {
    return static_cast<int>(std::max<long long>(std::numeric_limits<int>::min(),
                                                std::min<long long>(std::numeric_limits<int>::max(), v)));
}

FbxPropertyData* findCaseless(const std::vector<FbxPropertyData*>& props, const char* name) {
    // Searching from the newest property means that, of names differing only in case, the last one
    // added is found.
    for (auto it = props.rbegin(); it != props.rend(); ++it)
        if (strcasecmp((*it)->name.c_str(), name) == 0)
            return *it;
    return nullptr;
}
} // namespace

FbxPropertyData FbxPropertyData::named(FbxText name, FbxText type, FbxText label, FbxText flags) {
    FbxPropertyData d;
    d.name = name;
    d.type = type;
    d.label = label;
    d.flags = flags;
    // Only these three types read and write their value through l rather than v[0].
    d.integer64 = type == "KTime" || type == "ULongLong" || type == "LongLong";
    return d;
}

size_t FbxPropertyNameHash(std::string_view name) {
    // Eight bytes at a time, finished by a 64-bit mix so that the low bits the indexes use vary.
    const char* p = name.data();
    size_t n = name.size();
    // Mixing in the length separates names that differ only by trailing zero bytes, which the
    // zero-padded tail word would otherwise make equal.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
    }
    if (n > 0) {
        uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    }
    // The final mixing makes the low bits, which the power-of-two indexes mask off, depend on
    // every input byte.
    h ^= h >> 31;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

template <> double FbxProperty::Get<double>() const {
    if (!mData)
        return 0;
    return mData->integer64 ? static_cast<double>(mData->l) : mData->v[0];
}
template <> float FbxProperty::Get<float>() const {
    return static_cast<float>(Get<double>());
}
template <> int FbxProperty::Get<int>() const {
    if (!mData)
        return 0;
    // A double goes through toInt64 and then toInt, so v[0] = 1e12 reads as 2147483647.
    return toInt(mData->integer64 ? mData->l : toInt64(mData->v[0]));
}
template <> bool FbxProperty::Get<bool>() const {
    return mData && (mData->integer64 ? mData->l != 0 : mData->v[0] != 0);
}
template <> long long FbxProperty::Get<long long>() const {
    if (!mData)
        return 0;
    return mData->integer64 ? mData->l : toInt64(mData->v[0]);
}
template <> FbxTime FbxProperty::Get<FbxTime>() const {
    return FbxTime(Get<long long>());
}
template <> FbxDouble3 FbxProperty::Get<FbxDouble3>() const {
    return mData ? FbxDouble3(mData->v[0], mData->v[1], mData->v[2]) : FbxDouble3();
}
template <> FbxDouble4 FbxProperty::Get<FbxDouble4>() const {
    return mData ? FbxDouble4(mData->v[0], mData->v[1], mData->v[2], mData->v[3]) : FbxDouble4();
}
template <> FbxString FbxProperty::Get<FbxString>() const {
    return mData ? FbxString(mData->s) : FbxString();
}

template <> bool FbxProperty::Set<double>(const double& v) {
    if (!mData)
        return false;
    FbxNoteChange();
    // v[0] and l are kept in step so either Get branch sees the value: Set(2.7) stores 2.7 and l =
    // 2, truncated toward zero. integer64 itself never changes.
    mData->v[0] = v;
    mData->l = toInt64(v);
    return true;
}
template <> bool FbxProperty::Set<float>(const float& v) {
    return Set<double>(v);
}
template <> bool FbxProperty::Set<int>(const int& v) {
    if (!mData)
        return false;
    FbxNoteChange();
    mData->v[0] = v;
    mData->l = v;
    return true;
}
template <> bool FbxProperty::Set<bool>(const bool& v) {
    return Set<int>(v ? 1 : 0);
}
template <> bool FbxProperty::Set<long long>(const long long& v) {
    if (!mData)
        return false;
    FbxNoteChange();
    // l keeps the exact integer even where the double rounds, above 2^53.
    mData->v[0] = static_cast<double>(v);
    mData->l = v;
    return true;
}
template <> bool FbxProperty::Set<FbxTime>(const FbxTime& v) {
    return Set<long long>(v.Get());
}
template <> bool FbxProperty::Set<FbxDouble3>(const FbxDouble3& v) {
    if (!mData)
        return false;
    FbxNoteChange();
    // Only v[0..2] change; v[3] and l keep their previous values.
    for (int i = 0; i < 3; ++i)
        mData->v[i] = v[i];
    return true;
}
template <> bool FbxProperty::Set<FbxDouble4>(const FbxDouble4& v) {
    if (!mData)
        return false;
    FbxNoteChange();
    for (int i = 0; i < 4; ++i)
        mData->v[i] = v[i];
    return true;
}
template <> bool FbxProperty::Set<FbxString>(const FbxString& v) {
    if (!mData)
        return false;
    FbxNoteChange();
    mData->s = v.str();
    return true;
}

int FbxProperty::GetSrcObjectCount(const FbxCriteria& c) const {
    if (!mData)
        return 0;
    int n = 0;
    for (FbxObject* o : mData->src)
        n += c.Match(o) ? 1 : 0;
    return n;
}

FbxObject* FbxProperty::GetSrcObject(const FbxCriteria& c, int index) const {
    if (!mData || index < 0)
        return nullptr;
    for (FbxObject* o : mData->src)
        if (c.Match(o) && index-- == 0)
            return o;
    return nullptr;
}

FbxObject* FbxProperty::FindSrcObject(const FbxCriteria& c, const char* name, int start) const {
    if (!mData)
        return nullptr;
    int k = 0;
    for (FbxObject* o : mData->src) {
        if (!c.Match(o))
            continue;
        // start counts matching sources only, and a null name matches an empty object name.
        if (k++ >= start && std::strcmp(o->GetName(), name ? name : "") == 0)
            return o;
    }
    return nullptr;
}

bool FbxProperty::IsConnectedSrcObject(const FbxObject* obj) const {
    // An object has few destinations; a destination (the scene, a parent) may have very many sources.
    if (!mData || !obj)
        return false;
    // The property's data is enough to identify the link, since each data has one owner.
    for (const auto& l : obj->mDst)
        if (l.property == mData)
            return true;
    return false;
}

bool FbxProperty::ConnectSrcObject(FbxObject* obj) {
    // Refuses duplicates and ownerless data, such as a class-property model that no object holds.
    if (!mData || !obj || !mData->owner || IsConnectedSrcObject(obj))
        return false;
    FbxObject* owner = mData->owner;
    FbxNoteChange();
    mData->src.push_back(obj);
    if (obj->mDst.empty())
        obj->mDst.reserve(4); // an object mostly has a few destinations: the scene, a parent, a property
    obj->mDst.push_back({owner, mData});
    // Only root-property (object-to-object) connections reach OnSrcConnected. The source's
    // OnDstConnected runs for every connection, after both lists are updated.
    if (mData == &owner->mRoot)
        owner->OnSrcConnected(obj);
    obj->OnDstConnected(owner);
    return true;
}

bool FbxProperty::DisconnectSrcObject(FbxObject* obj) {
    // Removal has no matching OnDstConnected-style hook on the source side.
    if (!mData || !obj || !IsConnectedSrcObject(obj))
        return false;
    FbxObject* owner = mData->owner;
    FbxNoteChange();
    FbxObject::eraseFrom(mData->src, obj);
    auto& d = obj->mDst;
    // Only one link is removed; ConnectSrcObject never makes duplicates.
    for (auto it = d.begin(); it != d.end(); ++it)
        if (it->object == owner && it->property == mData) {
            d.erase(it);
            break;
        }
    if (mData == &owner->mRoot)
        owner->OnSrcDisconnected(obj);
    return true;
}

// ------------------------------------------------------------------ objects

FbxObject::FbxObject(FbxManager* m, const char* name)
    : mManager(m), mName(name ? name : ""), mId(m->nextId()) {
    // RootProperty points at the member mRoot, so object connections work from construction on.
    mRoot.owner = this;
    RootProperty = FbxProperty(&mRoot);
}

FbxObject::~FbxObject() {
    // Entries were constructed with placement new in raw blocks, so they are destroyed by hand and
    // their blocks released with the matching operator delete. mRoot is a member and is destroyed
    // normally.
    for (FbxPropertyData* d : mProperties)
        d->~FbxPropertyData();
    while (PropertyBlock* b = mBlocks) {
        mBlocks = b->previous;
        ::operator delete(b);
    }
}

void FbxObject::Destroy(bool recursive) {
    if (recursive) {
        // A copy is needed, because each source's Destroy disconnects it from mRoot and would
        // shrink the list being walked. Sources go before this object.
        std::vector<FbxObject*> srcs = mRoot.src;
        for (FbxObject* s : srcs)
            s->Destroy(true);
    }
    mManager->destroyObject(this);
}

FbxProperty FbxObject::FindProperty(const char* name, bool caseSensitive) const {
    name = name ? name : "";
    return FbxProperty(caseSensitive ? findPropertyData(name) : findCaseless(mProperties, name));
}

FbxProperty FbxObject::GetFirstProperty() const {
    return mProperties.empty() ? FbxProperty() : FbxProperty(mProperties.front());
}

FbxProperty FbxObject::GetNextProperty(const FbxProperty& p) const {
    // This is a linear scan, so walking all n properties this way costs about n²/2 comparisons.
    // The last property, or one from another object, yields an invalid handle.
    for (size_t i = 0; i + 1 < mProperties.size(); ++i)
        if (mProperties[i] == p.data())
            return FbxProperty(mProperties[i + 1]);
    return FbxProperty();
}

FbxProperty FbxObject::CreateProperty(const char* name, const char* type, const char* label,
                                      const char* flags) {
    const std::string_view n = name ? name : "";
    // An existing name returns its property unchanged, and the new type, label and flags are
    // ignored.
    if (FbxPropertyData* d = findPropertyData(n))
        return FbxProperty(d);
    auto keep = [this](const char* text) { return text ? mManager->keepText(text) : FbxText(); };
    return FbxProperty(addPropertyCopy(
        FbxPropertyData::named(keep(name), keep(type), keep(label), keep(flags)), FbxPropertyNameHash(n)));
}

FbxPropertyData* FbxObject::findPropertyData(std::string_view name, size_t hash) const {
    if (mIndex.empty())
        return nullptr;
    const size_t mask = mIndex.size() - 1;
    const auto h = static_cast<uint32_t>(hash);
    // The index is kept at most half full by growIndex, so probing always reaches a free slot and
    // ends. A stored hash match is then confirmed by comparing names.
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const IndexSlot& slot = mIndex[i];
        if (slot.position == 0)
            return nullptr;
        if (slot.hash == h) {
            FbxPropertyData* d = mProperties[slot.position - 1];
            if (d->name == name)
                return d;
        }
    }
}

namespace {
// The property entries of a block follow its header.
constexpr size_t kBlockHeader =
    (sizeof(void*) + alignof(FbxPropertyData) - 1) / alignof(FbxPropertyData) * alignof(FbxPropertyData);
} // namespace

void FbxObject::newBlock(size_t entries) {
    // Header and entries come from one allocation. The previous block stays linked for the
    // destructor, but its unused entries are not used again.
    auto* b = static_cast<PropertyBlock*>(::operator new(kBlockHeader + entries * sizeof(FbxPropertyData)));
    b->previous = mBlocks;
    mBlocks = b;
    mBlockNext = reinterpret_cast<FbxPropertyData*>(reinterpret_cast<char*>(b) + kBlockHeader);
    mBlockFree = entries;
}

void FbxObject::reserveProperties(size_t n) {
    const size_t total = mProperties.size() + n;
    // Reserving the block, the vector and the index together lets the next n adds allocate
    // nothing.
    if (mBlockFree < n)
        newBlock(n);
    mProperties.reserve(total);
    growIndex(mIndex, total);
}

FbxPropertyData* FbxObject::placeCopy(const FbxPropertyData& model) {
    if (mBlockFree == 0) // blocks of 8, 16, 32 and then 64 properties
        newBlock(std::clamp<size_t>(mProperties.size(), 8, 64));
    --mBlockFree;
    // The copy takes this object as owner and starts with no sources, so connections are never
    // copied.
    FbxPropertyData* d = new (mBlockNext++) FbxPropertyData{model.name,
                                                            model.type,
                                                            model.label,
                                                            model.flags,
                                                            {model.v[0], model.v[1], model.v[2], model.v[3]},
                                                            model.l,
                                                            model.integer64,
                                                            model.valueCount,
                                                            model.s,
                                                            this,
                                                            {}};
    mProperties.push_back(d);
    return d;
}

FbxPropertyData* FbxObject::addPropertyCopy(const FbxPropertyData& model, size_t hash) {
    FbxPropertyData* d = placeCopy(model);
    // The index grows before the insert, so it stays at most half full. The position stored is the
    // new count, which is the entry's index plus one.
    growIndex(mIndex, mProperties.size());
    indexProperty(mIndex, hash, static_cast<uint32_t>(mProperties.size()));
    return d;
}

FbxObject::PropertyRun FbxObject::runOf(std::vector<FbxPropertyData> models,
                                        const std::vector<size_t>& hashes) {
    PropertyRun run;
    run.added = std::move(models);
    growIndex(run.index, hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
        indexProperty(run.index, hashes[i], static_cast<uint32_t>(i + 1));
    return run;
}

FbxObject::PropertyRun FbxObject::propertiesSince(size_t from) const {
    PropertyRun run;
    // The leading names are recorded as their kept texts, which addPropertyRun compares by
    // pointer. The added copies have their sources cleared, and the whole index is copied with its
    // positions.
    for (size_t i = 0; i < mProperties.size(); ++i)
        if (i < from)
            run.start.push_back(mProperties[i]->name);
        else
            run.added.push_back(*mProperties[i]);
    for (FbxPropertyData& d : run.added)
        d.src.clear();
    run.index = mIndex;
    return run;
}

bool FbxObject::addPropertyRun(const PropertyRun& run) {
    if (mProperties.size() != run.start.size())
        return false;
    for (size_t i = 0; i < run.start.size(); ++i)
        if (mProperties[i]->name.c_str() != run.start[i].c_str() ||
            mProperties[i]->name.size() != run.start[i].size())
            return false;
    if (run.added.empty())
        return true;
    if (mBlockFree < run.added.size())
        newBlock(run.added.size());
    mProperties.reserve(mProperties.size() + run.added.size());
    for (const FbxPropertyData& model : run.added)
        placeCopy(model);
    // Replacing the whole index is valid only because positions 1..start.size() name the same
    // properties in both objects.
    mIndex = run.index;
    return true;
}

void FbxObject::growIndex(std::vector<IndexSlot>& index, size_t properties) {
    if (2 * properties <= index.size()) // at most half full
        return;
    // Size stays a power of two, at least 16, for masking: 5 properties in an empty index gives 16
    // slots, and a 9th property in 16 slots gives 32. Entries are then reinserted.
    size_t size = std::max<size_t>(16, 2 * index.size());
    while (size < 2 * properties)
        size *= 2;
    std::vector<IndexSlot> old(size, IndexSlot{0, 0});
    old.swap(index);
    for (const IndexSlot& slot : old)
        if (slot.position != 0)
            indexProperty(index, slot.hash, slot.position);
}

void FbxObject::indexProperty(std::vector<IndexSlot>& index, size_t hash, uint32_t position) {
    const size_t mask = index.size() - 1;
    // Linear probing from the hash's low bits, matching where findPropertyData starts from the
    // stored 32-bit hash.
    size_t i = hash & mask;
    while (index[i].position != 0)
        i = (i + 1) & mask;
    index[i] = IndexSlot{static_cast<uint32_t>(hash), position};
}

int FbxObject::GetDstObjectCount(const FbxCriteria& c) const {
    int n = 0;
    // There is one link per connection, so an object connected to two properties of one owner
    // counts that owner twice.
    for (const auto& l : mDst)
        n += c.Match(l.object) ? 1 : 0;
    return n;
}

FbxObject* FbxObject::GetDstObject(const FbxCriteria& c, int i) const {
    for (const auto& l : mDst)
        if (c.Match(l.object) && i-- == 0)
            return l.object;
    return nullptr;
}

// ------------------------------------------------------------------ manager

FbxManager* FbxManager::Create() {
    return new FbxManager();
}

void FbxManager::Destroy() {
    delete this;
}

FbxManager::~FbxManager() {
    // Objects are deleted directly without severing links. The flag turns any destroyObject
    // reached meanwhile into a no-op, so mObjects is not edited while it is being walked.
    mDestroying = true;
    for (FbxObject* obj : mObjects)
        delete obj;
}

const char* FbxManager::GetVersion(bool full) {
    return full ? "Brightloom FBX 2026.1 (binary and ASCII FBX 6.x and 7.x reader, binary FBX 7.4 writer)" : "2026.1";
}

// Any folder is accepted and nothing is loaded.
bool FbxManager::LoadPluginsDirectory(const char*, const char*) {
    return true;
}

size_t FbxManager::textSlot(std::string_view text, size_t hash) const {
    // The index size is a power of two, starting at 256, and at most half full, so probing ends at
    // the text or at an empty slot.
    const size_t mask = mTextIndex.size() - 1;
    size_t i = hash & mask;
    while (!mTextIndex[i].empty() && std::string_view(mTextIndex[i]) != text)
        i = (i + 1) & mask;
    return i;
}

FbxText FbxManager::keepText(std::string_view text, size_t hash) {
    // An empty text is never stored; it is returned as the default FbxText.
    if (text.empty())
        return FbxText();
    if (2 * (mTextCount + 1) > mTextIndex.size()) {
        std::vector<FbxText> old(std::max<size_t>(256, 2 * mTextIndex.size()));
        old.swap(mTextIndex);
        for (const FbxText& t : old)
            if (!t.empty())
                mTextIndex[textSlot(t, FbxPropertyNameHash(t))] = t;
    }
    FbxText& slot = mTextIndex[textSlot(text, hash)];
    if (!slot.empty())
        return slot;
    if (mTextFree < text.size() + 1) {
        // When the current block is exhausted a new one is started, and its leftover bytes are
        // abandoned. Blocks never move, so earlier FbxText pointers stay valid. Each text gets a
        // trailing NUL, so c_str works.
        mTextFree = std::max<size_t>(16384, text.size() + 1);
        mTextBlocks.emplace_back(new char[mTextFree]);
        mTextNext = mTextBlocks.back().get();
    }
    std::memcpy(mTextNext, text.data(), text.size());
    mTextNext[text.size()] = '\0';
    slot = FbxText(mTextNext, text.size());
    mTextNext += text.size() + 1;
    mTextFree -= text.size() + 1;
    ++mTextCount;
    return slot;
}

void FbxManager::adopt(FbxObject* obj, FbxObject* container) {
    // The slot recorded here lets destroyObject remove the object in constant time.
    obj->mManagerSlot = mObjects.size();
    mObjects.push_back(obj);
    if (container)
        container->ConnectSrcObject(obj);
}

void FbxManager::destroyObject(FbxObject* obj) {
    if (mDestroying)
        return;
    // Sever every connection in both directions.
    std::vector<FbxObject::DstLink> dst = obj->mDst;
    for (auto& l : dst)
        FbxProperty(l.property).DisconnectSrcObject(obj);
    auto detachSources = [](FbxPropertyData* p) {
        std::vector<FbxObject*> src = p->src;
        for (FbxObject* s : src)
            FbxProperty(p).DisconnectSrcObject(s);
    };
    detachSources(&obj->mRoot);
    for (FbxPropertyData* p : obj->mProperties)
        detachSources(p);
    // Swap-with-last removal: with [A, B, C], destroying A leaves [C, B] and gives C slot 0.
    // Sources are detached but not destroyed.
    FbxObject* last = mObjects.back();
    mObjects[obj->mManagerSlot] = last;
    last->mManagerSlot = obj->mManagerSlot;
    mObjects.pop_back();
    delete obj;
}

// ------------------------------------------------------------------ plug-in registry

namespace {
constexpr const char* kBinaryDescription = "FBX binary (*.fbx)";
constexpr const char* kAsciiDescription = "FBX ascii (*.fbx)";
} // namespace

bool FbxIOPluginRegistry::DetectReaderFileFormat(const char* fileName, int& readerId) const {
    std::vector<char> head;
    kit::fs::ReadFailure failure;
    // At most 1024 bytes are read. readerId is written only on success.
    if (!kit::fs::readRegularFile(fileName ? fileName : "", head, failure, 1024))
        return false;
    const size_t n = head.size();
    if (n >= 18 && std::memcmp(head.data(), "Kaydara FBX Binary", 18) == 0) {
        readerId = 0;
        return true;
    }
    std::string text(head.data(), n);
    // ASCII needs no NUL byte in the head, plus either a leading "; FBX" or the header section
    // name within the first 1024 bytes.
    if (text.find('\0') == std::string::npos &&
        (text.rfind("; FBX", 0) == 0 || text.find("FBXHeaderExtension") != std::string::npos)) {
        readerId = 1;
        return true;
    }
    return false;
}

int FbxIOPluginRegistry::FindReaderIDByDescription(const char* d) const {
    // A null description gives -1.
    if (d && std::strcmp(d, kBinaryDescription) == 0)
        return 0;
    if (d && std::strcmp(d, kAsciiDescription) == 0)
        return 1;
    return -1;
}

int FbxIOPluginRegistry::FindWriterIDByDescription(const char* d) const {
    return d && std::strcmp(d, kBinaryDescription) == 0 ? 0 : -1;
}

const char* FbxIOPluginRegistry::GetReaderFormatDescription(int id) const {
    return id == 0 ? kBinaryDescription : id == 1 ? kAsciiDescription : "";
}

FbxString FbxGetApplicationDirectory() {
    char buf[4096];
    // readlink does not NUL-terminate, so n bounds the path. Failure gives "./".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return FbxString("./");
    std::string path(buf, static_cast<size_t>(n));
    // With no '/', npos + 1 wraps to 0 and the result is empty.
    return FbxString(path.substr(0, path.find_last_of('/') + 1));
}

} // namespace fbx
