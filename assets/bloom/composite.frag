// Bloom composite: the blurred bloom (a 2 x 2 box at half-pixel offsets) mixed into the image.

uniform float kAttenuation;
uniform vec2 uPixel;
uniform sampler2D uSamplerBloom;
uniform sampler2D uSamplerColor;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kExposure = 1.7;
const float kGamma = 1.0;
const float kTheta = 0.45;

void main() {
    vec2 uv = vertex.uv;
    vec2 o = uPixel * 0.5;
    vec4 bloom = (texture(uSamplerBloom, uv + vec2(-o.x, o.y)) + texture(uSamplerBloom, uv + vec2(-o.x, -o.y)) +
                  texture(uSamplerBloom, uv + vec2(o.x, o.y)) + texture(uSamplerBloom, uv + vec2(o.x, -o.y))) *
                 0.25 * kAttenuation;
    vec4 color = texture(uSamplerColor, uv);
    vec4 result = color + kTheta * (bloom - color);
    result *= kExposure;
    oColor = pow(result, vec4(kGamma));
}
