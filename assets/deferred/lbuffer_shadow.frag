// Screen-space shadow stage, one full-screen rectangle after the light volumes: its alpha darkens
// the accumulation target through alpha blending, 0.5 where no tap of the shadow map is lit and 0
// where all sixteen are.

uniform vec2 uProjectionParams;
uniform mat4 uProjMatrixInverse;
uniform sampler2D uSamplerDepth;
uniform sampler2DShadow uSampler;
uniform mat4 uProjView;
uniform mat4 uViewMatrixInverse;
uniform vec2 uOffset;
uniform vec2 uWindowSize;

out vec4 oColor;

const float kBias = 0.99914;
const float kInfluence = 0.0625;
const float kBlurSize = 0.004;
const float kOpacity = 0.5;

const vec2 kTaps[16] = vec2[16](
    vec2(-0.06095261, -0.1337204), vec2(0.4983526, 0.233555), vec2(-0.2842098, -0.5506849),
    vec2(0.05801121, 0.6332615), vec2(-0.5088959, -0.003537838), vec2(0.4832182, -0.2853011),
    vec2(-0.8192781, -0.2787592), vec2(0.1339615, -0.6042675), vec2(0.5493031, -0.8009133),
    vec2(0.9285686, 0.146349), vec2(-0.2837186, -0.9508537), vec2(0.5228189, 0.8005553),
    vec2(-0.4011278, 0.5258422), vec2(-0.2490727, 0.9233519), vec2(-0.8024328, 0.3718062),
    vec2(-0.6656654, -0.7041242));

vec2 calcTexCoordFromFrag(vec2 fragCoord) {
    return (fragCoord + uOffset) / uWindowSize;
}

vec4 unpackPosition(vec2 uv) {
    float depth = texture(uSamplerDepth, uv).r;
    float linearDepth = uProjectionParams.y / (depth - uProjectionParams.x);
    vec4 ray = uProjMatrixInverse * vec4(2.0 * uv.x - 1.0, 2.0 * uv.y - 1.0, 0.0, 1.0);
    return vec4(ray.xyz * linearDepth, 1.0);
}

void main() {
    vec2 uv = calcTexCoordFromFrag(gl_FragCoord.xy);
    vec4 P = unpackPosition(uv);

    // The pixel in the shadow camera's clip space.
    vec4 S = uProjView * uViewMatrixInverse * P;
    if (S.w <= 1.0) {
        oColor = vec4(0.0);
        return;
    }
    vec3 c = S.xyz / S.w * 0.5 + 0.5;

    float d = c.z - kBias;
    float v = 1.0;
    for (int i = 0; i < 16; ++i) {
        float lit = texture(uSampler, vec3(c.xy + kTaps[i] * kBlurSize, c.z));
        v -= kInfluence * float(lit > d);
    }
    oColor = vec4(0.0, 0.0, 0.0, v * kOpacity);
}
