// Skins, clusters and blend-shape channels.
#include "fbx/FbxSceneBuilder.h"

#include <cmath>
#include <string>
#include <vector>

namespace fbx::reader {

void SceneBuilder::readSkin(FbxSkin& skin, const FbxRecord& r) {
    // Any SkinningType text other than Rigid, DualQuaternion or Blend, including an absent record,
    // leaves the skin linear.
    std::string type = str(r.find("SkinningType"));
    skin.SetSkinningType(type == "Rigid"            ? FbxSkin::eRigid
                         : type == "DualQuaternion" ? FbxSkin::eDualQuaternion
                         : type == "Blend"          ? FbxSkin::eBlend
                                                    : FbxSkin::eLinear);
    if (const FbxRecord* a = r.find("Link_DeformAcuracy"))
        if (!a->values.empty())
            skin.SetDeformAccuracy(a->values[0].asDouble());
    array(r.find("Indexes"), skin.mIndices);
    array(r.find("BlendWeights"), skin.mBlendWeights);
    // Indexes and BlendWeights pair up entry by entry, so a length mismatch fails the whole read
    // rather than leaving weights unmatched.
    if (skin.mIndices.size() != skin.mBlendWeights.size())
        fail("skin '" + std::string(skin.GetName()) + "' has " + std::to_string(skin.mIndices.size()) +
             " indices but " + std::to_string(skin.mBlendWeights.size()) + " blend weights");
}

// Returns false and leaves m untouched when the record is absent; a present record must hold
// exactly 16 finite numbers or the read fails.
bool SceneBuilder::matrix(const FbxRecord* r, FbxAMatrix& m) {
    if (!r)
        return false;
    std::vector<double> v;
    array(r, v);
    if (v.size() != 16)
        fail("matrix '" + std::string(r->name) + "' holds " + std::to_string(v.size()) + " numbers, not 16");
    for (double x : v)
        if (!std::isfinite(x))
            fail("matrix '" + std::string(r->name) + "' holds a number that is not finite");
    // Entry c of m takes the c-th group of four numbers, so v[4] to v[7] fill m[1].
    for (int c = 0; c < 4; ++c)
        m[c] = FbxVector4(v[4 * c], v[4 * c + 1], v[4 * c + 2], v[4 * c + 3]);
    return true;
}

void SceneBuilder::readCluster(FbxCluster& cluster, const FbxRecord& r) {
    array(r.find("Indexes"), cluster.mIndices);
    array(r.find("Weights"), cluster.mWeights);
    if (cluster.mIndices.size() != cluster.mWeights.size())
        fail("cluster '" + std::string(cluster.GetName()) + "' has " +
             std::to_string(cluster.mIndices.size()) + " indices but " +
             std::to_string(cluster.mWeights.size()) + " weights");
    // The file stores Transform in the link's space; the cluster keeps the mesh's bind matrix.
    FbxAMatrix transform, link, associate;
    // TransformLink must be read before the product below; without it, link stays
    // default-constructed and the bind matrix is that default times Transform.
    bool hasTransform = matrix(r.find("Transform"), transform);
    if (matrix(r.find("TransformLink"), link))
        cluster.SetTransformLinkMatrix(link);
    // With no Transform record the mesh's bind matrix is the link matrix itself.
    cluster.SetTransformMatrix(hasTransform ? link * transform : link);
    if (matrix(r.find("TransformAssociateModel"), associate))
        cluster.SetTransformAssociateModelMatrix(associate);
    // Files rarely store the link mode; without it the cluster normalizes.
    if (const FbxRecord* mode = r.find("Mode")) {
        std::string m = str(mode);
        // Mode may be text or a number: Additive or 1 selects additive, Total1, TotalOne or 2
        // selects total-one, and anything else leaves the link mode as it was. value(0) is checked
        // before values[0] is read.
        if (m == "Additive" || (mode->value(0) && mode->values[0].isNumber() && mode->values[0].asInt() == 1))
            cluster.SetLinkMode(FbxCluster::eAdditive);
        else if (m == "Total1" || m == "TotalOne" ||
                 (mode->value(0) && mode->values[0].isNumber() && mode->values[0].asInt() == 2))
            cluster.SetLinkMode(FbxCluster::eTotalOne);
    }
}

void SceneBuilder::readChannel(FbxBlendShapeChannel& channel, const FbxRecord& r) {
    // The record's DeformPercent is taken only when the channel has no Properties70, so a value
    // set there is not overwritten.
    if (const FbxRecord* d = r.find("DeformPercent"))
        if (!d->values.empty() && !r.find("Properties70"))
            channel.DeformPercent.Set(d->values[0].asDouble());
    std::vector<double> fw;
    array(r.find("FullWeights"), fw);
    // Weights are kept with their channel even when empty, and are applied later by
    // resolveChannels or taken as per-index weights by shapeVertexWeights.
    mFullWeights.emplace_back(&channel, std::move(fw));
}

// A cluster weighs points of the mesh its skin deforms; one it does not have makes the file invalid.
void SceneBuilder::checkClusters() {
    for (FbxObject* o : mScene->objects()) {
        if (!o->Is<FbxSkin>())
            continue;
        auto* skin = static_cast<FbxSkin*>(o);
        FbxGeometry* geometry = skin->GetGeometry();
        if (!geometry)
            continue;
        const int V = geometry->GetControlPointsCount();
        // A skin whose geometry has no control points rejects every index; clusters the skin
        // returns as null are skipped.
        for (int c = 0; c < skin->GetClusterCount(); ++c)
            if (FbxCluster* cluster = skin->GetCluster(c))
                for (int k : cluster->mIndices)
                    if (k < 0 || k >= V)
                        fail("cluster '" + std::string(cluster->GetName()) + "' refers to control point " +
                             std::to_string(k) + " of " + std::to_string(V));
    }
}

// A channel of one target whose FullWeights hold more than one entry has no full weight per target:
// Blender writes there a weight (percent) for each index of the shape, by which its offsets count.
std::unordered_map<const FbxShape*, std::vector<double>*> SceneBuilder::shapeVertexWeights() {
    std::unordered_map<const FbxShape*, std::vector<double>*> out;
    // A later channel with the same target shape replaces an earlier one; the map points at the
    // vectors stored in mFullWeights, so those entries must stay in place while it is used.
    for (auto& [channel, fw] : mFullWeights)
        if (channel->GetTargetShapeCount() == 1 && fw.size() > 1)
            out[channel->GetTargetShape(0)] = &fw;
    return out;
}

void SceneBuilder::resolveChannels() {
    // Copies only as many weights as both sides hold: 3 read weights and 2 channel slots copy 2,
    // and extra slots keep their values.
    for (auto& [channel, fw] : mFullWeights)
        for (size_t i = 0; i < fw.size() && i < channel->mFullWeights.size(); ++i)
            channel->mFullWeights[i] = fw[i];
}

} // namespace fbx::reader
