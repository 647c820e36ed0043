#vertexprogram
#version 120
// Point sprites: the vertex's w carries the particle's size, shrunk with the eye
// distance d by sqrt(a + b d + c d^2) from "attenuation" (a, b, c).
uniform vec3 attenuation;
void main() {
    vec4 eye = gl_ModelViewMatrix * vec4(gl_Vertex.xyz, 1.0);
    float d = length(eye.xyz);
    float falloff = attenuation.x + attenuation.y * d + attenuation.z * d * d;
    gl_Position = gl_ProjectionMatrix * eye;
    gl_PointSize = gl_Vertex.w / sqrt(max(falloff, 1e-6));
    gl_FrontColor = gl_Color;
}
#fragmentprogram
#version 120
// A round sprite, opaque in the middle and fading to its rim.
void main() {
    vec2 c = gl_PointCoord * 2.0 - 1.0;
    float r2 = dot(c, c);
    if (r2 > 1.0)
        discard;
    gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * (1.0 - r2 * r2));
}
