#version 430

// A snow-capped iceberg swaying in rippling water, with sky, sun and the water's reflection,
// merged with the deferred scene by depth.

in Vertex { vec2 uv; } vertex;
layout(location = 0) out vec4 oColor;

uniform float iGlobalTime;
uniform vec3 iResolution;
uniform sampler2D iChannel2; // G-buffer depth
uniform sampler2D iChannel4; // colour of the deferred scene's surfaces
uniform vec2 uProjectionParams;
uniform vec3 posCamera;
uniform vec3 targetCamera;
uniform vec3 posLight; // sun direction
uniform float iCubeRot;
uniform vec3 iCubePos;
uniform vec3 scale;
uniform vec3 offset;
uniform vec3 colora; // sun
uniform vec3 colorb; // horizon
uniform vec3 colorc; // sky

const float FOV = 3.14159 / 3.0;
const vec3 kGroundColor = vec3(0.003, 0.7, 0.75);

vec3 sunDir, sunCol, horizonCol, skyCol;
float T;
float sceneDist; // the deferred scene's distance along this pixel's ray

float saturate(float x) { return clamp(x, 0.0, 1.0); }

float hash2(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
float hash3(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }

float noise2(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash2(i), hash2(i + vec2(1, 0)), f.x), mix(hash2(i + vec2(0, 1)), hash2(i + vec2(1, 1)), f.x), f.y);
}

float noise3(vec3 p) {
    vec3 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash3(i), hash3(i + vec3(1, 0, 0)), f.x), mix(hash3(i + vec3(0, 1, 0)), hash3(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash3(i + vec3(0, 0, 1)), hash3(i + vec3(1, 0, 1)), f.x), mix(hash3(i + vec3(0, 1, 1)), hash3(i + vec3(1, 1, 1)), f.x), f.y),
               f.z);
}

// Exponential smooth minimum; a positive k makes it a smooth maximum.
float smin(float a, float b, float k) { return log2(exp2(k * a) + exp2(k * b)) / k; }

