// The readers of the records that build far more than their stored bytes,
// alone: an expression of the longest sum of ones the text cap takes, in
// three levels of parentheses, and a property list of twenty texts at the
// text cap, each gzip-compressed and read through the gzip stream as a
// package's entries are. Both run into the content total and are refused, so
// a figure is the time to build up to the total, refuse and let go; one more
// expression that fits shows the time to build, hold and free a tree whole.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/support/BenchMain.h"
#include "core/Factory.h"
#include "core/GzipStream.h"
#include "core/Property.h"
#include "core/SEL.h"

namespace {

std::string gzipped(const std::string& bytes) {
    z_stream stream{};
    // 16 above the window bits: a gzip header and trailer.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("no deflate stream");
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

// Pages the process met for the first time so far: fresh memory's first
// touches, which cost a read of a large record much of its time.
double minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// Reads stored through a gzip stream over a file in memory.
template <class Read> void readGzipped(const std::string& stored, Read&& read) {
    const int fd = memfd_create("heldreads", 0);
    if (fd < 0 || write(fd, stored.data(), stored.size()) != ssize_t(stored.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("no file in memory for gzip data");
    {
        Core::gzifstream in(fd, std::ios::in | std::ios::binary);
        read(in);
    }
    close(fd);
}

// A sum of side^3 ones in three levels of parentheses.
std::string nestedSum(int side) {
    const auto sum = [side](const std::string& term) {
        std::string text;
        for (int i = 0; i + 1 < side; ++i)
            (text += term) += '+';
        return text + term;
    };
    std::string text = sum("1");
    for (int level = 0; level < 3; ++level) {
        const std::string group = "(" + text + ")";
        text = level < 2 ? sum(group) : group;
    }
    return text;
}

// The record of an expression whose text is that sum: written with a short
// text in its place (the sum's tree may be past the total), then spliced.
std::string expressionRecord(int side) {
    const std::string marker = "271828.5";
    Core::SEL expression;
    expression.setSource(marker);
    std::ostringstream out;
    expression.write(out);
    std::string record = out.str();
    const size_t at = record.find(marker);
    if (at == std::string::npos)
        throw std::runtime_error("no marker in the expression's record");
    return gzipped(record.replace(at, marker.size(), nestedSum(side)));
}

// Reads stored with read once an iteration; a refusal ends a read as the
// player's would.
template <class Read> void timeReads(benchmark::State& state, const std::string& stored, Read&& read) {
    int64_t refused = 0;
    const double faults = minorFaults();
    for (auto _ : state) {
        readGzipped(stored, [&](std::istream& in) {
            try {
                read(in);
            } catch (const std::runtime_error&) {
                ++refused;
            }
        });
    }
    state.counters["refused"] = double(refused) / double(state.iterations());
    state.counters["faults"] = (minorFaults() - faults) / double(state.iterations());
}

void BM_ReadExpression(benchmark::State& state) {
    timeReads(state, expressionRecord(int(state.range(0))), [](std::istream& in) {
        Core::SEL expression;
        expression.read(in);
        benchmark::DoNotOptimize(expression.getTree());
    });
}
// 170: the widest the text cap takes (refused at the total); 100: a tree
// that fits.
BENCHMARK(BM_ReadExpression)->Arg(170)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadTexts(benchmark::State& state) {
    Core::registerClasses();
    std::ostringstream out;
    {
        Core::PropertyList list;
        for (int i = 0; i < 20; ++i)
            list.add(Core::Ref<Core::Property>(new Core::StringProperty(
                std::string(1, char('a' + i)), std::string(Core::kMaxTextBytes, 't'))));
        list.write(out);
    }
    timeReads(state, gzipped(out.str()), [](std::istream& in) { Core::PropertyList().read(in); });
}
BENCHMARK(BM_ReadTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
