#pragma once
// The full-screen post programs: one row each, with its fragment text, its sampler table and its
// batch slot. Batches.cpp builds them in the rows' order and Uniforms.cpp sets their samplers from
// the rows, so a new effect is its text, its line in shaders.rc, a slot and a row here, and its step.
#include <array>
#include <cstddef>

#include "resources/ResourceIds.h"
#include "src/Samplers.h"

namespace bl {

namespace post {
// The batch slots, in the order of the rows below.
enum Program : size_t {
    AoComposite,
    Hbao,
    HbaoBlur,
    Sao,
    SaoBlur,
    SaoCsz,
    BloomBlur,
    BloomComposite,
    BloomHighpass,
    Dof,
    Fog,
    Fxaa,
    RayComposite,
    RayOcclude,
    RayScatter,
    Count
};
// The rows from this one on are built after the deferred and scene programs.
constexpr Program kFirstBuiltAfterDeferred = Dof;
} // namespace post

struct PostProgram {
    post::Program slot;
    int fragment;
    SamplerTable samplers;
    // The pass-through vertex text then hands the texture coordinates on.
    bool texCoord = true;
};

inline constexpr std::array<PostProgram, post::Count> kPostPrograms{{
    {post::AoComposite, res::kAoComposite, AoCompositeSamplers::table},
    {post::Hbao, res::kHbao, HbaoSamplers::table},
    {post::HbaoBlur, res::kHbaoBlur, SourceSamplers::table},
    {post::Sao, res::kSao, SaoSamplers::table, false},
    {post::SaoBlur, res::kSaoBlur, SourceSamplers::table},
    {post::SaoCsz, res::kSaoCsz, SaoCszSamplers::table},
    {post::BloomBlur, res::kBloomBlur, SourceSamplers::table},
    {post::BloomComposite, res::kBloomComposite, BloomCompositeSamplers::table},
    {post::BloomHighpass, res::kBloomHighpass, SourceSamplers::table},
    {post::Dof, res::kDof, DofSamplers::table},
    {post::Fog, res::kFog, FogSamplers::table},
    {post::Fxaa, res::kFxaa, SourceSamplers::table},
    {post::RayComposite, res::kRayComposite, RayCompositeSamplers::table},
    {post::RayOcclude, res::kRayOcclude, RayOccludeSamplers::table},
    {post::RayScatter, res::kRayScatter, SourceSamplers::table},
}};

constexpr bool rowsFollowSlots() {
    for (size_t i = 0; i < kPostPrograms.size(); ++i)
        if (kPostPrograms[i].slot != i)
            return false;
    return true;
}
static_assert(rowsFollowSlots(), "each post row sits at its slot");

} // namespace bl
