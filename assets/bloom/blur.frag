// Bloom blur along one axis (uAxis): 11 taps spread over kScale texture units.

uniform vec2 uAxis;
uniform sampler2D uSampler;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kAttenuation = 1.7;
const float kScale = 0.012;
const float kOffsets[11] = float[11](-1.0, -0.8, -0.6, -0.4, -0.2, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0);
const float kWeights[11] = float[11](
    0.009167927656011385, 0.020595286319257878, 0.038650411513543079, 0.060594058578763078,
    0.079358891804948081, 0.086826196862124602, 0.079358891804948081, 0.060594058578763078,
    0.038650411513543079, 0.020595286319257878, 0.009167927656011385);

void main() {
    vec2 step = uAxis * kScale;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 11; ++i) {
        sum += texture(uSampler, vertex.uv + step * kOffsets[i]) * kWeights[i];
    }
    oColor = kAttenuation * sum;
}
