// Reading stays linear in what is read: each pair reads the same number of items,
// once as one large record and once as many small records of the same kind, so
// a ratio of 1 means the time per item does not grow with the record. The last
// pair reads a variable map whose names all share one value of the index's name
// hash, against one of ordinary names of the same length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/CollidingNames.h"
#include "bench/support/WorkFolder.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "core/Node.h"
#include "core/Property.h"
#include "core/VQCFormat.h"
#include "core/Variable.h"
#include "core/VariableMap.h"
#include "render/Classes.h"
#include "render/Shader.h"
#include "render/State.h"
#include "scene/Classes.h"
#include "scene/Group.h"
#include "scene/Switch.h"

namespace {

constexpr uint32_t kManyItems = 200000;
constexpr uint32_t kFewItems = 2000;
// A controller holds a variable map of its own (about a kilobyte): a quarter as
// many keep the large record's memory nearer to the others'.
constexpr uint32_t kManyControllers = kManyItems / 4;
constexpr uint32_t kFewControllers = kFewItems / 4;
constexpr uint32_t kNames = 100000;

// The smallest node that can be stored: the framework's own nodes are abstract.
class BenchNode : public Core::Node {
public:
    void initialize() override {}
    void deinitialize() override {}
};
CORE_CREATOR(BenchNode);

void u32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

std::string packageRecord(uint32_t entries) {
    std::string out = "VQFS\x10";
    out += '\0';
    u32(out, entries);
    for (uint32_t i = 0; i < entries; ++i) {
        out.append("Resource", 9); // class name, zero byte
        u32(out, 0);               // no properties
        out += '\0';               // empty name
        u32(out, 0);               // no data
    }
    return out;
}

std::string nodeRecord(uint32_t children) {
    std::string out(1, '\0'); // empty name
    u32(out, children);
    for (uint32_t i = 0; i < children; ++i) {
        out.append("BenchNode", 10);
        out += '\0';
        u32(out, 0);
    }
    return out;
}

std::string propertyRecord(uint32_t properties) {
    std::string out;
    u32(out, properties);
    for (uint32_t i = 0; i < properties; ++i) {
        out.append("IntegerProperty", 16);
        out += '\0';
        u32(out, i);
    }
    return out;
}

// Half other states, then half program states, which a material puts first.
std::string materialRecord(uint32_t states) {
    std::ostringstream out;
    Core::writeString(out, "material");
    Core::writeInt32(out, static_cast<int32_t>(states));
    for (uint32_t i = 0; i < states; ++i) {
        Core::Ref<Rend::State> state(i < states / 2 ? static_cast<Rend::State*>(new Rend::DitherState)
                                                    : new Rend::ProgramState);
        Core::writeObject(out, state);
    }
    return out.str();
}

// A scene-graph group holding only controllers.
std::string controllerRecord(uint32_t controllers) {
    std::ostringstream out;
    Core::Ref<SG::Group> group(new SG::Group);
    group->write(out);
    std::string bytes = out.str();
    // The controller count is the record's last field of a group without any.
    bytes.resize(bytes.size() - 4);
    std::ostringstream rest;
    Core::writeUInt32(rest, controllers);
    for (uint32_t i = 0; i < controllers; ++i)
        Core::writeObject(rest, Core::Ref<SG::Controller>(new SG::SwitchController));
    return bytes + rest.str();
}

std::string variableMapRecord(const std::vector<std::string>& names) {
    std::ostringstream out;
    Core::writeUInt32(out, static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) {
        Core::Ref<Core::StringVariable> variable(new Core::StringVariable);
        variable->setName(name);
        Core::writeObject(out, variable);
    }
    return out.str();
}

struct Fixture {
    BenchSupport::WorkFolder folder{"qm-bench-reading"};
    std::string manyEntries, fewEntries, manyChildren, fewChildren, manyProperties, fewProperties;
    std::string manyStates, fewStates, manyControllers, fewControllers;
    std::string collidingMap, ordinaryMap;

