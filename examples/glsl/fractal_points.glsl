#vertexprogram
#version 120
// Round dots of a fixed size in the material's diffuse colour.
void main() {
    gl_Position = ftransform();
    gl_PointSize = 3.0;
    gl_FrontColor = gl_FrontMaterial.diffuse;
}
#fragmentprogram
#version 120
// Opaque in the middle, fading to the rim.
void main() {
    vec2 c = gl_PointCoord * 2.0 - 1.0;
    float r2 = dot(c, c);
    if (r2 > 1.0)
        discard;
    gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * (1.0 - r2));
}
