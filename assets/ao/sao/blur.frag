// Edge-aware Gaussian blur of the SAO result along one axis (uAxis), 13 exact texels two apart;
// taps whose depth key differs from the centre's weigh less.

uniform ivec2 uAxis;
uniform sampler2D uSampler;

out vec4 oColor;

const float kBase = 0.01;
const float kEdgeSharpness = 1.5;
const float kEpsilon = 0.001;
const int kScale = 2;
const float kGaussian[7] = float[7](0.111220, 0.107798, 0.098151, 0.083953, 0.067458, 0.050920, 0.036108);

void main() {
    ivec2 s = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uSampler, 0) - 1;
    vec4 c = texelFetch(uSampler, s, 0);
    float k = c.g;
    oColor = vec4(0.0, k, 0.0, 1.0);
    if (k == 1.0) {
        oColor.r = c.r;
        return;
    }

    ivec2 step = uAxis * kScale;
    float total = kBase + kGaussian[0];
    float r = c.r * total;
    for (int t = -6; t <= 6; ++t) {
        if (t == 0) {
            continue;
        }
        // Taps past the border read the edge texel instead of an undefined one.
        vec4 u = texelFetch(uSampler, clamp(s + step * t, ivec2(0), last), 0);
        float w = (kBase + kGaussian[abs(t)]) * max(kEpsilon, 1.0 - kEdgeSharpness * abs(u.g - k));
        r += u.r * w;
        total += w;
    }
    oColor.r = r / total;
}
