// G-buffer inspection, switched by uMode. The frame uses only MODE_AO (the AO view); the other
// modes show one G-buffer, material or target value each.

#ifndef NUM_MATERIALS
#define NUM_MATERIALS 1
#endif

#define MODE_ALBEDO 0
#define MODE_NORMAL 1
#define MODE_POSITION 2
#define MODE_DEPTH 3
#define MODE_AMBIENT 4
#define MODE_DIFFUSE 5
#define MODE_EMISSIVE 6
#define MODE_SPECULAR 7
#define MODE_SHININESS 8
#define MODE_MATERIAL_ID 9
#define MODE_ACCUM 10
#define MODE_AO 11
#define MODE_RAY 12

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

uniform int uMode;
uniform sampler2D uSamplerAlbedo;
uniform isampler2D uSamplerMaterial;
uniform sampler2D uSamplerNormal;
uniform sampler2D uSamplerDepth;
uniform sampler2D uSamplerAo;
uniform sampler2D uSamplerAccum;
uniform sampler2D uSamplerRay;
uniform vec2 uProjectionParams;
uniform mat4 uProjMatrixInverse;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

vec4 unpackPosition(vec2 uv) {
    float depth = texture(uSamplerDepth, uv).r;
    float linearDepth = uProjectionParams.y / (depth - uProjectionParams.x);
    vec4 ray = uProjMatrixInverse * vec4(2.0 * uv.x - 1.0, 2.0 * uv.y - 1.0, 0.0, 1.0);
    return vec4(ray.xyz * linearDepth, 1.0);
}

vec3 unpackNormal(vec2 e) {
    vec4 n = vec4(2.0 * e.x - 1.0, 2.0 * e.y - 1.0, 1.0, -1.0);
    float l = dot(n.xyz, -n.xyw);
    n.z = l;
    n.xy *= sqrt(l);
    return 2.0 * n.xyz + vec3(0.0, 0.0, -1.0);
}

// A material id outside the block (a pixel no geometry wrote) reads the last material instead of
// memory past the array.
int materialIndex(int id) {
    return clamp(id, 0, NUM_MATERIALS - 1);
}

Material materialAt(vec2 uv) {
    return uMaterials[materialIndex(texture(uSamplerMaterial, uv).r)];
}

void main() {
    vec2 uv = vertex.uv;
    oColor = vec4(0.0, 0.0, 0.0, 1.0);
    if (uMode == MODE_ALBEDO) {
        oColor = texture(uSamplerAlbedo, uv);
    } else if (uMode == MODE_NORMAL) {
        oColor.rgb = unpackNormal(texture(uSamplerNormal, uv).rg);
    } else if (uMode == MODE_POSITION) {
        oColor.rgb = unpackPosition(uv).xyz;
    } else if (uMode == MODE_DEPTH) {
        oColor.rgb = vec3(texture(uSamplerDepth, uv).r);
    } else if (uMode == MODE_AMBIENT) {
        oColor = materialAt(uv).ambient;
    } else if (uMode == MODE_DIFFUSE) {
        oColor = materialAt(uv).diffuse;
    } else if (uMode == MODE_EMISSIVE) {
        oColor = materialAt(uv).emissive;
    } else if (uMode == MODE_SPECULAR) {
        oColor = materialAt(uv).specular;
    } else if (uMode == MODE_SHININESS) {
        oColor.rgb = vec3(materialAt(uv).shininess);
    } else if (uMode == MODE_MATERIAL_ID) {
        oColor.rgb = vec3(float(texture(uSamplerMaterial, uv).r));
    } else if (uMode == MODE_ACCUM) {
        oColor = texture(uSamplerAccum, uv);
    } else if (uMode == MODE_AO) {
        float a = texture(uSamplerAo, uv).r;
        oColor = vec4(a, a, a, 1.0);
    } else if (uMode == MODE_RAY) {
        oColor = texture(uSamplerRay, uv);
    }
}
