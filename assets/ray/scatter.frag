// Light-shaft scattering: volumetric light scattering as a post-process, a radial blur of the
// masked light image towards the light's position on the screen.

uniform vec2 uLightPosition;
uniform sampler2D uSampler;
uniform vec2 uOffset;
uniform vec2 uWindowSize;
uniform vec3 iResolution;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kDecay = 1.0;
const float kDensity = 1.0;
const float kExposure = 0.002;
const int kNumSamples = 100;
const float kWeight = 5.65;

vec2 calcTexCoordFromUv(vec2 uv) {
    return uv * (1.0 - 2.0 * uOffset / uWindowSize) + uOffset / uWindowSize;
}

void main() {
    vec2 p = calcTexCoordFromUv(vertex.uv);
    vec2 step = (p - uLightPosition) * (1.0 / float(kNumSamples)) * kDensity;
    float decay = 1.0;
    oColor = vec4(0.0);
    for (int i = 0; i < kNumSamples; ++i) {
        p -= step;
        oColor += texture(uSampler, p) * decay * kWeight;
        decay *= kDecay;
    }
    oColor *= kExposure;
}
