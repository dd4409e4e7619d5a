// Magma: a glowing sea of molten rock rolling against a textured shore. Rays that meet the sea
// are refracted into it to find the ground below; foam gathers near the shore; the deferred
// scene is added on top.
#version 330

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel0; // deferred scene colour
uniform sampler2D iChannel1; // surface detail
uniform sampler2D iChannel4; // shore height and sun rays
uniform vec3 posLight;       // light direction
uniform vec3 colora;         // ground colour
uniform vec3 colorb;         // light colour
uniform vec3 colorc;
uniform vec3 offset; // wave size, height and speed, in hundredths
uniform vec3 scale;  // texture offsets

const float kEps = 0.05;
const float kFar = 80.0;
const float kDepthLimit = 10.0;
const float kDrift = 0.0015;
const vec3 kHot = vec3(0.91, 0.55, 0.35);
const vec3 kWarm = vec3(0.65, 0.3, 0.25);
const vec3 kCrust = vec3(0.17, 0.04, 0.04);

float T;
float waveSize, waveHeight, waveSpeed;
vec3 lightDir;

mat2 rot(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

vec2 sinNoise(vec2 p, vec4 s) {
    vec4 q = p.xyxy + s * T;
    return (sin(q.xy) + sin(0.4 * (q.xy * rot(0.7))) + sin(0.7 * (q.zw * rot(0.6))) + sin(1.5 * (q.zw * rot(1.0)))) / 4.0;
}

vec4 waves(vec3 p, float speed) {
    p *= waveSize;
    vec4 s;
    s.xy = sinNoise(p.xz * vec2(0.5, 1.0), vec4(0.2, 0.4, -0.1, 0.1) * speed);
    s.zw = sinNoise(p.xz * vec2(0.3, 0.6) + 5.0 * s.yx, vec4(-0.2, 0.6, 0.1, 0.3) * speed);
    return abs(s);
}

float sea(vec3 p) {
    vec4 s = waves(p, waveSpeed) + 0.3 * waves(1.5 * p, 1.3 * waveSpeed);
    return p.y + (s.z + s.w) * waveHeight;
}

float ground(vec3 p) {
    vec2 n = sinNoise(0.2 * p.xz, vec4(0.0));
    return 2.0 * dot(sin(0.0183 * p), cos(20.0 + 0.0191 * p.yxz)) + 8.0 * (n.x + n.y) + 1.2 * p.y +
           textureLod(iChannel4, 0.05 * p.xz + scale.y, 0.0).r;
}

float map(vec3 p) { return min(sea(p), ground(p)); }

vec3 tetraNormal(vec3 p, bool isSea) {
    const vec2 e = vec2(kEps, -kEps);
    if (isSea)
        return normalize(e.xyy * sea(p + e.xyy) + e.yyx * sea(p + e.yyx) + e.yxy * sea(p + e.yxy) + e.xxx * sea(p + e.xxx));
    return normalize(e.xyy * ground(p + e.xyy) + e.yyx * ground(p + e.yyx) + e.yxy * ground(p + e.yxy) +
                     e.xxx * ground(p + e.xxx));
}

float grey(vec2 uv) { return dot(texture(iChannel1, uv).rgb, vec3(0.299, 0.587, 0.114)); }

// Bends the normal by the gradient of a texture lookup in the xz plane.
vec3 bumpXZ(vec3 n, vec2 uv, float step, float strength) {
    float c = grey(uv);
    vec2 g = vec2(grey(uv + vec2(step, 0.0)) - c, grey(uv + vec2(0.0, step)) - c) / step;
    return normalize(n - vec3(g.x, 0.0, g.y) * strength);
}

vec4 skyAndGlow(vec3 r) {
    vec3 d = r - lightDir;
    float s = clamp(length(d), 0.0, 1.0);
    vec4 rays = texture(iChannel4, vec2(0.02 * T, atan(d.y, d.x))) * (1.0 - s) * vec4(0.0, 0.05, 0.1, 0.0);
    vec4 sun = smoothstep(vec4(0.7, 0.3, 1.25, 0.5), vec4(0.0), vec4(s)) * vec4(1.0, 0.2, 0.8, 1.0) + rays;
    vec3 grad = mix(vec3(1.2, 0.85, 0.7), vec3(0.55, 0.6, 0.7), smoothstep(0.0, 1.0, 1.5 * r.y + 0.4));
    return vec4(grad + (sun.x + sun.y) * colorb, 1.3 * sun.z);
}

vec3 groundColor(vec3 p, vec3 rd, vec3 n) {
    vec3 albedo = colora * texture(iChannel1, 0.2 * p.xz + scale.x).rgb;
    vec3 amb = skyAndGlow(n).rgb * 0.75;
    float dif = max(dot(n, lightDir), 0.0);
    float fre = pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
    float spe = smoothstep(0.5, 1.0, dot(reflect(rd, n), lightDir)) * (0.04 + 0.96 * fre);
    return albedo * (amb + dif * colorb) + spe * colorb * 0.5;
}

// Distance along the ray to the sea or the shore, or -1 when neither is met.
float castRay(vec3 ro, vec3 rd) {
    float t = 0.0;
    for (int i = 0; i < 128; i++) {
        float d = map(ro + rd * t);
        if (d < kEps) return t;
        t += d;
        if (t > kFar) break;
    }
    return -1.0;
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    T = iGlobalTime;
    waveSize = offset.x / 100.0;
    waveHeight = offset.y / 100.0;
    waveSpeed = offset.z / 100.0;
    lightDir = normalize(posLight);

    vec2 s0 = sinNoise(vec2(0.0), vec4(0.0, 0.1, 0.0, 0.2));
    vec3 ro = vec3(0.0, 7.0 - 2.0 * waveHeight * (s0.x + s0.y), T / 2.0);
    vec3 ta = vec3(8.0 * sin(0.025 * T), 0.0, ro.z + 10.0);
    float roll = 0.1 * sin(0.3 * T);
    vec3 cw = normalize(ta - ro);
    vec3 cu = normalize(cross(cw, vec3(sin(roll), cos(roll), 0.0)));
    vec3 cv = cross(cu, cw);
    vec3 rd = mat3(cu, cv, cw) * normalize(vec3(2.0 * q - 1.0, 0.65));

    float t = castRay(ro, rd);
    bool hit = t >= 0.0;

    vec4 sg = skyAndGlow(rd);
    vec3 col = sg.rgb;
    if (hit) {
        vec3 p = ro + rd * t;
        if (sea(p) < ground(p)) {
            vec3 n = tetraNormal(p, true);
            vec2 drift = vec2(kDrift * T);
            n = bumpXZ(n, scale.z + p.xz * 0.08 + drift, 0.1, 30.0);
            n = bumpXZ(n, scale.z + p.xz * 0.06 - drift, 0.1, 30.0);
            n = bumpXZ(n, scale.z + p.xz * 0.1 + drift.yx, 0.1, 30.0);
            float bumpH = grey(scale.z + p.xz * 0.08 + drift);

            // Below the surface: the refracted ray finds the shore under the molten rock.
            vec3 rr = refract(rd, n, 1.0 / 1.333);
            float tg = 0.0;
            bool below = false;
            for (int i = 0; i < 26; i++) {
                float d = ground(p + rr * tg);
                if (d < kEps) {
                    below = true;
                    break;
                }
                tg += max(d, kEps);
                if (tg > kDepthLimit) break;
            }
            vec3 under = vec3(0.0);
            if (below) {
                vec3 gp = p + rr * tg;
                vec3 gn = bumpXZ(tetraNormal(gp, false), 0.15 * gp.xz, 0.05, 0.1);
                under = groundColor(gp, rr, gn) * (1.0 - smoothstep(0.0, kDepthLimit, tg));
            }
            float shore = below ? 1.0 - smoothstep(0.0, 2.0, tg) : 0.0;
            float foam = shore * smoothstep(0.4, 0.8, grey(p.xz * 0.3 + drift) * grey(p.xz * 0.17 - drift * 2.0) * 2.0);

            vec3 seaCol = mix(kCrust, kWarm, smoothstep(0.2, 0.6, bumpH));
            seaCol = mix(seaCol, kHot, smoothstep(0.55, 0.9, bumpH) * (1.0 - smoothstep(10.0, 50.0, t)));
            seaCol += foam * kHot;
            float dif = max(dot(n, lightDir), 0.0);
            float fre = pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
            float spe = smoothstep(0.5, 1.0, dot(reflect(rd, n), lightDir)) * (0.04 + 0.96 * fre);
            vec3 refl = skyAndGlow(reflect(rd, n)).rgb;
            col = 0.1 * refl + under + seaCol * (0.6 + 0.4 * dif * colorb) + spe * colorb;
            col *= vec3(1.8, 1.2, 0.5);
        } else {
            vec3 n = bumpXZ(tetraNormal(p, false), 0.15 * p.xz, 0.05, 0.1);
            col = groundColor(p, rd, n);
        }
        col = mix(col, sg.rgb * vec3(0.01, 0.04, 0.05), smoothstep(30.0, kFar, t));
    }
    col += sg.a * colorb;

    vec4 c0 = texture(iChannel0, vertex.uv);
    if (any(greaterThan(c0.rgb, vec3(0.01)))) col += c0.rgb;
    oColor = vec4(col, 1.0);
}
