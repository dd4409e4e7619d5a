// Scalable ambient obscurance at half resolution: 31 taps on a spiral disc around the pixel, each
// read from the camera-space depth chain at a mip level that grows with its distance. Red:
// visibility; green: the pixel's camera-space depth, the key the blur compares.

uniform vec4 uProj;
uniform float uProjScale;
uniform sampler2D uSampler;

out vec4 oColor;

const float kPi = 3.14159265358979;
const float kRadius = 1.75;
const float kBias = 0.2;
const float kEpsilon = 0.01;
const int kNumSamples = 31;
const float kNumSpiralTurns = 5.0;
const float kStrength = 1.25;
const int kMaxMipLevel = 5;
const int kLogMaxOffset = 3;

vec3 reconstruct(vec2 pixel, float z) {
    return vec3((pixel * uProj.xy + uProj.zw) * z, z);
}

void main() {
    ivec2 ss = ivec2(gl_FragCoord.xy) * 2;
    float a = float(((3 * ss.x) ^ (ss.y + ss.x * ss.y)) * 10);

    vec3 P = reconstruct(vec2(ss) + 0.5, texelFetch(uSampler, ss, 0).r);
    vec3 N = normalize(cross(dFdy(P), dFdx(P)));

    // The depth chain holds positive distances, so the radius comes out negative; the mip level
    // is taken from the tap's distance in pixels whatever its sign.
    float radius = -uProjScale * kRadius / P.z;

    float sum = 0.0;
    for (int i = 0; i < kNumSamples; ++i) {
        float r = (float(i) + 0.5) / float(kNumSamples);
        float angle = r * (kNumSpiralTurns * 2.0 * kPi) + a;
        vec2 direction = vec2(cos(angle), sin(angle));
        r *= radius;
        int level = clamp(int(floor(log2(abs(r)))) - kLogMaxOffset, 0, kMaxMipLevel);
        ivec2 q = ivec2(r * direction) + ss;
        ivec2 texel = clamp(q >> level, ivec2(0), textureSize(uSampler, level) - 1);
        vec3 Q = reconstruct(vec2(q) + 0.5, texelFetch(uSampler, texel, level).r);
        vec3 v = Q - P;
        float vv = dot(v, v);
        float vn = dot(v, N);
        float f = max(kRadius * kRadius - vv, 0.0);
        sum += f * f * f * max((vn - kBias) / (kEpsilon + vv), 0.0);
    }
    float A = max(0.0, 1.0 - sum * (kRadius / pow(kRadius, 6.0)) * (kRadius / float(kNumSamples)));

    // Smooth across the 2 x 2 quad where the surface is flat enough.
    float dzdx = dFdx(P.z);
    float dzdy = dFdy(P.z);
    float dAdx = dFdx(A);
    float dAdy = dFdy(A);
    if (abs(dzdx) < 0.02) {
        A -= dAdx * (float(ss.x & 1) - 0.5);
    }
    if (abs(dzdy) < 0.02) {
        A -= dAdy * (float(ss.y & 1) - 0.5);
    }

    oColor = vec4(A * kStrength + 1.0 - kStrength, P.z, 0.0, 1.0);
}
