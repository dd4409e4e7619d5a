// Light-volume fragment stage: one light's contribution at one G-buffer pixel, added into the
// accumulation target by the pass's additive blending.

#ifndef NUM_LIGHTS
#define NUM_LIGHTS 1
#endif
#ifndef NUM_MATERIALS
#define NUM_MATERIALS 1
#endif

struct Light {
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
    vec3 position;
    float intensity;
    float radius;
    float volume;
    uint mode;
    uint pad1;
};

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

layout(std140) uniform Lights {
    Light uLights[NUM_LIGHTS];
};

layout(std140) uniform Materials {
    Material uMaterials[NUM_MATERIALS];
};

uniform vec2 uProjectionParams;
uniform mat4 uProjMatrixInverse;
uniform mat4 uViewMatrix;
uniform sampler2D uSamplerDepth;
uniform sampler2D uSamplerAlbedo;
uniform sampler2D uSamplerNormal;
uniform isampler2D uSamplerMaterial;
uniform vec2 uOffset;
uniform vec2 uWindowSize;
uniform vec3 iResolution;

flat in int vInstanceId;

out vec4 oColor;

const float kScatter = 0.07;

vec2 calcTexCoordFromFrag(vec2 fragCoord) {
    return (fragCoord + uOffset) / uWindowSize;
}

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

void main() {
    vec2 uv = calcTexCoordFromFrag(gl_FragCoord.xy);
    Light light = uLights[vInstanceId];

    vec3 P = unpackPosition(uv).xyz;

    vec3 L = (uViewMatrix * vec4(light.position, 1.0)).xyz - P;
    float d = length(L);
    if (d > light.volume) {
        discard;
    }
    L /= d;

    vec4 albedo = texture(uSamplerAlbedo, uv);
    Material material = uMaterials[materialIndex(texture(uSamplerMaterial, uv).r)];
    vec3 N = unpackNormal(texture(uSamplerNormal, uv).rg);

    vec3 V = normalize(-P);
    vec3 H = normalize(L + V);
    float NdotL = max(0.0, dot(N, L));
    float HdotN = max(0.0, dot(H, N));
    float Ks = pow(HdotN, material.shininess);

    vec4 Ia = light.ambient * material.ambient;
    vec4 Id = NdotL * albedo * light.diffuse;
    vec4 Ie = material.emissive;
    vec4 Is = Ks * light.specular * material.specular;

    // 1 at the light, 0 at the edge of its reach.
    float falloff = 1.0 - (d / light.volume) * (d / light.volume);
    float att = 0.0;
    if (falloff > 0.0) {
        float x = (d / falloff) / light.volume + 1.0;
        att = 1.0 / (x * x);
    }

    // In-scattering of the light along the view ray.
    vec3 dir = P / length(P);
    vec3 q = -L;
    float b = dot(dir, q);
    float c = dot(q, q);
    float s = 1.0 / sqrt(c - b * b);
    s = smoothstep(0.005, 1.0, s * (atan((s + b) * s) - atan(b * s)));

    oColor = (Ia + att * (Id + Is) + Ie) * light.intensity;
    oColor.rgb *= (1.0 - kScatter) + 2.5 * light.diffuse.rgb * s * kScatter;
    oColor.a = 1.0;
}
