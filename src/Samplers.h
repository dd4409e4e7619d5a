#pragma once
// The texture units of the renderer's programs: one table per program, from sampler name to unit.
// setUniforms sets each program's samplers from its `table`; a pass binds a texture to a sampler
// with SamplerBind. A unit is written here and nowhere else; so are the uniform-block bindings.
#include <array>
#include <optional>

#include "kit/gl/GlslProg.h"
#include "kit/gl/Scoped.h"
#include "kit/gl/Texture.h"

namespace bl {

struct Sampler {
    const char* name;
    GLuint unit;
};

// A program's sampler table, whatever its length.
struct SamplerTable {
    template <size_t N>
    constexpr SamplerTable(const std::array<Sampler, N>& table)
        : begin(table.data()), end(table.data() + N) {}
    const Sampler* begin;
    const Sampler* end;
};

// Sets the program's sampler uniforms to their units, in the table's order.
inline void setSamplerUnits(const kit::gl::GlslProg& program, SamplerTable table) {
    for (const Sampler* sampler = table.begin; sampler != table.end; ++sampler)
        program.uniform(sampler->name, int(sampler->unit));
}

inline void setSamplerUnit(const kit::gl::GlslProg& program, const Sampler& sampler) {
    program.uniform(sampler.name, int(sampler.unit));
}

// Binds a texture to a sampler's unit for the life of the scope.
class SamplerBind {
  public:
    SamplerBind(const Sampler& sampler, const kit::gl::TextureBaseRef& texture)
        : mBind(texture, sampler.unit) {}

  private:
    kit::gl::ScopedTextureBind mBind;
};

// Binds one of a list of textures to a sampler's unit for the life of the scope; an index that
// names no loaded texture binds nothing.
class OptionalSamplerBind {
  public:
    template <size_t N>
    OptionalSamplerBind(const Sampler& sampler, const std::array<kit::gl::Texture2dRef, N>& textures,
                        int index) {
        if (index >= 0 && index < int(N) && textures[size_t(index)])
            mBind.emplace(textures[size_t(index)], sampler.unit);
    }

  private:
    std::optional<kit::gl::ScopedTextureBind> mBind;
};

// The uniform blocks the light and material records are bound to.
struct UniformBlock {
    const char* name;
    GLuint binding;
};
struct UniformBlocks {
    static constexpr UniformBlock lights{"Lights", 0}, materials{"Materials", 1};
};

// The G-buffer programs (room, models, cube field, characters): the object's texture.
struct GBufferSamplers {
    static constexpr Sampler texture{"iChannel0", 0};
};

// The kit's stock texture program, whose unit the kit sets when it builds the program.
struct StockTextureSamplers {
    static constexpr Sampler image{"uTex0", 0};
};

struct LightVolumeSamplers {
    static constexpr Sampler albedo{"uSamplerAlbedo", 0}, material{"uSamplerMaterial", 1},
        normal{"uSamplerNormal", 2}, depth{"uSamplerDepth", 4}, objectTexture{"iChannel5", 5},
        channel6{"iChannel6", 6}, channel7{"iChannel7", 7}, channel8{"iChannel8", 8},
        channel9{"iChannel9", 9};
    static constexpr std::array table{albedo,   material, normal,   depth,   objectTexture,
                                      channel6, channel7, channel8, channel9};
    // The G-buffer's texture coordinates are bound beside the others; the light program declares
    // no sampler for them, so setUniforms leaves this one out.
    static constexpr Sampler texCoord{"uSamplerTexCoord", 3};
};

struct LightShadowSamplers {
    static constexpr Sampler shadowMap{"uSampler", 0}, depth{"uSamplerDepth", 1};
    static constexpr std::array table{shadowMap, depth};
};

struct EmissiveSamplers {
    static constexpr Sampler albedo{"uSamplerAlbedo", 0}, material{"uSamplerMaterial", 1};
    static constexpr std::array table{albedo, material};
};

struct DebugSamplers {
    static constexpr Sampler albedo{"uSamplerAlbedo", 0}, material{"uSamplerMaterial", 1},
        normal{"uSamplerNormal", 2}, depth{"uSamplerDepth", 3}, ao{"uSamplerAo", 4},
        accum{"uSamplerAccum", 5}, ray{"uSamplerRay", 6};
    static constexpr std::array table{albedo, material, normal, depth, ao, accum, ray};
};

// The one-input passes: blurs, the bloom high-pass, light-shaft scattering, FXAA.
struct SourceSamplers {
    static constexpr Sampler source{"uSampler", 0};
    static constexpr std::array table{source};
};

struct AoCompositeSamplers {
    static constexpr Sampler image{"uSampler", 0}, ao{"uSamplerAo", 1};
    static constexpr std::array table{image, ao};
};

struct HbaoSamplers {
    static constexpr Sampler depth{"uSamplerDepth", 0}, normal{"uSamplerNormal", 1};
    static constexpr std::array table{depth, normal};
};

struct SaoSamplers {
    static constexpr Sampler cameraSpaceZ{"uSampler", 0};
    static constexpr std::array table{cameraSpaceZ};
};

struct SaoCszSamplers {
    static constexpr Sampler depth{"uSamplerDepth", 0};
    static constexpr std::array table{depth};
};

struct BloomCompositeSamplers {
    static constexpr Sampler colour{"uSamplerColor", 0}, bloom{"uSamplerBloom", 1};
    static constexpr std::array table{colour, bloom};
};

struct DofSamplers {
    static constexpr Sampler depth{"uSamplerDepth", 0}, colour{"uSamplerColor", 1};
    static constexpr std::array table{depth, colour};
};

struct FogSamplers {
    static constexpr Sampler depth{"uSamplerDepth", 0}, colour{"uSamplerColor", 1},
        colour2{"uSamplerColor2", 2};
    static constexpr std::array table{depth, colour, colour2};
};

struct RayCompositeSamplers {
    static constexpr Sampler colour{"uSamplerColor", 0}, ray{"uSamplerRay", 1};
    static constexpr std::array table{colour, ray};
};

struct RayOccludeSamplers {
    static constexpr Sampler depth{"uSamplerDepth", 0}, lightDepth{"uSamplerLightDepth", 1};
    static constexpr std::array table{depth, lightDepth};
};

// The scene shaders read channels 0 to 7; what each channel holds is the pass's choice.
struct SceneSamplers {
    static constexpr Sampler image{"iChannel0", 0}, texture{"iChannel1", 1}, depth{"iChannel2", 2},
        channel3{"iChannel3", 3}, bump{"iChannel4", 4}, secondary{"iChannel5", 5}, cloud{"iChannel6", 6},
        channel7{"iChannel7", 7};
    static constexpr std::array table{image, texture, depth, channel3, bump, secondary, cloud, channel7};
};

} // namespace bl
