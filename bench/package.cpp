// Loading a package of 64 MiB in 1000 entries of 64 KiB (half text-like data,
// half random bytes), in its gzip and its plain form, against reading the same
// file into 1000 blocks of the entries' sizes with zlib's gzread and with fread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "bench/support/BenchMain.h"
#include "bench/support/WorkFolder.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "core/VQCFormat.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 1000;
constexpr uint32_t kEntrySize = 64 * 1024;

struct EntryLayout {
    size_t headerBytes; // class name, property count, name, size
    uint32_t size;
};

// Words and phrases of a shader-like text: it compresses about 9:1.
std::string textLike(uint32_t& seed, size_t size) {
    static const char* const words[] = {
        "uniform",   "sampler2D", "vec4",     "vec3",      "float",    "gl_FragColor",
        "texture2D", "color",     "normal",   "light",     "position", "void",
        "main",      "return",    "dot",      "normalize", "mix",      "clamp",
        "varying",   "diffuse",   "specular", "+",         "*",        "=",
        ";\n",       "(",         ")",        ",",         "0.5",      "1.0",
        "uv",        "{\n",
    };
    std::string text;
    text.reserve(size + 32);
    while (text.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        // Mostly the same four words, now and then any of the list.
        const uint32_t pick = (seed >> 16) % 640;
        text += words[pick < 32 ? pick : pick % 4];
        text += ' ';
    }
    text.resize(size);
    return text;
}

std::string randomBytes(uint32_t& seed, size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

struct Fixture {
    BenchSupport::WorkFolder folder{"qm-bench-package"};
    std::string plain, gzip;
    std::vector<EntryLayout> layout;
    double textRatio = 0;

    Fixture() {
        Core::registerClasses();

        Core::VQCFormat package;
        uint32_t seed = 12345;
        for (int i = 0; i < kEntries; ++i) {
            Core::Ref<Core::Resource> r(new Core::Resource);
            r->setName("entry" + std::to_string(i) + (i % 2 ? ".bin" : ".txt"));
            r->setData(i % 2 ? randomBytes(seed, kEntrySize) : textLike(seed, kEntrySize));
            package.addResource(r);
            layout.push_back({9 + 4 + r->getName().size() + 1 + 4, kEntrySize});
        }
        plain = (folder.path() / "bench.vqc").string();
        gzip = (folder.path() / "bench.vqz").string();
        package.save(plain);
        package.save(gzip);
        // Lines logged while timing are dropped.
        Core::Log::destroyInstance();

        // The text entries' share of the gzip file, from its size less the random
        // entries' (which zlib stores as they are).
        const double storedBytes = double(kEntries / 2) * kEntrySize;
        textRatio =
            (double(fs::file_size(plain)) - storedBytes) / (double(fs::file_size(gzip)) - storedBytes);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Our load of the package's file, with every resource freed again.
void BM_Load(benchmark::State& state, std::string Fixture::*file) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
        package->load(f.*file);
        benchmark::DoNotOptimize(package->getEntries().data());
    }
    state.counters["text ratio"] = f.textRatio;
}
BENCHMARK_CAPTURE(BM_Load, gzip, &Fixture::gzip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, plain, &Fixture::plain)->Unit(benchmark::kMillisecond);

void BM_GzreadReference(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        gzFile file = gzopen(f.gzip.c_str(), "rb");
        char header[256];
        gzread(file, header, 10);
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        blocks.reserve(kEntries);
        for (const EntryLayout& entry : f.layout) {
            gzread(file, header, static_cast<unsigned>(entry.headerBytes));
            auto block = std::make_unique_for_overwrite<uint8_t[]>(entry.size);
            gzread(file, block.get(), entry.size);
            blocks.push_back(std::move(block));
        }
        // On to the end, where zlib checks the trailer.
        while (gzread(file, header, sizeof header) > 0) {
        }
        gzclose(file);
        benchmark::DoNotOptimize(blocks.data());
    }
}
BENCHMARK(BM_GzreadReference)->Unit(benchmark::kMillisecond);

void BM_FreadReference(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        FILE* file = std::fopen(f.plain.c_str(), "rb");
        char header[256];
        std::fread(header, 1, 10, file);
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        blocks.reserve(kEntries);
        for (const EntryLayout& entry : f.layout) {
            std::fread(header, 1, entry.headerBytes, file);
            auto block = std::make_unique_for_overwrite<uint8_t[]>(entry.size);
            std::fread(block.get(), 1, entry.size, file);
            blocks.push_back(std::move(block));
        }
        std::fclose(file);
        benchmark::DoNotOptimize(blocks.data());
    }
}
BENCHMARK(BM_FreadReference)->Unit(benchmark::kMillisecond);

} // namespace

QM_RATIO("package-gzip", "BM_Load/gzip", "BM_GzreadReference");
QM_RATIO("package-plain", "BM_Load/plain", "BM_FreadReference");
