// Ambient-occlusion composite: the lit image darkened by (1 - visibility), the same amount taken
// from each channel.

uniform sampler2D uSampler;
uniform sampler2D uSamplerAo;
uniform vec2 uOffset;
uniform vec2 uWindowSize;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

vec2 calcTexCoordFromUv(vec2 uv) {
    return uv * (1.0 - 2.0 * uOffset / uWindowSize) + uOffset / uWindowSize;
}

void main() {
    vec3 color = texture(uSampler, vertex.uv).rgb;
    color -= 1.0 - texture(uSamplerAo, calcTexCoordFromUv(vertex.uv)).r;
    oColor = vec4(color, 1.0);
}
