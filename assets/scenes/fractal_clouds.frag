#version 330

// The folded-fractal world on its own time script: canyons, cloud banks and snow, replaced by
// the deferred scene wherever the G-buffer holds depth.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel0; // deferred scene colour
uniform sampler2D iChannel2; // G-buffer depth

const vec3 kLightColor = vec3(0.9, 0.87, 0.83);

float GT;
float det = 0.0;

mat2 rot(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

// The upper bound falls below the lower one late in the show; the lower bound wins then.
float clampScale(float x, float lo, float hi) { return max(min(x, hi), lo); }

vec4 scaleFold(vec4 p, float hi, vec3 shift, float angle) {
    p = p * 2.0 / clampScale(dot(p.xz, p.xz), 0.015, hi) - vec4(shift, 0.0);
    p.xy *= rot(angle);
    return p;
}

vec4 fold(vec4 p) {
    if (GT > 120.0) {
        float s = sin(0.005 * GT * p.x + 0.01 * p.y), c = cos(0.005 * GT * p.x);
        p.xz = abs(p.xz + 1.0 + 0.02 * s) - abs(p.xz - 1.0 + 0.02 * c) - p.xz;
        return scaleFold(p, 2.0 * sin(GT / 100.0), vec3(1.5, 0.5, 0.8), 0.1 + GT / 5000.0);
    }
    if (GT > 100.0) {
        float s = sin(0.5 * GT + 0.5 * p.x + 0.5 * p.y), c = cos(0.5 * GT + 0.5 * p.x);
        p.xz = abs(p.xz + 1.0 + 0.04 * s) - abs(p.xz - 1.0 + 0.05 * c) - p.xz;
        p.y += 0.001 * cos(GT + p.x * p.y);
        return scaleFold(p, 2.0 * sin(GT / 100.0), vec3(1.5, 0.25 + 0.2 * sin(GT / 10.0 + p.x * p.y), 0.8),
                         0.1 + GT / 5000.0);
    }
    if (GT > 80.0) {
        p.xz = abs(p.xz + 1.0 + 0.02 * sin(0.1 * GT * p.z)) - abs(p.xz - 1.5 + 0.1 * cos(0.01 * GT * p.z)) - p.xz;
        return scaleFold(p, 2.0 * sin(GT / 100.0), vec3(1.5, 0.5, 0.8), 0.1 + GT / 5000.0);
    }
    vec2 a1, a2;
    if (GT > 60.0) {
        a1 = vec2(1.5 + 0.02 * sin(0.01 * GT * p.z));
        a2 = vec2(-1.5 + 0.1 * cos(0.01 * GT * p.z));
    } else if (GT > 50.0) {
        a1 = vec2(2.5 + 0.4 * sin(0.1 * GT * p.z));
        a2 = vec2(2.5 + 0.1 * sin(0.1 * GT * p.z));
    } else if (GT > 40.0) {
        a1 = vec2(2.5 + 0.4 * sin(0.1 * GT * p.x));
        a2 = vec2(2.5 + 0.1 * sin(0.1 * GT * p.x));
    } else {
        a1 = vec2(2.5);
        a2 = vec2(-4.5 + 0.1 * sin(0.1 * GT * p.x));
    }
    p.xz = abs(p.xz + a1) - abs(p.xz + a2) - p.xz;
    return scaleFold(p, 1.0, vec3(1.5, 0.5, 0.8), 0.1 + GT / 100.0);
}

vec4 snowScale(vec4 p) {
    p = p * 2.0 / clamp(dot(p.xy, p.xy), 0.5, 1.0) - vec4(1.5, 0.5, 0.8, 0.0);
    p.xy *= rot(0.5);
    return p;
}

// The snow fold, or the cloud fold between script times 50 and 60.
vec4 snowFold(vec4 p) {
    if (GT > 60.0) {
        p.xz = abs(p.xz + 1.5 + 0.2 * sin(0.01 * GT * p.z)) - abs(p.xz - 1.5 + 0.1 * cos(0.01 * GT * p.z)) - p.xz;
    } else {
        p.xz = abs(p.xz + 2.5 + 0.1 * sin(0.1 * GT + 0.4 * p.z + 0.1 * p.x)) -
               abs(p.xz - 2.5 + 0.1 * sin(0.11 * GT + 0.1 * p.z + 0.1 * p.x)) - p.xz;
        p.x += 0.8;
        p.y += 0.2 * cos((p.x - (GT - 50.0)) / 10.0);
        p.xz *= rot(0.2);
        p.z -= 4.0 - 0.8 * (GT - 50.0);
    }
    return snowScale(p);
}

// Distance and snow flag.
vec2 de(vec3 pos) {
    vec3 t = vec3(pos.xy, abs(4.0 - mod(pos.z, 8.0)));
    vec4 q = vec4(t, 1.5);
    for (int i = 0; i < 8; i++) q = fold(q);
    float m = max(-t.x - 4.0, length(max(vec2(0.0), q.yz - 4.0)) / q.w);
    float s = 1e10;
    if (GT > 50.0) {
        q = vec4(t, 1.5);
        for (int i = 0; i < 8; i++) q = snowFold(q);
        s = max(-t.x - 4.0, length(max(vec2(0.5), q.yz - 3.0)) / q.w);
    }
    float d = min(m, s);
    return vec2(d, abs(d - s) < 0.001 ? 1.0 : 0.0);
}

// Orbit colouring: (es, ot).
vec2 orbit(vec3 pos) {
    pos.z = abs(4.0 - mod(pos.z, 8.0));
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
        if (GT > 50.0 && GT <= 60.0) {
            col = vec3(10.4 * o.y, 10.0 * o.y, 1.9 * o.x);
            spec = 0.0;
            diff = 0.0;
            amb = vec3(0.006, 0.005, 0.009);
        } else {
            col = vec3(0.4, 0.8, 1.0);
            spec *= spec;
        }
    } else if (GT > 120.0) {
        spec *= 0.1;
        amb *= vec3(0.2, 0.1, 0.1);
        float k = pow(0.12 * o.x, 1.5);
        col = mix(vec3(k * k, k * k, k), vec3(k / 4.0, k / 2.0, k), 0.5) + 0.1 + c;
    } else if (GT > 80.0) {
        spec = 0.0;
        amb *= vec3(1.0, 0.3, 0.1);
        float k = pow(0.09 * o.x, 5.5);
        col = mix(vec3(k * k, 0.2 * k, 0.0), vec3(k, k / 3.8, k / 6.0), 0.501 * o.x) + 0.01 +
              mix(vec3(k * k, k * k, 0.0), vec3(k / 3.0, k / 3.8, k / 8.0), 0.01 * o.y) + 0.01 + c;
    } else {
        float k = pow(0.2 * o.x, 1.5);
        col = mix(vec3(k, k * k, k * k), vec3(k), 0.5) + 0.1 + c;
    }
    return col * ao * (amb + diff * kLightColor) + spec * kLightColor;
}

