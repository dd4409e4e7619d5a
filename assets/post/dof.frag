// Depth of field: a gather over 30 fixed taps spread in proportion to the distance from the focal
// plane; taps nearer than the pixel weigh by their own blur.

uniform float uAspect;
uniform float uFocalDepth;
uniform float uNear;
uniform sampler2D uSamplerColor;
uniform sampler2D uSamplerDepth;
uniform vec2 uOffset;
uniform vec2 uWindowSize;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kBias = 2.0;

const vec2 kTaps[30] = vec2[30](
    vec2(0.158509, -0.884836), vec2(0.475528, -0.654508), vec2(0.792547, -0.424181), vec2(0.890511, -0.122678),
    vec2(0.769421, 0.250000), vec2(0.648330, 0.622678), vec2(0.391857, 0.809017), vec2(-0.000000, 0.809017),
    vec2(-0.391857, 0.809017), vec2(-0.648331, 0.622678), vec2(-0.769421, 0.250000), vec2(-0.890511, -0.122678),
    vec2(-0.158509, -0.884836), vec2(-0.475528, -0.654509), vec2(-0.792547, -0.424181), vec2(0.000000, -1.000000),
    vec2(0.951056, -0.309017), vec2(0.587785, 0.809017), vec2(-0.587785, 0.809017), vec2(-0.951057, -0.309017),
    vec2(0.317019, -0.769672), vec2(0.634038, -0.539345), vec2(0.829966, 0.063661), vec2(0.708876, 0.436339),
    vec2(0.195928, 0.809017), vec2(-0.195929, 0.809017), vec2(-0.708876, 0.436339), vec2(-0.829966, 0.063661),
    vec2(-0.317019, -0.769672), vec2(-0.634038, -0.539345));

vec2 calcTexCoordFromUv(vec2 uv) {
    return uv * (1.0 - 2.0 * uOffset / uWindowSize) + uOffset / uWindowSize;
}

void main() {
    vec2 uv = vertex.uv;
    // Window depth of the focal plane for a far plane at infinity.
    float plane = 1.0 - uNear / uFocalDepth;

    vec2 dUv = calcTexCoordFromUv(uv);
    float d = texture(uSamplerDepth, dUv).r;
    vec2 size = (kBias * abs(d - plane) / plane) * vec2(1.0, uAspect);

    float influence = 0.000001;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 30; ++i) {
        vec2 t = kTaps[i] * size;
        vec3 c = texture(uSamplerColor, uv + t).rgb;
        float contribution = 1.0;
        if (c != vec3(0.0)) {
            float e = texture(uSamplerDepth, dUv + t * (uv / dUv)).r;
            if (e < d) {
                contribution = abs(e - plane) / plane;
            }
        }
        sum += c * contribution;
        influence += contribution;
    }
    oColor = vec4(sum / influence, 1.0);
}
