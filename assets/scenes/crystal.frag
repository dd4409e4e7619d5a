#version 330

// A faceted gem rendered from the crystal buffer (channel 5: normal and march distance):
// reflections of the buffer picture, refraction into the stone and a glowing inner deposit.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel1; // deposit texture
uniform sampler2D iChannel5; // the gem buffer
uniform vec3 posCamera;
uniform vec3 targetCamera;
uniform float iAmp;

const float kIor = 0.5757575;

vec3 hash33(vec3 p) {
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 19.19);
    return fract((p.xxy + p.yxx) * p.zyx);
}

float hash13(vec3 p) {
    p = fract(p * 0.1031);
    p += dot(p, p.yzx + 19.19);
    return fract((p.x + p.y) * p.z);
}

float worley(vec3 p) {
    vec3 c = floor(p);
    float d = 1e9;
    for (int i = -1; i <= 1; i++)
        for (int j = -1; j <= 1; j++)
            for (int k = -1; k <= 1; k++) {
                vec3 cell = c + vec3(float(i), float(j), float(k));
                vec3 r = cell + hash33(cell) - p;
                d = min(d, dot(r, r) + 0.7);
            }
    return d;
}

// The warp shared by the density and the deposit; `wobble` adds the deposit's moving ripple.
vec3 warp(vec3 p, float wobble, out float d) {
    p.xz -= 0.2 * worley(2.342 * p);
    p.y += 0.45;
    p *= 0.15;
    p.xz *= 0.75;
    d = 1.5 * p.y;
    p.y += 0.05 * sin(12.0 * p.x) - 0.05 + wobble * sin(12.0 * p.x * iGlobalTime);
    p.xz += 0.01 * sin(12.0 * p.y) + 0.01;
    p.y *= 0.35;
    return p;
}

float density(vec3 p) {
    float d;
    p = warp(p, 0.0, d);
    float edge = 8.0 * p.y + 0.3 * (0.5 * sin(p.y) + 0.5);
    float k = 1.25 * smoothstep(edge + 0.2, edge, texture(iChannel1, 2.0 * p.xz).r);
    d += k + 1.5 * sin(3.14 * k - 0.5) + p.y + 0.4 - smoothstep(0.1, -0.05, p.y - 0.005 * d);
    return d;
}

float deposit(vec3 p) {
    float d;
    p = warp(p, 0.05, d);
    return 1.5 * smoothstep(0.3, 0.0, 0.2 * texture(iChannel1, p.xz + 0.05).r + 0.5 * texture(iChannel1, 2.0 * p.xz).r);
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    vec2 uv = (2.0 * gl_FragCoord.xy - iResolution.xy) / iResolution.y;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    if (abs(uv.y) > 0.75) {
        oColor = vec4(1.0);
        return;
    }
    vec4 b = texture(iChannel5, q);

    float T = iGlobalTime;
    const float zoom = 2.0;
    float a = 2.9 + 0.2 * T;
    vec3 eye = posCamera + vec3(0.0, 3.5, 0.0) + 4.0 / zoom * vec3(cos(a), 0.0, sin(a));
    vec3 target = targetCamera + vec3(0.0, 1.0, 0.0);
    vec3 forward = normalize(target - eye);
    vec3 left = normalize(cross(forward, vec3(0.0, 1.0, 0.0)));
    vec3 up = normalize(cross(forward, left));
    vec3 rd = normalize(forward - zoom * uv.x * left - zoom * uv.y * up);

    vec3 n = b.xyz;
    vec3 h = eye + rd * (b.w + 0.025);
    vec3 p = h;
    float t = 0.0, total = 0.0; // stay at the entry point when the march does not run
    if (b.w < 50.0) {
        vec3 r = refract(rd, n, kIor + 0.02 * hash13(44.0 * h));
        t = 0.0175;
        for (int i = 0; i < 100; i++) {
            p = h + r * t;
            if (length(p) > length(h)) break;
            float dd = density(p);
            total += dd;
            t += 0.0175 * dd * (0.9 + 0.3 * hash13(22.2 * p));
            if (dd < 0.75 || t > 4.5) break;
        }
    }
    vec3 col;
    if (b.w < 50.0 + iAmp) {
        vec3 e = texture(iChannel5, reflect(rd, n).xz).rgb;
        float f = smoothstep(0.65, 0.2, -dot(n, rd));
        float dep = deposit(p + refract(rd, n, kIor) * t);
        vec3 glow = vec3(1.25, 0.75, 0.5) * (max(0.0001, total) * 0.0075 + 0.375 * dep) + 0.2 * dep;
        glow = glow * glow * smoothstep(0.0, 0.65, t);
        col = 0.75 * e * f * smoothstep(-0.05, 0.2, n.y) + glow;
    } else {
        float v = 1.0 - pow(length(uv) / 2.0, 2.0);
        col = vec3(0.15, 0.175, 0.25) * 0.5 * v * v;
    }
    oColor = vec4(col, 1.0);
}
