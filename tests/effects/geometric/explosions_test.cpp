// The explosion effects without a context: how the knife cuts its pieces and
// sets them moving, and the particles the bitmap explosion makes of a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Variable.h"
#include "effects/geometric/BitmapExplosionEffect.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "image/Image.h"
#include "math/Random.h"
#include "render/InternalTexture.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using EFX::BitmapExplosionEffect;
using EFX::KnifeExplosionEffect;
using TimelineSupport::set;
using Piece = KnifeExplosionEffect::Piece;
using Vertex = KnifeExplosionEffect::Vertex;

float lerpDraw(float a, float b) {
    return Math::lerp(a, b, Math::randomFloat());
}

// A texture showing a picture of w x h pixels of the format, each pixel set
// from the packed values in image order.
Ref<Rend::TextureImage> addPicture(const std::string& name, int32_t w, int32_t h, int32_t format,
                                   const std::vector<uint32_t>& pixels = {}) {
    Ref<Img::Image2D> image(new Img::Image2D);
    image->create(w, h, format);
    image->setName(name);
    for (size_t k = 0; k < pixels.size(); ++k)
        image->setPixel(int32_t(k % size_t(w)), int32_t(k / size_t(w)), pixels[k]);
    Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(Ref<Img::Image>(image.get()));
    Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(texture.get()));
    return texture;
}

float area(const Piece& piece) {
    float twice = 0;
    for (size_t i = 0; i < piece.vertices.size(); ++i) {
        const Math::Vector3& a = piece.vertices[i].position;
        const Math::Vector3& b = piece.vertices[(i + 1) % piece.vertices.size()].position;
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

class Knife : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        addPicture("picture", 2, 2, Img::PF_RGBA);
        effect = Ref<KnifeExplosionEffect>(new KnifeExplosionEffect);
    }

    Ref<KnifeExplosionEffect> effect;
};

