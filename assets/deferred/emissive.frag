// Emissive stage: the albedo times the material's emitted colour, added into the bloom target.

#ifndef NUM_MATERIALS
#define NUM_MATERIALS 1
#endif

struct Material {
    vec4 ambient;
    vec4 diffuse;
    vec4 emissive;
    vec4 specular;
    float shininess;
    uint pad0;
    uint pad1;
    uint pad2;
};

layout(std140) uniform Materials {
    Material uMaterials[NUM_MATERIALS];
};

uniform sampler2D uSamplerAlbedo;
uniform isampler2D uSamplerMaterial;
uniform vec2 uOffset;
uniform vec2 uWindowSize;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

vec2 calcTexCoordFromUv(vec2 uv) {
    return uv * (1.0 - 2.0 * uOffset / uWindowSize) + uOffset / uWindowSize;
}

// A material id outside the block (a pixel no geometry wrote) reads the last material instead of
// memory past the array.
int materialIndex(int id) {
    return clamp(id, 0, NUM_MATERIALS - 1);
}

void main() {
    vec2 uv = calcTexCoordFromUv(vertex.uv);
    int id = materialIndex(texture(uSamplerMaterial, uv).r);
    oColor = texture(uSamplerAlbedo, uv);
    oColor.a = 0.5;
    oColor *= uMaterials[id].emissive;
}
