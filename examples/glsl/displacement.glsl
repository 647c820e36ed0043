#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// The map's red and green, centred on 0.5, push the lookup by whole texels.
uniform sampler2D DisplacementMap;
uniform sampler2D Texture;
uniform vec2 TexelSize;
uniform vec2 Offset;
uniform vec2 DisplacementScale;
uniform vec4 Color;
void main() {
    vec2 c = gl_TexCoord[0].xy;
    vec2 d = texture2D(DisplacementMap, c + Offset).rg - vec2(0.5);
    gl_FragColor = texture2D(Texture, c + d * DisplacementScale * TexelSize * 32.0) * Color;
}
