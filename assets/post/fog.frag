// Fog: a colour from near to far by window depth, rising steeply towards the far plane, added
// where the scene has geometry.

uniform sampler2D uSamplerDepth;
uniform sampler2D uSamplerColor;
uniform vec2 uOffset;
uniform vec2 uWindowSize;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const vec3 kColorNear = vec3(1.0, 0.95, 1.0);
const vec3 kColorFar = vec3(0.0, 0.8, 0.95);
const float kDensity = 0.033;
const float kFalloff = 200.0;

vec2 calcTexCoordFromUv(vec2 uv) {
    return uv * (1.0 - 2.0 * uOffset / uWindowSize) + uOffset / uWindowSize;
}

void main() {
    float d = texture(uSamplerDepth, calcTexCoordFromUv(vertex.uv)).r;
    vec3 fog = mix(kColorNear, kColorFar, d) * clamp(pow(d, kFalloff) * kDensity, 0.0, 1.0);
    vec4 color = texture(uSamplerColor, vertex.uv);
    // The fog touches colour only; alpha passes through unchanged.
    oColor = vec4(color.rgb + (d < 1.0 ? fog : vec3(0.0)), color.a);
}