// The flight script: light direction, origin and the path point of parameter s.
vec3 pathPoint(float s) {
    if (GT > 120.0) return vec3(0.5, 0.5 * abs(1.0 - sin(0.006 * s)), -1.5 + s / 1000.0 + GT / 100.0);
    if (GT > 100.0) return vec3(0.5, 0.5 * abs(1.0 - sin(0.006 * s)), 0.2 * abs(10.0 * cos(0.25 * s)));
    return vec3(abs(0.1 * sin(0.02 * s)), 0.5 * abs(1.0 - sin(0.006 * s)), 0.2 * abs(20.0 * cos(0.025 * s)));
}

void script(out vec3 light, out vec3 origin) {
    if (GT > 120.0) {
        float g = GT < 132.0 ? (GT - 132.0) / 4.0 : 0.0;
        light = vec3(0.5 + g, -0.45, 0.2);
        origin = vec3(-1.1, 0.3, 0.5 + GT / 50.0);
    } else if (GT > 100.0) {
        light = vec3(-0.2, -0.45, -1.2);
        origin = vec3(-1.1, 0.3, 0.4 + GT / 100.0);
    } else if (GT > 80.0) {
        light = vec3(-0.2, -0.45, -1.2 + GT / 40.0);
        origin = vec3(-1.1, 0.3, 0.4);
    } else if (GT > 60.0) {
        light = vec3(-1.1, 0.55, -0.5 + 2.0 * GT);
        origin = vec3(-1.1, 0.8 - (GT - 60.0) / 10.0, 0.4);
    } else {
        light = vec3(1.1, 0.55 - (GT - 50.0), -0.5 + GT / 4.0);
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
    GT = iGlobalTime + 52.87;
    float tau = 2.0 + 0.8 * GT;
    vec3 ambColor = iGlobalTime > 100.0 ? vec3(0.4, 0.8, 1.0) : vec3(0.2, 0.5, 0.8);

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
    vec3 background = ambColor * 0.3 * max(0.4, l);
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
    col = pow(col, vec3(0.85)) * 0.8;
    col = mix(vec3(length(col)), col, 0.81);
    float depth = texture(iChannel2, vertex.uv).r;
    if (depth > 0.0) {
        oColor = vec4(texture(iChannel0, vertex.uv).rgb, clamp(depth / 2.0, 0.1, 0.5));
        return;
    }
    oColor = vec4(col, 1.0);
}
