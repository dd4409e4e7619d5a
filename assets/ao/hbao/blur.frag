// Edge-aware Gaussian blur of the HBAO result along one axis (uAxis), 7 filtered taps; taps whose
// linear depth differs from the centre's weigh less.

uniform vec2 uAxis;
uniform float uNear;
uniform sampler2D uSampler;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kEdgeSharpness = 2.0;
const float kScale = 0.002;
const float kOffsets[7] = float[7](-5.3896, -3.42905, -1.46943, 0.0, 1.46943, 3.42905, 5.3896);
const float kGaussian[7] = float[7](0.071788, 0.147465, 0.219963, 0.121569, 0.219963, 0.147465, 0.071788);

void main() {
    vec4 centre = texture(uSampler, vertex.uv);
    float c = uNear / (1.0 - centre.g);
    float total = 0.0;
    float r = 0.0;
    for (int i = 0; i < 7; ++i) {
        vec4 u = texture(uSampler, vertex.uv + uAxis * kScale * kOffsets[i]);
        float z = uNear / (1.0 - u.g);
        float w = kGaussian[i] * max(0.01, 1.0 - kEdgeSharpness * abs(z - c));
        r += u.r * w;
        total += w;
    }
    oColor = vec4(r / total, centre.g, 0.0, 1.0);
}