    Fixture() {
        // Freed memory stays with the process: otherwise every read of a large
        // record would fault its pages in anew while the small ones reuse theirs,
        // which a single load does not show.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        Core::registerClasses();
        Rend::registerClasses();
        SG::registerClasses();
        Core::Factory::instance().registerClass<BenchNode>("BenchNode", new BenchNodeCreator);
        // Lines logged while timing are dropped.
        Core::Log::destroyInstance();

        manyEntries = packageRecord(kManyItems);
        fewEntries = packageRecord(kFewItems);
        manyChildren = nodeRecord(kManyItems);
        fewChildren = nodeRecord(kFewItems);
        manyProperties = propertyRecord(kManyItems);
        fewProperties = propertyRecord(kFewItems);
        manyStates = materialRecord(kManyItems);
        fewStates = materialRecord(kFewItems);
        manyControllers = controllerRecord(kManyControllers);
        fewControllers = controllerRecord(kFewControllers);
        collidingMap = variableMapRecord(BenchSupport::collidingNames(kNames));
        ordinaryMap = variableMapRecord(BenchSupport::ordinaryNames(kNames));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Reads the record into a fresh object of the kind, as often as it takes to read
// as many items as the large record holds.
template <class T>
void readRecord(benchmark::State& state, std::string Fixture::*record, uint32_t items,
                uint32_t total = kManyItems) {
    // One stream, read again from its start: no copy of the record is timed.
    std::istringstream in(fixture().*record);
    const uint32_t repeats = total / items;
    for (auto _ : state) {
        for (uint32_t i = 0; i < repeats; ++i) {
            in.clear();
            in.seekg(0);
            Core::Ref<T> object(new T);
            object->read(in);
            benchmark::DoNotOptimize(object.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * total);
}

void BM_ReadPackage(benchmark::State& state, std::string Fixture::*record, uint32_t items) {
    readRecord<Core::VQCFormat>(state, record, items);
}
void BM_ReadNode(benchmark::State& state, std::string Fixture::*record, uint32_t items) {
    readRecord<BenchNode>(state, record, items);
}
void BM_ReadProperties(benchmark::State& state, std::string Fixture::*record, uint32_t items) {
    readRecord<Core::PropertyList>(state, record, items);
}
void BM_ReadMaterial(benchmark::State& state, std::string Fixture::*record, uint32_t items) {
    readRecord<Rend::Shader>(state, record, items);
}
void BM_ReadControllers(benchmark::State& state, std::string Fixture::*record, uint32_t items) {
    readRecord<SG::Group>(state, record, items, kManyControllers);
}
BENCHMARK_CAPTURE(BM_ReadPackage, many, &Fixture::manyEntries, kManyItems)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadPackage, few, &Fixture::fewEntries, kFewItems)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadNode, many, &Fixture::manyChildren, kManyItems)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadNode, few, &Fixture::fewChildren, kFewItems)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadProperties, many, &Fixture::manyProperties, kManyItems)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadProperties, few, &Fixture::fewProperties, kFewItems)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMaterial, many, &Fixture::manyStates, kManyItems)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMaterial, few, &Fixture::fewStates, kFewItems)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadControllers, many, &Fixture::manyControllers, kManyControllers)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadControllers, few, &Fixture::fewControllers, kFewControllers)
    ->Unit(benchmark::kMillisecond);

// Both maps hold kNames variables; the reading is the same, only the names differ.
void BM_ReadMap(benchmark::State& state, std::string Fixture::*record) {
    std::istringstream in(fixture().*record);
    for (auto _ : state) {
        in.clear();
        in.seekg(0);
        Core::Ref<Core::VariableMap> map(new Core::VariableMap);
        map->read(in);
        benchmark::DoNotOptimize(map->findVariable("ordinary00000000"));
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK_CAPTURE(BM_ReadMap, colliding, &Fixture::collidingMap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMap, ordinary, &Fixture::ordinaryMap)->Unit(benchmark::kMillisecond);

} // namespace

QM_RATIO("read-many-entries", "BM_ReadPackage/many", "BM_ReadPackage/few");
QM_RATIO("read-many-children", "BM_ReadNode/many", "BM_ReadNode/few");
QM_RATIO("read-many-properties", "BM_ReadProperties/many", "BM_ReadProperties/few");
QM_RATIO("read-many-material-states", "BM_ReadMaterial/many", "BM_ReadMaterial/few");
QM_RATIO("read-many-controllers", "BM_ReadControllers/many", "BM_ReadControllers/few");
QM_RATIO("read-colliding-names", "BM_ReadMap/colliding", "BM_ReadMap/ordinary");
