// Final pass into the window: FXAA edge filter, then the letterbox (black bands above and below),
// the colour grade and the global fade.

uniform vec2 uPixel;
uniform sampler2D uSampler;
uniform float Fade;
uniform vec3 iResolution;

in Vertex {
    vec2 uv;
} vertex;

out vec4 oColor;

const float kSpanMax = 8.0;
const float kReduceMul = 1.0 / 8.0;
const float kReduceMin = 1.0 / 128.0;
const vec3 kLuma = vec3(0.299, 0.587, 0.114);
const float kLetterboxBottom = 0.18;
const float kLetterboxTop = 0.80;

vec3 sampleAt(vec2 uv) {
    return texture(uSampler, uv).rgb;
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < kLetterboxBottom || q.y >= kLetterboxTop) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }

    vec2 uv = vertex.uv;
    float lumaUL = dot(sampleAt(uv + vec2(-1.0, -1.0) * uPixel), kLuma);
    float lumaUR = dot(sampleAt(uv + vec2(1.0, -1.0) * uPixel), kLuma);
    float lumaBL = dot(sampleAt(uv + vec2(-1.0, 1.0) * uPixel), kLuma);
    float lumaBR = dot(sampleAt(uv + vec2(1.0, 1.0) * uPixel), kLuma);
    float lumaM = dot(sampleAt(uv), kLuma);
    float lumaMin = min(lumaM, min(min(lumaUL, lumaUR), min(lumaBL, lumaBR)));
    float lumaMax = max(lumaM, max(max(lumaUL, lumaUR), max(lumaBL, lumaBR)));

    vec2 dir = vec2(-((lumaUL + lumaUR) - (lumaBL + lumaBR)), (lumaUL + lumaBL) - (lumaUR + lumaBR));
    float reduce = max((lumaUL + lumaUR + lumaBL + lumaBR) * 0.25 * kReduceMul, kReduceMin);
    float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcpDirMin, vec2(-kSpanMax), vec2(kSpanMax)) * uPixel;

    vec3 A = 0.5 * (sampleAt(uv + dir * (1.0 / 3.0 - 0.5)) + sampleAt(uv + dir * (2.0 / 3.0 - 0.5)));
    vec3 B = 0.5 * A + 0.25 * (sampleAt(uv - 0.5 * dir) + sampleAt(uv + 0.5 * dir));
    B.g *= 1.1;
    float lumaB = dot(B, kLuma);
    vec3 result = (lumaB < lumaMin || lumaB > lumaMax) ? A : B;

    result *= vec3(0.48, 0.7, 0.68);
    oColor = vec4(result, 1.0) * vec4(Fade, Fade, Fade, 1.0);
}
