/*
 * Defines the deformer classes: a skin gathers clusters, a cluster links one node and optionally
 * an associate model, a blend shape gathers channels, a channel gathers target shapes with their
 * full weights, and a vertex cache deformer links one cache. Membership lists are kept by the
 * OnSrcConnected and OnSrcDisconnected callbacks, so connecting a source object is what adds it
 * and disconnecting is what removes it.
 */
#include "fbx/FbxScene.h"

namespace fbx {

FBX_CLASS_IMPL(FbxDeformer, FbxObject)
FBX_CLASS_IMPL(FbxSkin, FbxDeformer)
FBX_CLASS_IMPL(FbxCluster, FbxDeformer)
FBX_CLASS_IMPL(FbxBlendShape, FbxDeformer)
FBX_CLASS_IMPL(FbxBlendShapeChannel, FbxDeformer)
FBX_CLASS_IMPL(FbxVertexCacheDeformer, FbxDeformer)
FBX_CLASS_IMPL(FbxCache, FbxObject)

FbxDeformer::FbxDeformer(FbxManager* m, const char* n) : FbxObject(m, n) {}

FbxSkin::FbxSkin(FbxManager* m, const char* n) : FbxDeformer(m, n) {}
bool FbxSkin::AddCluster(FbxCluster* c) {
    return ConnectSrcObject(c);
}
void FbxSkin::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxCluster>())
        mClusters.push_back(static_cast<FbxCluster*>(o));
}
void FbxSkin::OnSrcDisconnected(FbxObject* o) {
    eraseFrom(mClusters, o);
}
// Index and weight are appended together, so mIndices and mBlendWeights always have the same
// length; duplicate indices are not merged.
void FbxSkin::AddControlPointIndex(int index, double w) {
    mIndices.push_back(index);
    mBlendWeights.push_back(w);
}

FbxCluster::FbxCluster(FbxManager* m, const char* n) : FbxDeformer(m, n) {}
// Disconnects every source node before connecting n, so at most one link remains; a null n only
// clears the link.
void FbxCluster::SetLink(FbxNode* n) {
    while (FbxNode* old = GetSrcObject<FbxNode>(0))
        DisconnectSrcObject(old);
    if (n)
        ConnectSrcObject(n);
}
FbxNode* FbxCluster::GetLink() const {
    return GetSrcObject<FbxNode>(0);
}
void FbxCluster::SetAssociateModel(FbxNode* n) {
    // The associate model is stored as the source of an object property; every earlier source is
    // dropped first.
    FbxProperty p = CreateProperty("AssociateModel", "object");
    while (FbxObject* old = p.GetSrcObject())
        p.DisconnectSrcObject(old);
    if (n)
        p.ConnectSrcObject(n);
}
// Returns nullptr when the property was never created.
FbxNode* FbxCluster::GetAssociateModel() const {
    FbxProperty p = FindProperty("AssociateModel");
    return p.IsValid() ? p.GetSrcObject<FbxNode>(0) : nullptr;
}
// Index and weight are appended together, so mIndices and mWeights always have the same length.
void FbxCluster::AddControlPointIndex(int index, double w) {
    mIndices.push_back(index);
    mWeights.push_back(w);
}

FbxBlendShape::FbxBlendShape(FbxManager* m, const char* n) : FbxDeformer(m, n) {}
bool FbxBlendShape::AddBlendShapeChannel(FbxBlendShapeChannel* c) {
    return ConnectSrcObject(c);
}
void FbxBlendShape::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxBlendShapeChannel>())
        mChannels.push_back(static_cast<FbxBlendShapeChannel*>(o));
}
void FbxBlendShape::OnSrcDisconnected(FbxObject* o) {
    eraseFrom(mChannels, o);
}

FbxBlendShapeChannel::FbxBlendShapeChannel(FbxManager* m, const char* n) : FbxDeformer(m, n) {
    static const FbxClassProperties<FbxBlendShapeChannel> properties = {
        FbxClassPropertyOf<&FbxBlendShapeChannel::DeformPercent>("DeformPercent", "Number", 0.0, "", "A"),
    };
    addClassProperties(*this, properties);
}
bool FbxBlendShapeChannel::AddTargetShape(FbxShape* s, double fullWeight) {
    if (!ConnectSrcObject(s))
        return false;
    // back() is the entry that OnSrcConnected pushed during the connect call just made, so this
    // overwrites the default weight of the shape just added.
    mFullWeights.back() = fullWeight;
    return true;
}
void FbxBlendShapeChannel::OnSrcConnected(FbxObject* o) {
    if (o->Is<FbxShape>()) {
        mShapes.push_back(static_cast<FbxShape*>(o));
        // The default full weight is 100 times the shape's position: 100 for the first shape, 200
        // for the second.
        mFullWeights.push_back(100.0 * static_cast<double>(mShapes.size()));
    }
}
void FbxBlendShapeChannel::OnSrcDisconnected(FbxObject* o) {
    // The weight at the same position is erased, keeping mShapes and mFullWeights parallel.
    auto it = std::find(mShapes.begin(), mShapes.end(), o);
    if (it != mShapes.end()) {
        mFullWeights.erase(mFullWeights.begin() + (it - mShapes.begin()));
        mShapes.erase(it);
    }
}

FbxVertexCacheDeformer::FbxVertexCacheDeformer(FbxManager* m, const char* n) : FbxDeformer(m, n) {
    static const FbxClassProperties<FbxVertexCacheDeformer> properties = {
        FbxClassPropertyOf<&FbxVertexCacheDeformer::Active>("Active", "bool", true),
        FbxClassPropertyOf<&FbxVertexCacheDeformer::Channel>("ChannelName", "KString", FbxString()),
        FbxClassPropertyOf<&FbxVertexCacheDeformer::CacheSet>("CacheSet", "KString",
                                                              FbxString("FbxCacheExport")),
        FbxClassPropertyOf<&FbxVertexCacheDeformer::Type>("ChannelType", "enum", 0),
    };
    addClassProperties(*this, properties);
}
void FbxVertexCacheDeformer::SetCache(FbxCache* c) {
    // Drops every connected cache before linking c, so at most one cache remains.
    while (FbxCache* old = GetCache())
        DisconnectSrcObject(old);
    if (c)
        ConnectSrcObject(c);
}
FbxCache* FbxVertexCacheDeformer::GetCache() const {
    return GetSrcObject<FbxCache>(0);
}

} // namespace fbx