mat2 rot(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

// (distance, material 0 water / 1 ice, water distance minus ice distance)
vec3 map(vec3 p) {
    float water = p.y;
    if (abs(p.y) < 0.07) {
        vec2 w = p.xz;
        float r = 0.1 * noise2(w * 4.0 + T * 0.5) + 0.03 * noise2(w * 8.0 - T * 0.7) +
                  0.015 * noise2(w * 16.0 + T * 0.9) + 0.005 * noise2(w * 32.0 - T * 1.3) +
                  0.002 * noise2(w * 64.0 + T * 1.7);
        water += r * 0.2 * saturate(8.0 / length(p.xz));
    }

    vec3 q = p;
    q.xy *= rot(sin(T) * 0.015);
    float slant = (q.y + 0.25 * q.x) / 1.0307 - (0.625 * cos(offset.x + 2.0 * q.z) + scale.x);
    float body = length(q) - 2.0 + 0.125 * sin(offset.z + 4.0 * q.z) + scale.y;
    float ice = smin(body, length(q + vec3(1.0, 11.85, 0.0) + iCubeRot) - 12.0, -5.0);
    float cyl = length(q.xz + vec2(1.5)) - 1.5;
    float tube = length(q.xy - vec2(0.0, 0.5)) - 0.6 - (0.125 * sin(offset.y + 2.0 * q.z) + scale.z);
    vec3 b = abs(q - (vec3(1.75, 0.74, 2.0) - iCubePos)) - 0.7;
    float box = length(max(b, 0.0)) + min(max(b.x, max(b.y, b.z)), 0.0);
    float cuts = smin(smin(cyl, tube, -10.0), smin(1.6 - slant, box, -30.0), -10.0);
    ice = -smin(-ice, cuts, -30.0);
    if (abs(ice) < 0.5) {
        ice += 0.1 * noise2(vec2(slant * 4.0, q.x)) + 0.05 * noise2(vec2(slant * 8.0, q.z));
        ice += 0.0625 * noise3(q * 4.0) + 0.0078125 * noise3(q * 8.0);
    }
    return vec3(min(water, ice), water < ice ? 0.0 : 1.0, water - ice);
}

vec3 skyColor(vec3 rd) {
    vec3 col = mix(horizonCol, skyCol, pow(max(rd.y, 0.0), 0.47)) * 0.95;
    if (rd.y > 0.0) {
        vec2 c = rd.xz / rd.y;
        float n = 0.5 * noise2(c * 2.0) + 0.25 * noise2(c * 4.0) + 0.125 * noise2(c * 8.0) + 0.0625 * noise2(c * 16.0);
        col = mix(col, vec3(1.0), smoothstep(0.45, 0.9, n) * saturate(rd.y * 4.0));
    }
    float d = 1.0 - (dot(rd, sunDir) * 0.5 + 0.5);
    col += sunCol * min(0.05 / max(d, 1e-7) + 7000.0 * exp(-150.0 * d), 40000.0) * 0.2;
    return col;
}

// March: distance and the hit's field values; material 2 is the deferred scene, -1 a miss.
vec4 march(vec3 ro, vec3 rd) {
    float t = 0.0;
    vec3 h = vec3(1.0, -1.0, 0.0);
    for (int i = 0; i < 211; i++) {
        if (sceneDist < t) return vec4(sceneDist, 2.0, 0.0, 0.0);
        h = map(ro + rd * t);
        if (abs(h.x) < 0.00625) return vec4(t, h.yz, 0.0);
        t += h.x;
        if (t > 32.0) break;
    }
    return vec4(t, -1.0, 0.0, 0.0);
}

vec3 shade(vec3 ro, vec3 rd, vec4 hit, out vec3 nOut) {
    vec3 pos = ro + rd * hit.x;
    vec3 n;
    if (hit.y > 1.5) {
        n = -rd;
    } else if (abs(hit.z) < 0.00625) {
        n = vec3(0.0, 0.2, 0.0); // the seam between water and ice
    } else {
        const vec2 e = vec2(0.00625, 0.0);
        float d = map(pos).x;
        n = normalize(vec3(map(pos + e.xyy).x - d, map(pos + e.yxy).x - d, map(pos + e.yyx).x - d));
    }
    nOut = n;
    float amb = 1.0;
    amb *= saturate(map(pos + n * 0.4).x * 2.5);
    amb *= saturate(map(pos + n * 0.8).x * 1.25);
    amb *= saturate(map(pos + n * 1.6).x * 0.625);
    amb *= saturate(map(pos + n * 3.2).x * 0.3125);
    amb = max(0.15, amb);
    float sh = 1.0, it = 0.2;
    for (int i = 0; i < 10; i++) {
        float d = min(map(pos + sunDir * it).x, sceneDist);
        sh *= saturate(d * 10.0);
        if (d <= 0.0) break;
        it *= 1.5;
    }
    vec3 albedo;
    vec3 extra = vec3(0.0);
    if (hit.y > 1.5) {
        albedo = texture(iChannel4, vertex.uv).rgb;
    } else if (hit.y < 0.5) {
        float nearIce = saturate(1.0 - abs(hit.z) * 2.0);
        albedo = mix(kGroundColor * 0.2, vec3(0.05, 0.5, 0.5), nearIce);
        extra = vec3(0.002, 0.6, 0.51) * nearIce * 0.3 + skyCol * 0.05 * amb;
    } else {
        albedo = vec3(1.0);
        extra = skyCol * 0.25 * amb * saturate(n.y * 0.5 + 0.5) + vec3(0.002, 0.6, 0.51) * 0.05 * saturate(-pos.y);
    }
    vec3 light = 14.0 * sunCol * max(dot(n, sunDir), 0.0) * (0.7 * sh + 0.3);
    return albedo * (light + horizonCol * 0.05 * amb) + albedo * extra;
}

void main() {
    vec2 q = gl_FragCoord.xy / iResolution.xy;
    if (q.y < 0.18 || q.y >= 0.80) {
        oColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    T = iGlobalTime;
    sunDir = normalize(posLight);
    sunCol = colora / 3555.0;
    horizonCol = colorb * 1.3;
    skyCol = colorc;

    float s = mod(T, 38.0);
    vec3 up = vec3(0.0, 1.0, 0.0);
    if (s >= 12.0 && s < 20.0) up = normalize(vec3(0.0, 1.0, -0.005 + 0.005 * (s - 12.0) / 8.0));
    vec2 uv = (q * 2.0 - 1.0) / 2.0;
    float aspect = iResolution.x / iResolution.y;
    vec3 ro = posCamera;
    vec3 view = normalize(targetCamera - ro);
    vec3 side = normalize(cross(up, view));
    vec3 up2 = cross(view, side);
    vec3 rd = normalize(view + uv.x * side * aspect + uv.y * up2);

    vec3 right = normalize(vec3(view.z, 0.0, -view.x));
    vec3 camUp = cross(view, right);
    float depth = texture(iChannel2, vertex.uv).r;
    sceneDist = uProjectionParams.y / (depth - uProjectionParams.x) * 1.1 *
                length(view + FOV * uv.x * right + FOV * uv.y * camUp);

    // The first hit, then once more along the mirrored ray where that hit is water.
    vec3 col = vec3(0.0), o = ro, d = rd;
    float weight = 1.0;
    for (int bounce = 0; bounce < 2; bounce++) {
        vec4 hit = march(o, d);
        vec3 n = vec3(0.0, 1.0, 0.0);
        col += weight * (hit.y < -0.5 ? skyColor(d) : shade(o, d, hit, n));
        if (abs(hit.y) > 0.5) break;
        weight = mix(0.05, 0.9, pow(1.0 - saturate(-dot(d, n)), 6.0));
        o += d * hit.x + n * 0.02;
        d = reflect(d, n);
        d.y = abs(d.y);
        sceneDist = 1e30; // the deferred scene is not mirrored
    }
    col *= saturate(1.0 - length(uv / 2.5));
    oColor = vec4(sqrt(clamp(col, 0.0, 1.0)), 1.0);
}
