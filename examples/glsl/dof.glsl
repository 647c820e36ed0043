#vertexprogram
// Texture coordinate (0, 0) is the lower left of the quad, as in a frame copy.
void main() {
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
// A thin lens: the blur circle of each pixel's distance, from the window depth
// turned back into eye distance with CameraRange, mixes the sharp and the
// blurred frame.
uniform sampler2D Base;
uniform sampler2D Depth;
uniform sampler2D Blurred;
uniform float Aperture;
uniform float FocalLength;
uniform float PlaneInFocus;
uniform vec2 CameraRange;
void main() {
    vec2 c = gl_TexCoord[0].xy;
    float n = CameraRange.x, f = CameraRange.y;
    float d = texture2D(Depth, c).r;
    float z = n * f / max(f - d * (f - n), 1e-6);
    float focus = max(PlaneInFocus * f, 1e-6);
    float circle = abs(Aperture * FocalLength * (z - focus) / (z * max(abs(focus - FocalLength), 1e-6)));
    gl_FragColor = vec4(mix(texture2D(Base, c).rgb, texture2D(Blurred, c).rgb, clamp(circle * 8.0, 0.0, 1.0)),
                        1.0);
}
