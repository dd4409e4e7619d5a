// Light-shaft occlusion: opaque black where scene geometry lies in front of the light sphere;
// elsewhere the light image already in the target stays.

uniform sampler2D uSamplerDepth;
uniform sampler2D uSamplerLightDepth;
uniform vec3 iResolution;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kBias = 0.0001;

void main() {
    float d = texture(uSamplerDepth, vertex.uv).r;
    float l = texture(uSamplerLightDepth, vertex.uv).r;
    if (d > l - kBias) {
        discard;
    }
    oColor = vec4(0.0, 0.0, 0.0, 1.0);
}
