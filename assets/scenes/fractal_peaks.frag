#version 330

// Folded-fractal mountains capped with snow, flown through on a scripted path under a star
// field, with two wipe-in overlays.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel0; // deferred scene colour
uniform sampler2D iChannel2; // wipe picture 1
uniform sampler2D iChannel3; // wipe picture 2

const vec3 kLightColor = vec3(1.0, 0.97, 0.93);

float GT;
float det = 0.0;

mat2 rot(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

// The upper bound falls below the lower one late in the show; the lower bound wins then.
float clampScale(float x, float lo, float hi) { return max(min(x, hi), lo); }

vec4 fold(vec4 p) {
    if (GT > 100.0) {
        float s = sin(0.005 * GT * p.x + 0.01 * p.y), c = cos(0.005 * GT * p.x);
        p.xz = abs(p.xz + 1.0 + 0.02 * s) - abs(p.xz - 1.0 + 0.02 * c) - p.xz;
        p = p * 2.0 / clampScale(dot(p.xz, p.xz), 0.015, 2.0 * sin(GT / 100.0)) - vec4(1.5, 0.5, 0.8, 0.0);
        p.xy *= rot(0.1 + GT / 5000.0);
    } else {
        p.xz = abs(p.xz + 1.0 + 0.02 * sin(0.1 * GT * p.z)) - abs(p.xz - 1.5 + 0.1 * cos(0.01 * GT * p.z)) - p.xz;
        p = p * 2.0 / clampScale(dot(p.xz, p.xz), 0.015, 2.0 * sin(GT / 100.0)) - vec4(1.5, 0.5, 0.8, 0.0);
        p.xy *= rot(0.1 + GT / 5000.0);
    }
    return p;
}

vec4 snowFold(vec4 p) {
    p.xz = abs(p.xz + 1.5 + 0.2 * sin(0.0001 * GT * p.z)) - abs(p.xz - 1.5 + 0.1 * cos(0.01 * GT * p.z)) - p.xz;
    p = p * 2.0 / clamp(dot(p.xy, p.xy), 0.5, 1.0) - vec4(1.5, 0.5, 0.8, 0.0);
    p.xy *= rot(0.5);
    return p;
}

// Distance and snow flag.
vec2 de(vec3 pos) {
    vec3 t = vec3(pos.xy, abs(4.0 - mod(pos.z, 8.0)));
    vec4 q = vec4(t, 1.5);
    for (int i = 0; i < 8; i++) q = fold(q);
    float m = max(-t.x - 4.0, length(max(vec2(0.0), q.yz - 4.0)) / q.w);
    float s = 1e10;
    if (GT > 65.0) {
        q = vec4(t, 1.5);
        for (int i = 0; i < 8; i++) q = snowFold(q);
        s = max(-t.x - 4.0, length(max(vec2(0.0), q.yz - 3.0)) / q.w);
    }
    float d = min(m, s);
    return vec2(d, abs(d - s) < 0.001 ? 1.0 : 0.0);
}

// Orbit colouring: (es, ot).
vec2 orbit(vec3 pos) {
    pos.z = abs(2.0 - mod(pos.z, 4.0));
    vec4 p = vec4(pos, 0.0);
    float es = 0.0, ot = 1000.0, l = 0.0;
    for (int i = 0; i < 15; i++) {
        p = fold(p);
        float pl = l;
        l = length(p.xyz);
        es += exp(-10.0 / abs(l - pl));
        ot = min(ot, abs(l - 7.0));
    }
    return vec2(es, ot);
}

vec3 normalAt(vec3 p) {
    vec3 e = vec3(0.0, det, 0.0);
    return normalize(vec3(de(p + e.yxx).x - de(p - e.yxx).x, de(p + e.xyx).x - de(p - e.xyx).x,
                          de(p + e.xxy).x - de(p - e.xxy).x));
}

float shadow(vec3 pos, vec3 light) {
    float sh = 1.0, dist = 2.0 * det, d = 1.0;
    for (int i = 0; i < 50; i++) {
        if (dist >= 1.0 || d <= 0.0001) break;
        d = de(pos - dist * light).x;
        sh = min(sh, max(50.0 * d / dist, 0.0));
        dist += max(0.01, d);
    }
    return clamp(sh, 0.1, 1.0);
}

float occlusion(vec3 pos, vec3 n) {
    float total = 0.0, weight = 13.0;
    for (int i = 0; i < 5; i++) {
        float hr = 0.001 * float(i * i);
        total += (hr - de(pos + n * hr).x) * weight;
        weight /= 10.0;
    }
    return clamp(1.0 - 5.0 * total, 0.0, 1.0);
}

vec3 shade(vec3 p, vec3 dir, vec3 n, vec3 light, vec3 ambColor, float snow) {
    float sh = shadow(p, light);
    float ao = occlusion(p, n);
    float diff = max(0.0, dot(light, -n)) * sh * 2.0;
    vec3 amb = vec3(max(0.5, dot(dir, -n)) * 0.45) * ambColor;
    float spec = pow(max(0.0, dot(dir, -reflect(light, n))) * sh, 15.0) * 0.65;
    vec2 o = orbit(p);
    float c = 0.3 * pow(max(0.0, 1.0 - o.y), 5.0);
    vec3 col;
    if (snow > 0.5) {
        col = vec3(0.25, 0.2, 0.2);
        spec *= spec;
    } else if (GT > 120.0) {
        spec *= 0.1;
        amb *= vec3(0.2, 0.1, 0.1);
        float k = pow(0.12 * o.x, 1.5);
        col = mix(vec3(k * k / 2.0, k, k * k / 2.0), vec3(k / 2.0, k, k / 4.0), 0.5) + 0.1 + c;
    } else {
        spec = 0.0;
        amb *= vec3(1.0, 0.3, 0.1);
        float k = pow(0.09 * o.x, 5.5);
        col = mix(vec3(k * k, 0.2 * k, 0.0), vec3(k, k / 3.8, k / 6.0), 0.0001 * o.x) + 0.1 + c;
    }
    return col * ao * (amb + diff * kLightColor) + spec * kLightColor;
}

// The flight script: light direction, origin and the path point of parameter s.
vec3 pathPoint(float s) {
    if (GT > 130.0) return vec3(abs(0.1 * sin(0.02 * s)), 0.5 * abs(1.0 - sin(0.006 * s)), 0.2 * abs(20.0 * cos(0.025 * s)));
    if (GT > 120.0) return vec3(0.5, 0.5 * abs(1.0 - sin(0.006 * s)), 0.2 * abs(25.0 * cos(0.025 * s)));
    if (GT > 100.0) return vec3(0.5, 0.5 * abs(1.0 - sin(0.006 * s)), 0.2 * abs(20.0 * cos(0.025 * s)));
    return vec3(abs(0.1 * sin(0.02 * s)), 0.5 * abs(1.0 - sin(0.006 * s)), 0.2 * abs(20.0 * cos(0.025 * s)));
}

void script(out vec3 light, out vec3 origin) {
    if (GT > 130.0) {
        light = vec3(1.1, -0.55, -0.5 + GT / 30.0);
        origin = vec3(-0.6, 0.8 + sin(GT / 10.0), 0.4 + GT / 10.0);
    } else if (GT > 120.0) {
        light = vec3(0.5, -0.45, 0.2);
        origin = vec3(-1.1, 0.3, 0.4 + GT / 2.0);
    } else if (GT > 100.0) {
        light = vec3(-0.2, -0.45, -1.2);
        origin = vec3(-1.1, 0.3, 0.4 + GT / 100.0);
    } else {
        light = vec3(-0.2, -0.45, -1.2 + GT / 40.0);
        origin = vec3(-1.1, 0.3, 0.4);
    }
    light = normalize(light);
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    GT = iGlobalTime + 100.0;
    float tau = 2.0 + 0.2 * GT;
    vec3 ambColor = iGlobalTime > 100.0 ? vec3(0.4, 0.8, 1.0) : vec3(1.0, 0.5, 0.2);

    vec2 uv = 2.0 * q - 1.0;
    uv.y *= iResolution.y / iResolution.x;
    vec3 light, origin;
    script(light, origin);
    vec3 A = pathPoint(tau), B = pathPoint(tau + 0.7);
    vec3 v = normalize(B - A);
    vec3 dir = normalize(vec3(0.8 * uv, 1.0));
    dir.xy *= rot((B.x - A.x) * min(1.0, abs(B.z - A.z)) * sign(B.z - A.z) * 0.7);
    dir.yz *= rot(1.7 * v.y);
    dir.xz *= rot(atan(v.x, v.z));
    vec3 from = origin + A;

    float totdist = 0.0, d = 1000.0, glow = 0.0;
    vec2 hit = vec2(0.0);
    vec3 p = from;
    for (int i = 0; i < 100; i++) {
        if (d <= det || totdist >= 30.0) break;
        p = from + totdist * dir;
        hit = de(p);
        d = hit.x;
        det = 0.0001 * (1.0 + 5.0 * totdist);
        totdist += d;
        if (d < 0.015) glow += max(0.0, 0.015 - d) * exp(-totdist);
    }
    float l = max(0.0, dot(normalize(-dir), light));
    vec3 background = ambColor * 0.5 * max(0.4, l);
    vec3 col;
    if (d < det || totdist < 3.0) {
        p -= abs(d - det) * dir;
        vec3 n = normalAt(p);
        col = shade(p, dir, n, light, ambColor, hit.y);
        col = mix(col, background, 1.0 - exp(-0.15 * pow(totdist, 1.5)));
    } else {
        vec3 s = (3.0 * dir + vec3(1.3, 2.5, 1.25)) * 1.3;
        for (int i = 0; i < 7; i++) s = abs(s) / dot(s, s) - 0.9;
        col = background + vec3(min(1.0, pow(min(5.0, length(s)), 3.0) * 0.0025));
    }
    col += glow * (0.5 + 0.5 * l) * kLightColor * 0.7;
    col += kLightColor * 0.5 * pow(l, 25.0) * exp(0.02 * min(30.0, totdist));

    col = clamp(col, 0.0, 1.0);
    col = pow(col, vec3(0.95)) * 0.9;
    col = mix(vec3(length(col)), col, 0.81);
    vec4 c0 = texture(iChannel0, vertex.uv);
    if (any(greaterThan(c0.rgb, vec3(0.1)))) col = c0.rgb;

    vec2 w = 2.0 * vertex.uv - 1.0;
    w.y *= 720.0 / 1280.0;
    w.x += 1.0;
    float T = iGlobalTime;
    float R = T > 40.0 ? clamp((42.0 - T) / 2.0, 0.0, 4.0) : clamp((T - 30.0) / 5.0, 0.0, 4.0);
    float mask1 = abs(w.x + w.y) <= R ? 1.0 : 0.0;
    float mask2 = abs(w.x) <= 1.4 * R ? 1.0 : 0.0;
    oColor = vec4(col, 1.0) + texture(iChannel2, vertex.uv) * mask1 + texture(iChannel3, vertex.uv) * mask2;
}
