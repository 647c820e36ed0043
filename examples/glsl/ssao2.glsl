#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// Like ssao.glsl with the radius a fraction of the eye distance (so distant
// surfaces sample a smaller area) and depth differences scaled by depthScale.
uniform sampler2D Base;
uniform sampler2D Depth;
uniform sampler2D Rotate;
uniform float radius;
uniform float attBias;
uniform float attScale;
uniform float depthScale;
uniform vec2 CameraRange;
uniform vec2 ScreenSize;
float eyeDistance(vec2 c) {
    float n = CameraRange.x, f = CameraRange.y;
    return n * f / max(f - texture2D(Depth, c).r * (f - n), 1e-6);
}
void main() {
    vec2 c = gl_TexCoord[0].xy;
    vec2 turn = normalize(texture2D(Rotate, c * ScreenSize / 4.0).rg * 2.0 - 1.0 + vec2(1e-3));
    float z = eyeDistance(c);
    vec2 reach = vec2(radius * 64.0 / max(z, 1e-3)) / ScreenSize;
    float occlusion = 0.0;
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 0.785398;
        vec2 k = vec2(cos(a), sin(a)) * (0.25 + 0.75 * float(i + 1) / 8.0);
        k = vec2(k.x * turn.x - k.y * turn.y, k.x * turn.y + k.y * turn.x);
        float dz = (z - eyeDistance(c + k * reach)) * depthScale;
        occlusion += clamp((dz - attBias) * attScale, 0.0, 1.0) / (1.0 + dz * dz * 0.01);
    }
    gl_FragColor = vec4(texture2D(Base, c).rgb * (1.0 - occlusion / 8.0), 1.0);
}
