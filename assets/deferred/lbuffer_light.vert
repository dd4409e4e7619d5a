// Light-volume vertex stage, drawn instanced once per light over the cube with corners at +-1:
// the cube is scaled by the light's reach and moved to its position, so it encloses the sphere
// the light can touch.

#ifndef NUM_LIGHTS
#define NUM_LIGHTS 1
#endif

struct Light {
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
    vec3 position;
    float intensity;
    float radius;
    float volume;
    uint mode;
    uint pad1;
};

layout(std140) uniform Lights {
    Light uLights[NUM_LIGHTS];
};

uniform mat4 ciModelViewProjection;

in vec4 ciPosition;

flat out int vInstanceId;

void main() {
    vInstanceId = gl_InstanceID;
    Light light = uLights[gl_InstanceID];
    vec3 p = ciPosition.xyz * light.volume + light.position;
    gl_Position = ciModelViewProjection * vec4(p, 1.0);
}
