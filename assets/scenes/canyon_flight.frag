#version 330

// Flight through a canyon tunnel over a textured height field, with sky, clouds and fog.
// The alpha channel carries the march distance.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel0; // noise texture
uniform sampler2D iChannel1; // height texture
uniform sampler2D iChannel4; // rock texture
uniform vec3 iCubePos;       // z: phase of the ground
uniform vec3 offset;         // x, y: time offsets of the dune phase, z: slope of the ground
uniform vec3 scale;          // height texture mapping
uniform vec3 colora;         // sky and fog
uniform vec3 colorb;         // sun
uniform vec3 colorc;         // albedo tint

// The sun is fixed for this scene.
const vec3 kSunDir = vec3(0.4403, 0.3302, 0.8348);
const float kFar = 850.0;

float T;

vec3 path(float z) {
    return vec3(100.2 * sin(0.011 * z), 43.0 * cos(0.0003 * z) + sin(0.00023 * z) + 23.0 * sin(0.033 * z), z);
}

float hash12(vec2 p) {
    vec3 q = fract(p.xyx * 0.1031);
    q += dot(q, q.yzx + 19.19);
    return fract((q.x + q.y) * q.z);
}

float noise(vec3 x) {
    vec3 p = floor(x), f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    vec2 uv = (p.xy + vec2(37.0, 17.0) * p.z) + f.xy;
    vec2 rg = textureLod(iChannel0, (uv + 0.5) / 256.0, 0.0).yx;
    return mix(rg.x, rg.y, f.z);
}

