// Bloom bright-pass: keeps the bright parts of the lit image, fading in above a threshold.

uniform sampler2D uSampler;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kExposure = 2.0;
const float kLuminosity = 0.733;
const float kThreshold = 0.05;
const float kEdge = 0.55;

void main() {
    vec4 c = texture(uSampler, vertex.uv);
    float bright = smoothstep(kThreshold, kThreshold + kEdge, kLuminosity * (c.r + c.g + c.b));
    c.rgb *= pow(bright, kExposure);
    oColor = c;
}
