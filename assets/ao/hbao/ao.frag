// Horizon-based ambient occlusion: 8 directions of 4 steps each around the pixel, the horizon
// angle against the tangent plane giving the visibility. Red: visibility; green: the pixel's
// window depth, the key the blur compares.

uniform vec2 uProjectionParams;
uniform mat4 uProjMatrixInverse;
uniform sampler2D uSamplerDepth;
uniform sampler2D uSamplerNormal;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kPi = 3.14159265358979;
const int kNumSampleDirections = 8;
const int kNumSampleSteps = 4;
const float kSampleRadius = 0.5;
const float kSampleStep = 0.005;
const float kStepAngle = 2.0 * kPi / float(kNumSampleDirections);
const float kStrength = 1.0;
const float kTangentBias = 0.3;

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

void main() {
    vec2 uv = vertex.uv;
    float depth = texture(uSamplerDepth, uv).r;
    vec3 P = unpackPosition(uv).xyz;
    vec3 N = unpackNormal(texture(uSamplerNormal, uv).rg);

    float sum = 0.0;
    for (int i = 0; i < kNumSampleDirections; ++i) {
        float t = float(i) * kStepAngle;
        vec2 a = vec2(cos(t), sin(t));
        float tangent = acos(dot(vec3(a, 0.0), N)) - 0.5 * kPi + kTangentBias;
        float h = tangent;
        vec3 d1 = vec3(0.0);
        for (int j = 0; j < kNumSampleSteps; ++j) {
            vec3 d0 = unpackPosition(uv + float(j + 1) * kSampleStep * a).xyz - P;
            if (length(d0) < kSampleRadius) {
                h = max(h, atan(d0.z / length(d0.xy)));
                d1 = d0;
            }
        }
        sum += 1.0 - clamp((1.0 / (1.0 + length(d1))) * (sin(h) - sin(tangent)), 0.0, 1.0) * kStrength;
    }
    oColor = vec4(sum / float(kNumSampleDirections), depth, 0.0, 1.0);
}