TEST(KnifePlaneSide, OnThePlaneWithinEpsilonElseBehindOrInFront) {
    const struct {
        float distance;
        int side;
    } cases[] = {{0, 0}, {5e-7f, 0}, {-5e-7f, 0}, {1e-6f, 2}, {-1e-6f, 1}, {-2, 1}, {3, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(EFX::planeSide(c.distance, 1e-6f), c.side) << c.distance;
}

// One cut of the whole quad, vertex by vertex: intersections carry their
// interpolated texture coordinates, vertices on the plane go to both halves,
// halves of fewer than 3 vertices are dropped, the front half comes first.
TEST_F(Knife, TheSplitTable) {
    const Vertex v0{{0.5f, 0.5f, -5}, {1, 1}}, v1{{-0.5f, 0.5f, -5}, {0, 1}}, v2{{-0.5f, -0.5f, -5}, {0, 0}},
        v3{{0.5f, -0.5f, -5}, {1, 0}};
    const Vertex top{{0, 0.5f, -5}, {0.5f, 1}}, bottom{{0, -0.5f, -5}, {0.5f, 0}};
    const struct {
        const char* what;
        Math::Plane plane;
        std::vector<std::vector<Vertex>> pieces; // the list after the cut, front first
    } cases[] = {
        {"down the middle", Math::Plane(1, 0, 0, 0), {{v0, top, bottom, v3}, {top, v1, v2, bottom}}},
        {"through two corners", Math::Plane(1, 1, 0, 0), {{v0, v1, v3}, {v1, v2, v3}}},
        {"missing the quad", Math::Plane(1, 0, 0, -2), {{v0, v1, v2, v3}}},
        {"along an edge", Math::Plane(1, 0, 0, -0.5f), {{v0, v1, v2, v3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        effect->pieces().assign(1, KnifeExplosionEffect::wholeQuad());
        effect->cutPieces(c.plane);
        ASSERT_EQ(effect->getPieces().size(), c.pieces.size());
        auto want = c.pieces.begin();
        for (const Piece& piece : effect->getPieces()) {
            ASSERT_EQ(piece.vertices.size(), want->size());
            for (size_t i = 0; i < piece.vertices.size(); ++i) {
                EXPECT_EQ(piece.vertices[i].position, (*want)[i].position) << i;
                EXPECT_EQ(piece.vertices[i].uv, (*want)[i].uv) << i;
            }
            ++want;
        }
    }

    // A piece with no half of 3 vertices stays where it is; pieces a cut
    // inserts go in front of the walk, which never meets them again.
    Piece point;
    point.vertices = {v2};
    effect->pieces().clear();
    EXPECT_FALSE(effect->splitPiece(point, Math::Plane(1, 0, 0, 0)));
    EXPECT_TRUE(effect->getPieces().empty());
    effect->pieces().assign({point, KnifeExplosionEffect::wholeQuad()});
    effect->cutPieces(Math::Plane(1, 0, 0, 0));
    ASSERT_EQ(effect->getPieces().size(), size_t(3));
    EXPECT_EQ(effect->getPieces().front().vertices.front().position, v0.position);
    EXPECT_EQ(effect->getPieces().back().vertices.size(), size_t(1));
}

// Whatever the cuts, the pieces tile the square: their areas add up to 1 and
// every vertex keeps the texture coordinate of its place, so the picture at
// "Explode" 0 is the untouched one. Knife 0 runs down, knife 1 across, each
// through its two random ends.
TEST_F(Knife, CutsRunDownThenAcrossAndKeepTheAreaAndTheTexture) {
    set<Core::StringVariable>(*effect, "Texture", std::string("picture"));
    for (int seed : {1, 7, 42, 99}) {
        SCOPED_TRACE(seed);
        Math::seedRandom(seed);
        set<Core::IntegerVariable>(*effect, "Knives", 2);
        Math::seedRandom(seed);
        const float a1 = lerpDraw(-0.5f, 0.5f), a2 = lerpDraw(-0.5f, 0.5f);
        const float b1 = lerpDraw(-0.5f, 0.5f), b2 = lerpDraw(-0.5f, 0.5f);
        // Signed distances from the two cut lines, through (a1, -0.6) and (a2, 0.6), and
        // (-0.6, b1) and (0.6, b2).
        const auto down = [&](const Math::Vector3& v) {
            return (v.x - a1) * 1.2f - (a2 - a1) * (v.y + 0.6f);
        };
        const auto across = [&](const Math::Vector3& v) {
            return (v.y - b1) * 1.2f - (b2 - b1) * (v.x + 0.6f);
        };
        float total = 0;
        for (const Piece& piece : effect->getPieces()) {
            ASSERT_GE(piece.vertices.size(), size_t(3));
            total += area(piece);
            for (const Vertex& v : piece.vertices) {
                EXPECT_NEAR(v.uv.x, v.position.x + 0.5f, 1e-5f);
                EXPECT_NEAR(v.uv.y, v.position.y + 0.5f, 1e-5f);
                EXPECT_EQ(v.position.z, -5.0f);
                const bool onEdge = std::fabs(std::fabs(v.position.x) - 0.5f) < 1e-6f ||
                                    std::fabs(std::fabs(v.position.y) - 0.5f) < 1e-6f;
                EXPECT_TRUE(onEdge || std::fabs(down(v.position)) < 1e-5f ||
                            std::fabs(across(v.position)) < 1e-5f)
                    << v.position.x << ", " << v.position.y;
            }
        }
        EXPECT_NEAR(total, 1.0f, 1e-5f);
    }
}

// A cut moves the pieces it leaves whole to the front as they are, without
// splitting them: the list, piece by piece and vertex by vertex, is what
// splitting every piece makes, for cuts down and across, through vertices
// and along edges of earlier cuts.
TEST_F(Knife, ACutGivesWhatSplittingEveryPieceGives) {
    Math::seedRandom(13);
    std::vector<Math::Plane> planes;
    for (int i = 0; i < 40; ++i) {
        const float r1 = lerpDraw(-0.5f, 0.5f), r2 = i % 5 == 4 ? r1 : lerpDraw(-0.5f, 0.5f);
        const bool across = i % 2 != 0;
        const Math::Vector3 p = across ? Math::Vector3(-0.6f, r1, -5.0f) : Math::Vector3(r1, -0.6f, -5.0f);
        const Math::Vector3 q = across ? Math::Vector3(0.6f, r2, -5.0f) : Math::Vector3(r2, 0.6f, -5.0f);
        planes.emplace_back(p, q, (p + q) * 0.5f + Math::Vector3(0.0f, 0.0f, -5.0f));
        // Again along the same line, through the vertices it made.
        if (i % 7 == 6)
            planes.push_back(planes.back());
    }
    const Ref<KnifeExplosionEffect> split(new KnifeExplosionEffect);
    effect->pieces() = {KnifeExplosionEffect::wholeQuad()};
    split->pieces() = {KnifeExplosionEffect::wholeQuad()};
    for (const Math::Plane& plane : planes) {
        effect->cutPieces(plane);
        auto& pieces = split->pieces();
        for (auto it = pieces.begin(); it != pieces.end();)
            it = split->splitPiece(*it, plane) ? pieces.erase(it) : std::next(it);
        ASSERT_EQ(effect->getPieces().size(), pieces.size());
        auto other = pieces.begin();
        for (const Piece& piece : effect->getPieces()) {
            ASSERT_EQ(piece.vertices.size(), other->vertices.size());
            for (size_t k = 0; k < piece.vertices.size(); ++k) {
                EXPECT_EQ(piece.vertices[k].position, other->vertices[k].position);
                EXPECT_EQ(piece.vertices[k].uv, other->vertices[k].uv);
            }
            ++other;
        }
    }
    EXPECT_GT(effect->getPieces().size(), size_t(100));
}

// Per piece, in list order: two jitter draws (x first), three for the
// direction given in reverse, three for the spin in reverse; the plane from
// the first, second and last vertex.
TEST_F(Knife, EachPieceGetsItsMotionFromEightDrawsInOrder) {
    set<Core::StringVariable>(*effect, "Texture", std::string("picture"));
    set<Core::IntegerVariable>(*effect, "Knives", 0);
    set<Core::FloatVariable>(*effect, "Randomness", 0.25f);
    Math::seedRandom(3);
    effect->initialize();
    ASSERT_EQ(effect->getPieces().size(), size_t(1));
    const Piece& piece = effect->getPieces().front();
    Math::seedRandom(3);
    const float jx = lerpDraw(-1, 1) * 0.25f, jy = lerpDraw(-1, 1) * 0.25f;
    const float d1 = lerpDraw(-1, 1), d2 = lerpDraw(-1, 1), d3 = lerpDraw(-1, 1);
    const float s1 = lerpDraw(-1, 1), s2 = lerpDraw(-1, 1), s3 = lerpDraw(-1, 1);
    EXPECT_EQ(piece.centre, Math::Vector3(0 + jx, 0 + jy, -5));
    Math::Vector3 direction(d3, d2, d1);
    EXPECT_EQ(piece.direction, direction.normalize());
    EXPECT_EQ(piece.spin, Math::Vector3(s3, s2, s1) * 360);
    EXPECT_EQ(piece.plane.normal(), Math::Vector3(0, 0, 1));
    EXPECT_EQ(piece.plane.d, 5.0f);

    effect->initialize();
    ASSERT_EQ(effect->getPieces().size(), size_t(1)) << "a rebuild starts from the whole quad";
    EXPECT_NE(effect->getPieces().front().direction, direction) << "with fresh random values";
}

// Without a texture nothing is cut (and what is there stays); deinitialize
// drops everything.
TEST_F(Knife, ATextureIsNeededAndDeinitializeDropsThePieces) {
    EXPECT_TRUE(effect->getPieces().empty());
    set<Core::StringVariable>(*effect, "Texture", std::string("picture"));
    EXPECT_FALSE(effect->getPieces().empty());
    EXPECT_TRUE(effect->getTexture());
    effect->deinitialize();
    EXPECT_TRUE(effect->getPieces().empty());
    EXPECT_FALSE(effect->getTexture());
    set<Core::StringVariable>(*effect, "Texture", std::string("missing"));
    EXPECT_TRUE(effect->getPieces().empty());
}

// Every knife explosion's cuts share one total of pieces, charged before
// cutting from what the cuts can make at most: past it nothing is cut, no
// random value is drawn, and one log line is written; a build holds what its
// cuts made, and gives it back when it goes.
TEST_F(Knife, CutsOfEveryBuildShareOneTotalOfPieces) {
    Core::Log::instance().open();
    set<Core::StringVariable>(*effect, "Texture", std::string("picture"));
    set<Core::IntegerVariable>(*effect, "Knives", 4);
    const size_t made = effect->getPieces().size();
    ASSERT_GT(made, size_t(1));
    ASSERT_LE(int64_t(made), KnifeExplosionEffect::maxPieces(4));
    EXPECT_EQ(KnifeExplosionEffect::cuttingTotal().held(), int64_t(made));
    {
        Core::ContentCharge others;
        ASSERT_TRUE(others.take(KnifeExplosionEffect::kMaxCutPieces - int64_t(made) -
                                    KnifeExplosionEffect::maxPieces(4) + 1,
                                "others", KnifeExplosionEffect::cuttingTotal()));
        const Ref<KnifeExplosionEffect> second(new KnifeExplosionEffect);
        Math::seedRandom(5);
        const float next = Math::randomFloat();
        Math::seedRandom(5);
        set<Core::StringVariable>(*second, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(*second, "Knives", 4); // could make one piece too many
        EXPECT_TRUE(second->getPieces().empty());
        EXPECT_EQ(Math::randomFloat(), next);
        set<Core::IntegerVariable>(*second, "Knives", 3); // fits
        EXPECT_FALSE(second->getPieces().empty());
        const std::string log = TestSupport::readFile("log.txt");
        EXPECT_NE(log.find("content budget: knife explosion cuts"), std::string::npos);
        EXPECT_EQ(log.find("content budget: knife explosion cuts"),
                  log.rfind("content budget: knife explosion cuts"));
    }
    EXPECT_EQ(KnifeExplosionEffect::cuttingTotal().held(), int64_t(made));
    effect = nullptr;
    EXPECT_EQ(KnifeExplosionEffect::cuttingTotal().held(), 0);
}

// n cuts could take n^3 work and n^2 pieces: a count past the cap makes
// exactly kMaxKnives cuts (two draws each, then eight per piece).
TEST_F(Knife, KnivesAreCappedAndNegativeCountsCutNothing) {
    set<Core::StringVariable>(*effect, "Texture", std::string("picture"));
    set<Core::IntegerVariable>(*effect, "Knives", -5);
    EXPECT_EQ(effect->getPieces().size(), size_t(1));

    Math::seedRandom(11);
    set<Core::IntegerVariable>(*effect, "Knives", std::numeric_limits<int32_t>::max());
    const size_t pieces = effect->getPieces().size();
    const int32_t cap = KnifeExplosionEffect::kMaxKnives;
    EXPECT_GT(pieces, size_t(cap / 4));
    EXPECT_LE(pieces, size_t(1 + cap * (cap + 1) / 2));
    const float next = Math::randomFloat();
    Math::seedRandom(11);
    for (size_t k = 0; k < 2 * size_t(cap) + 8 * pieces; ++k)
        Math::randomFloat();
    EXPECT_EQ(Math::randomFloat(), next);
}

class Bitmap : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        effect = Ref<BitmapExplosionEffect>(new BitmapExplosionEffect);
    }

    void build(const std::string& texture) {
        set<Core::StringVariable>(*effect, "Particle", std::string("sprite"));
        set<Core::StringVariable>(*effect, "Texture", texture);
    }

    Ref<BitmapExplosionEffect> effect;
};

// Two pixels of each format, as their particles' colours.
TEST_F(Bitmap, ParticlesFromASmallImageOfEachFormat) {
    const struct {
        Img::PixelFormat format;
        uint32_t pixels[2];
        Math::Vector4 colours[2];
    } cases[] = {
        {Img::PF_RGBA,
         {0x11223344, 0xff00807f},
         {{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f},
          {1, 0, 0x80 / 255.0f, 0x7f / 255.0f}}},
        {Img::PF_BGRA,
         {0x11223344, 0xff00807f},
         {{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f},
          {1, 0, 0x80 / 255.0f, 0x7f / 255.0f}}},
        {Img::PF_RGB,
         {0x112233, 0xff0080},
         {{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1}, {1, 0, 0x80 / 255.0f, 1}}},
        {Img::PF_BGR,
         {0x112233, 0xff0080},
         {{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1}, {1, 0, 0x80 / 255.0f, 1}}},
        {Img::PF_LUMINANCE_ALPHA,
         {0x1122, 0xff00},
         {{0x11 / 255.0f, 0x11 / 255.0f, 0x11 / 255.0f, 0x22 / 255.0f}, {1, 1, 1, 0}}},
        {Img::PF_RED, {0x11, 0xff}, {{0x11 / 255.0f, 0, 0, 1}, {1, 0, 0, 1}}},
        {Img::PF_GREEN, {0x11, 0xff}, {{0, 0x11 / 255.0f, 0, 1}, {0, 1, 0, 1}}},
        {Img::PF_BLUE, {0x11, 0xff}, {{0, 0, 0x11 / 255.0f, 1}, {0, 0, 1, 1}}},
        {Img::PF_ALPHA, {0x11, 0xff}, {{0, 0, 0, 0x11 / 255.0f}, {0, 0, 0, 1}}},
        {Img::PF_LUMINANCE, {0x11, 0xff}, {{0x11 / 255.0f, 0x11 / 255.0f, 0x11 / 255.0f, 1}, {1, 1, 1, 1}}},
        {Img::PF_INTENSITY,
         {0x11, 0xff},
         {{0x11 / 255.0f, 0x11 / 255.0f, 0x11 / 255.0f, 0x11 / 255.0f}, {1, 1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string name = "picture " + std::to_string(c.format);
        addPicture(name, 2, 1, c.format, {c.pixels[0], c.pixels[1]});
        build(name);
        ASSERT_EQ(effect->getParticles().size(), size_t(2));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(effect->getParticles()[i].colour, c.colours[i]) << i;
    }
    // Float, compressed and formatless pictures have no byte channels to read.
    for (Img::PixelFormat format : {Img::PF_RGBA_FLOAT, Img::PF_DXT1, Img::PF_DXT5, Img::PF_NONE}) {
        SCOPED_TRACE(format);
        effect->deinitialize();
        const std::string name = "picture " + std::to_string(format);
        addPicture(name, 2, 1, format);
        build(name);
        EXPECT_TRUE(effect->getParticles().empty());
    }
}

// Image order, rows from the top; origins at lerp(-0.5, 0.5, x / W) and
// y / H at depth -5; the half side 2 / W; velocity normalize(origin) plus 0.3
// times (lerp(-1, 1, r1), lerp(-1, 1, r2), 0).
TEST_F(Bitmap, OneParticlePerPixelWithItsOriginAndVelocity) {
    addPicture("picture", 4, 2, Img::PF_RGBA);
    Math::seedRandom(8);
    build("picture");
    const std::vector<BitmapExplosionEffect::Particle>& particles = effect->getParticles();
    ASSERT_EQ(particles.size(), size_t(8));
    Math::seedRandom(8);
    for (size_t k = 0; k < particles.size(); ++k) {
        SCOPED_TRACE(k);
        const BitmapExplosionEffect::Particle& p = particles[k];
        const float x = float(k % 4), y = float(k / 4);
        EXPECT_EQ(p.origin, Math::Vector3(-0.5f + x / 4, -0.5f + y / 2, -5));
        EXPECT_EQ(p.size, 0.5f);
        const float r1 = lerpDraw(-1, 1), r2 = lerpDraw(-1, 1);
        Math::Vector3 outwards = p.origin;
        EXPECT_EQ(p.velocity, outwards.normalize() + Math::Vector3(r1, r2, 0) * 0.3f);
        EXPECT_LT(p.velocity.z, -0.98f) << "mostly away from the viewer";
    }
    const Math::Vector3 first = particles[0].velocity;
    effect->initialize();
    ASSERT_EQ(effect->getParticles().size(), size_t(8));
    EXPECT_NE(effect->getParticles()[0].velocity, first) << "a rebuild draws fresh directions";
    effect->deinitialize();
    EXPECT_TRUE(effect->getParticles().empty());
    EXPECT_FALSE(effect->getTexture() || effect->getParticleTexture());
}

// No picture, a texture without an image, or one that is not two-dimensional
// make no particles; the particle texture is not needed to build.
TEST_F(Bitmap, OnlyATwoDimensionalPictureMakesParticles) {
    Ref<Rend::InternalTexture> internal(new Rend::InternalTexture);
    internal->setName("internal");
    Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(internal.get()));
    Ref<Rend::TextureImage> empty(new Rend::TextureImage);
    Ref<Img::Image1D> line(new Img::Image1D);
    line->create(4, Img::PF_RGBA);
    line->setName("line");
    Ref<Rend::TextureImage> lineTexture(new Rend::TextureImage);
    lineTexture->setImage(Ref<Img::Image>(line.get()));
    Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(lineTexture.get()));
    for (const char* name : {"missing", "internal", "line"}) {
        build(name);
        EXPECT_TRUE(effect->getParticles().empty()) << name;
    }
    addPicture("picture", 3, 3, Img::PF_RGB);
    set<Core::StringVariable>(*effect, "Texture", std::string("picture"));
    EXPECT_EQ(effect->getParticles().size(), size_t(9));
    EXPECT_FALSE(effect->getParticleTexture());
}

// Each pixel becomes a particle of 56 bytes drawn every frame: a picture of
// more than kMaxParticles pixels is taken at fewer columns and rows in its
// proportions, within the cap, each particle the pixel in the middle of its
// part of the picture and as large as that part.
TEST_F(Bitmap, PicturesPastTheCapMakeAnEvenSpreadOfTheCapsParticles) {
    constexpr int64_t cap = BitmapExplosionEffect::kMaxParticles;
    const struct {
        int32_t w, h;
        int32_t columns, rows;
    } cases[] = {
        {2048, 256, 2048, 256},  // at the cap: a particle a pixel
        {2049, 256, 2048, 256},  // just past it
        {1024, 1024, 724, 724},  // a common size, between 2^19 and 2^20 pixels
        {1000, 1000, 724, 724},  //
        {4096, 2048, 1024, 512}, // four pixels a particle each way
        {1, 1 << 20, 1, 1 << 19}, {1 << 20, 1, 1 << 19, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        // Each pixel's red, green and blue tell its place in image order.
        std::vector<uint32_t> pixels(size_t(c.w) * size_t(c.h));
        for (size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = uint32_t(k) << 8 | 255u;
        addPicture(name, c.w, c.h, Img::PF_RGBA, pixels);
        build(name);
        const std::vector<BitmapExplosionEffect::Particle>& particles = effect->getParticles();
        ASSERT_EQ(particles.size(), size_t(c.columns) * size_t(c.rows));
        EXPECT_LE(int64_t(particles.size()), cap);
        EXPECT_GE(int64_t(particles.size()), cap - cap / 1000);
        for (size_t k = 0; k < particles.size(); ++k) {
            const BitmapExplosionEffect::Particle& p = particles[k];
            const int32_t x = int32_t(k % size_t(c.columns)), y = int32_t(k / size_t(c.columns));
            ASSERT_EQ(p.origin, Math::Vector3(Math::lerp(-0.5f, 0.5f, float(x) / float(c.columns)),
                                              Math::lerp(-0.5f, 0.5f, float(y) / float(c.rows)), -5))
                << k;
            ASSERT_EQ(p.size, 2.0f / float(c.columns)) << k;
            const auto byte = [](float v) { return int64_t(std::lround(v * 255)); };
            const int64_t place = byte(p.colour.x) << 16 | byte(p.colour.y) << 8 | byte(p.colour.z);
            const int64_t column = place % c.w, row = place / c.w;
            // The pixel holding the middle of the particle's part of the
            // picture, (x + 1/2) w / columns across and (y + 1/2) h / rows down.
            const auto holdsMiddle = [](int64_t pixel, int64_t part, int64_t parts, int64_t size) {
                const int64_t middle = (2 * part + 1) * size; // in halves of a part
                return 2 * parts * pixel <= middle && middle < 2 * parts * (pixel + 1);
            };
            ASSERT_TRUE(holdsMiddle(column, x, c.columns, c.w)) << k << ": column " << column;
            ASSERT_TRUE(holdsMiddle(row, y, c.rows, c.h)) << k << ": row " << row;
        }
        effect->deinitialize();
    }
    // A picture in a format without byte channels still makes none.
    addPicture("float", 1024, 1024, Img::PF_RGBA_FLOAT);
    build("float");
    EXPECT_TRUE(effect->getParticles().empty());
}

// A draw is charged each particle's setup and, at one rate a pixel in any
// viewport, the pixels of the particles' quads that lie on the screen at the
// draw's placement (grown by a few pixels of border): the screens below are
// worked out from the layout, the quads 4 / columns of the unit square a side
// centred on the pixels' places.
TEST_F(Bitmap, ADrawIsChargedThePixelsItsParticlesCoverOnTheScreen) {
    const struct {
        int32_t columns, rows;
        Math::Vector2 position;
        float angle, explode;
        const char* mode;
        double screens; // covered, each pass
    } cases[] = {
        // One column: every quad covers the whole screen.
        {1, 4, {0.5f, 0.5f}, 0, 0, "src over", 4},
        // Quads half the screen a side centred at 0, 1/4, 1/2 and 3/4 each
        // way: 1/2, 3/4, 1 and 3/4 of a side on the screen.
        {4, 4, {0.5f, 0.5f}, 0, 0, "src over", 3 * 3},
        // Turned a quarter, the layout covers the same.
        {4, 4, {0.5f, 0.5f}, 90, 0, "src over", 3 * 3},
        // A quarter a side at 0 to 7/8: 1/4, 3/8, five halves and 3/8.
        {8, 8, {0.5f, 0.5f}, 0, 0, "src over", 3.5 * 3.5},
        // Twice in a two-pass mode.
        {4, 4, {0.5f, 0.5f}, 0, 0, "screen", 3 * 3},
        // Moved off the screen, and receded past the far plane: setup only.
        {4, 4, {3, -2}, 0, 0, "src over", 0},
        {4, 4, {0.5f, 0.5f}, 0, 8, "src over", 0},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        addPicture(name, c.columns, c.rows, Img::PF_RGBA);
        set<Core::EnumVariable>(*effect, "DrawMode", std::string(c.mode));
        build(name);
        const auto count = double(effect->getParticles().size());
        ASSERT_EQ(count, double(c.columns) * c.rows);
        BitmapExplosionEffect::Placement at;
        at.position = c.position;
        at.angle = c.angle;
        at.explode = c.explode;
        const double passes = c.mode[1] == 'c' ? 2 : 1;
        for (const auto& [width, height] : {std::pair{1024.0, 768.0}, std::pair{1920.0, 1080.0}}) {
            SCOPED_TRACE(testing::Message()
                         << name << " at " << c.position.x << ", " << c.position.y << " turned " << c.angle
                         << " exploded " << c.explode << " " << c.mode << " in " << width << " x " << height);
            const double fill = effect->drawCost(at, width, height) / passes -
                                count * BitmapExplosionEffect::kCellsPerParticle;
            const double pixels = c.screens * width * height;
            if (c.screens == 0) {
                EXPECT_EQ(fill, 0);
                continue;
            }
            // The border adds a few percent to quads hundreds of pixels a side.
            EXPECT_GE(fill / pixels, BitmapExplosionEffect::kParticleCellsPerPixel);
            EXPECT_LE(fill / pixels, BitmapExplosionEffect::kParticleCellsPerPixel * 1.06);
        }
    }
}

} // namespace