float noise2(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = hash12(i), b = hash12(i + vec2(1, 0)), c = hash12(i + vec2(0, 1)), d = hash12(i + vec2(1, 1));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

float smax(float a, float b, float s) {
    float h = clamp(0.5 + 0.5 * (a - b) / s, 0.0, 1.0);
    return mix(b, a, h) + h * (1.0 - h) * s;
}

float map(vec3 p, float lod) {
    vec2 st = p.xz * scale.x / 100.0 + p.xy * scale.y / 100.0 - p.zy * scale.z / 100.0;
    float te = 30.0 * textureLod(iChannel1, st, min(lod, 6.0)).r;
    float u = iCubePos.z, h;
    if (u < 10.0)
        h = 300.0;
    else if (u < 40.0)
        h = -100.0 + 10.0 * (T - 40.0);
    else if (u < 90.0)
        h = -te;
    else if (u < 200.0)
        h = 20.0 * dot(sin(0.183 * p * (T - offset.x) / 400.0), cos((T - offset.y) / 10.0 + 0.0191 * p.zxy));
    else
        h = 0.0; // beyond the last phase the ground is left flat
    float d = h + p.y * offset.z + te / 2.0;
    float tunnel = 15.0 - length(p.xy - path(p.z).xy) - h;
    return smax(d, tunnel, 80.0);
}

mat3 setCamera(vec3 ro, vec3 ta, float roll) {
    vec3 cw = normalize(ta - ro);
    vec3 cp = vec3(sin(roll), cos(roll), 0.0);
    vec3 cu = normalize(cross(cw, cp));
    vec3 cv = normalize(cross(cu, cw));
    return mat3(cu, cv, cw);
}

float shadow(vec3 ro, vec3 rd) {
    float res = 1.0, t = 0.5;
    for (int i = 0; i < 12; i++) {
        float h = map(ro + rd * t, 0.0);
        res = min(res, 4.0 * h / t);
        t += h + 0.35;
    }
    return clamp(res, 0.0, 1.0);
}

vec3 triplanar(vec3 p, vec3 n) {
    vec3 w = abs(n);
    w /= (w.x + w.y + w.z);
    return texture(iChannel4, p.yz).rgb * w.x + texture(iChannel4, p.zx).rgb * w.y + texture(iChannel4, p.xy).rgb * w.z;
}

vec3 sky(vec3 rd, vec3 eye, bool miss) {
    vec3 col = mix(colora, vec3(0.2, 0.42, 0.2), abs(rd.y));
    vec3 s = rd + 0.025 * eye;
    float n = noise(s) + 0.5 * noise(s * 2.1) + 0.25 * noise(s * 4.3) + 0.125 * noise(s * 7.9);
    col += colora * 0.4 * n;
    if (miss) {
        if (rd.y > 0.0) {
            vec2 c = eye.xz + rd.xz * 600.0 / rd.y;
            float a = 0.0, b = 0.0, amp = 1.0;
            vec2 p = c * 0.001, q = (c + kSunDir.xz * 15.0) * 0.001;
            for (int i = 0; i < 8; i++) {
                a += amp * noise2(p);
                b += amp * noise2(q);
                amp *= 0.45;
                p *= 2.563;
                q *= 2.563;
            }
            a -= 0.5;
            b -= 0.5;
            float cover = clamp(a, 0.0, 1.0) * smoothstep(0.0, 0.3, rd.y);
            vec3 cloud = colorb * (0.7 + clamp(a - b, 0.0, 1.0) * 2.0);
            col = mix(col, cloud, cover);
        }
        col += colorb * pow(max(dot(kSunDir, rd), 0.0), 50.0);
    }
    return col;
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    T = iGlobalTime;
    float g = (T + 110.0) * 32.0 * 0.3;
    float r = g / 63.0;
    vec3 ta = path(g + 40.0);
    vec3 ro = path(g) + vec3(8.0 * sin(r), 10.0 * cos(0.6 * r), 0.0);
    vec2 uv = (2.0 * gl_FragCoord.xy - iResolution.xy) / iResolution.y;
    vec3 rd = setCamera(ro, ta, 0.02 * (ta.x - ro.x)) * normalize(vec3(uv, cos(length(0.005 * uv))));

    float t = 10.0 + 10.0 * hash12(gl_FragCoord.xy), ot = t, h = 1.0;
    bool hit = false;
    for (int i = 0; i < 150; i++) {
        h = map(ro + rd * t, 0.012 * t);
        if (h < 0.02) {
            hit = true;
            break;
        }
        ot = t;
        t += 0.4 * h + 0.004 * t;
        if (t > kFar) break;
    }
    vec3 col;
    if (hit) {
        float a = ot, b = t;
        for (int i = 0; i < 5; i++) {
            float mid = 0.5 * (a + b);
            if (map(ro + rd * mid, 0.012 * mid) >= 0.02)
                a = mid;
            else
                b = mid;
        }
        t = 0.5 * (a + b);
        vec3 p = ro + rd * t;
        vec2 e = vec2(t / iResolution.y, 0.0);
        vec3 n = normalize(vec3(map(p + e.xyy, 0.0) - map(p - e.xyy, 0.0), map(p + e.yxy, 0.0) - map(p - e.yxy, 0.0),
                                map(p + e.yyx, 0.0) - map(p - e.yyx, 0.0)));
        float v = noise(0.24 * p + 20.0);
        vec3 albedo = triplanar(0.3 * p * colorc, n) + vec3(1.15 + v, 0.8 + 0.2 * v, 0.19) / 2.5;
        albedo = mix(albedo, vec3(0.2, 0.3, 0.2), max(noise(0.03 * p) - 0.5, 0.2));
        float ice = clamp(3.0 * (max(n.y, 0.5) - 0.5), 0.0, 1.0);
        albedo = mix(albedo, vec3(0.5, 0.8, 1.0), ice);
        float specular = 0.8 + 0.3 * ice;
        albedo *= 1.8;
        float sh = shadow(p + n * 0.5, kSunDir);
        float lobe = pow(max(dot(reflect(rd, n), kSunDir), 0.0), 10.0) * specular;
        col = min(albedo * colorb * sh + albedo * abs(0.14 * n.y) + lobe * colorb * sh, vec3(1.0));
        col = mix(sky(rd, ro, false), col, clamp(exp(-0.0015 * t) - 0.01, 0.0, 1.0));
    } else {
        col = sky(rd, ro, true);
    }
    oColor = vec4(col, t);
}
