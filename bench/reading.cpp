// Reading stays linear in what is read: each pair reads the same number of items,
// once as one large record and once as many small records of the same kind, so
// a ratio of 1 means the time per item does not grow with the record. Some items
// name others read before them (materials their textures, scenes their cameras,
// switches their children): those pairs show that finding them does not grow
// either. The last pair reads a variable map whose names all share one value of
// the index's name hash, against one of ordinary names of the same length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <malloc.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/CollidingNames.h"
#include "bench/support/WorkFolder.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "core/NameIndex.h"
#include "core/Node.h"
#include "core/Property.h"
#include "core/VQCFormat.h"
#include "core/Variable.h"
#include "core/VariableMap.h"
#include "render/Classes.h"
#include "render/InternalTexture.h"
#include "render/RendResource.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Classes.h"
#include "scene/Group.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/SceneLibrary.h"
#include "scene/Switch.h"
#include "scene/systems/SpringSystem.h"
#include "tests/scene/LWOBuilder.h"

namespace {

constexpr uint32_t kManyItems = 200000;
constexpr uint32_t kFewItems = 2000;
// A controller holds a variable map of its own (about a kilobyte): a quarter as
// many keep the large record's memory nearer to the others'.
constexpr uint32_t kManyControllers = kManyItems / 4;
constexpr uint32_t kFewControllers = kFewItems / 4;
constexpr uint32_t kNames = 100000;
// Items that name others: a search of everything read so far would cost
// n^2 / 2 comparisons here, which fewer items keep within a few seconds.
constexpr uint32_t kManyNamed = 20000;
constexpr uint32_t kFewNamed = 200;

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

// "prefix" and eight digits of i.
std::string itemName(const char* prefix, uint32_t i) {
    std::string digits = std::to_string(i);
    return prefix + std::string(8 - digits.size(), '0') + digits;
}

// A scene collection of minimal scenes: an empty name, a bare group as root and
// no camera switches.
std::string sceneCollectionRecord(uint32_t scenes) {
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    for (uint32_t i = 0; i < scenes; ++i) {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setRoot(new SG::Group);
        library.add(scene);
    }
    std::ostringstream out;
    SG::SceneResource().write(out);
    SG::SceneLibrary::destroy();
    return out.str();
}

// A renderer resource of textures and as many materials, the i-th with one
// texture state naming the i-th texture.
std::string texturedMaterialsRecord(uint32_t textures) {
    for (uint32_t i = 0; i < textures; ++i) {
        Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
        texture->setName(itemName("texture", i));
        Rend::TextureLibrary::instance().add(texture);
        Core::Ref<Rend::TextureState> state(new Rend::TextureState);
        state->setTexture(texture);
        Core::Ref<Rend::Shader> material(new Rend::Shader);
        material->setName(itemName("material", i));
        material->addState(state);
        Rend::ShaderLibrary::instance().add(material);
    }
    std::ostringstream out;
    Rend::RendResource().write(out);
    Rend::TextureLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    return out.str();
}

// A scene whose root holds switches, each with two children that its
// controller names, then as many cameras, each named by a camera switch.
std::string switchesRecord(uint32_t switches) {
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    for (uint32_t i = 0; i < switches; ++i) {
        Core::Ref<SG::Switch> node(new SG::Switch);
        node->setName(itemName("switch", i));
        root->addChild(node);
        Core::Ref<SG::SwitchController> controller(new SG::SwitchController);
        node->addController(controller);
        for (const char* side : {"left", "right"}) {
            Core::Ref<SG::Group> child(new SG::Group);
            child->setName(itemName(side, i));
            node->addChild(child);
            controller->addTarget(child);
        }
    }
    for (uint32_t i = 0; i < switches; ++i) {
        Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
        camera->setName(itemName("camera", i));
        root->addChild(camera);
    }
    std::ostringstream out;
    Core::writeString(out, "switches");
    Core::writeObject(out, Core::Ref<SG::Node>(root));
    Core::writeUInt32(out, switches);
    for (uint32_t i = 0; i < switches; ++i) {
        Core::writeString(out, itemName("camera", i));
        Core::writeFloat(out, static_cast<float>(i));
    }
    return out.str();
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
    std::string manyScenes, fewScenes, manyTextures, fewTextures, manySwitches, fewSwitches;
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
        manyScenes = sceneCollectionRecord(kManyNamed);
        fewScenes = sceneCollectionRecord(kFewNamed);
        manyTextures = texturedMaterialsRecord(kManyNamed);
        fewTextures = texturedMaterialsRecord(kFewNamed);
        manySwitches = switchesRecord(kManyNamed);
        fewSwitches = switchesRecord(kFewNamed);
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
// The scene and texture registries are emptied by each read, so every read
// finds only what it read itself.
void BM_ReadScenes(benchmark::State& state, std::string Fixture::*record, uint32_t items) {
    readRecord<SG::SceneResource>(state, record, items, kManyNamed);
}
void BM_ReadTextures(benchmark::State& state, std::string Fixture::*record, uint32_t items) {
    readRecord<Rend::RendResource>(state, record, items, kManyNamed);
}
void BM_ReadSwitches(benchmark::State& state, std::string Fixture::*record, uint32_t items) {
    readRecord<SG::Scene>(state, record, items, kManyNamed);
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

BENCHMARK_CAPTURE(BM_ReadScenes, many, &Fixture::manyScenes, kManyNamed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadScenes, few, &Fixture::fewScenes, kFewNamed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTextures, many, &Fixture::manyTextures, kManyNamed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTextures, few, &Fixture::fewTextures, kFewNamed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSwitches, many, &Fixture::manySwitches, kManyNamed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSwitches, few, &Fixture::fewSwitches, kFewNamed)->Unit(benchmark::kMillisecond);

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

// ---- Linking instances and clones, and numbered names ----------------------
// Linking a scene finds each clone's and instance's target by name under the
// scene's root; instances read their target's subtree as they link. Per node,
// a scene of kManyLinked nodes should link as fast as one of kFewLinked.
// Numbered names ("node_1" .. "node_100000") are looked up in a name index as
// fast as random names of the same lengths.

constexpr uint32_t kManyLinked = 100000;
constexpr uint32_t kFewLinked = 10000;

// A node as stored, read back with the target name in place of the empty one
// its record ends with.
Core::Ref<SG::Node> linkedNode(const char* kind, const std::string& target) {
    std::ostringstream out;
    Core::writeObject(out, Core::Factory::instance().create(kind));
    std::string bytes = out.str();
    bytes.pop_back();
    bytes += target;
    bytes += '\0';
    std::istringstream in(bytes);
    return Core::readObject<SG::Node>(in);
}

// root(g0(t0, instance of t0, t1, clone of t1, ..), g1(..), ..): about nodes
// in all, a hundred to a group (adding a child looks through its siblings).
Core::Ref<SG::Node> alternatingScene(uint32_t nodes) {
    Core::Ref<SG::Node> root(new SG::Group);
    root->setName("root");
    Core::Ref<SG::Node> group;
    for (uint32_t i = 0; i + 1 < nodes; i += 2) {
        if (i % 100 == 0) {
            group = new SG::Group;
            group->setName(itemName("g", i));
            root->addChild(group);
        }
        Core::Ref<SG::Node> target(new SG::Group);
        const std::string name = itemName("t", i);
        target->setName(name);
        group->addChild(target);
        group->addChild(linkedNode(i % 4 == 0 ? "Instance" : "Clone", name));
    }
    return root;
}

struct LinkFixture {
    Core::Ref<SG::Node> many, few;
    LinkFixture() {
        fixture(); // the classes
        many = alternatingScene(kManyLinked);
        few = alternatingScene(kFewLinked);
    }
};

LinkFixture& linkFixture() {
    static LinkFixture f;
    return f;
}

// Links the scene as often as it takes to link kManyLinked nodes.
void BM_LinkScene(benchmark::State& state, Core::Ref<SG::Node> LinkFixture::*scene, uint32_t nodes) {
    const Core::Ref<SG::Node>& root = linkFixture().*scene;
    const uint32_t repeats = kManyLinked / nodes;
    for (auto _ : state)
        for (uint32_t i = 0; i < repeats; ++i) {
            // Counts as a change: every link searches the scene afresh.
            root->setName("root");
            root->link(root);
        }
    state.SetItemsProcessed(state.iterations() * kManyLinked);
}
BENCHMARK_CAPTURE(BM_LinkScene, many, &LinkFixture::many, kManyLinked)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkScene, few, &LinkFixture::few, kFewLinked)->Unit(benchmark::kMillisecond);

struct NameFixture {
    std::vector<std::string> numbered, random;
    Core::NameIndex numberedIndex, randomIndex;
    NameFixture() {
        std::mt19937_64 generator(67);
        const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.";
        for (uint32_t i = 1; i <= kNames; ++i) {
            numbered.push_back("node_" + std::to_string(i));
            std::string name(numbered.back().size(), ' ');
            for (char& c : name)
                c = letters[generator() % (sizeof letters - 1)];
            random.push_back(name);
        }
        for (uint32_t i = 0; i < kNames; ++i) {
            numberedIndex.insert(numbered[i], i);
            randomIndex.insert(random[i], i);
        }
    }
};

NameFixture& nameFixture() {
    static NameFixture f;
    return f;
}

void BM_FindNames(benchmark::State& state, std::vector<std::string> NameFixture::*names,
                  Core::NameIndex NameFixture::*index) {
    const std::vector<std::string>& list = nameFixture().*names;
    const Core::NameIndex& found = nameFixture().*index;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const std::string& name : list)
            sum += found.find(name);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK_CAPTURE(BM_FindNames, numbered, &NameFixture::numbered, &NameFixture::numberedIndex)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindNames, random, &NameFixture::random, &NameFixture::randomIndex)
    ->Unit(benchmark::kMillisecond);

// A tree searched by name after each change: the first search after a change
// walks until it finds its node, the second builds the index. A round of a
// change and the searches that rebuild the index should cost no more than a
// couple of walks over the tree that hash every name, the least any rebuild
// does, whether the tree keeps its shape or another root was searched between.
constexpr uint32_t kIndexBranches = 316;

struct IndexFixture {
    Core::Ref<BenchNode> root{new BenchNode};
    Core::Node* leaf = nullptr;
    Core::Ref<BenchNode> other{new BenchNode};
    IndexFixture() {
        fixture(); // the classes
        root->setName("root");
        for (uint32_t i = 0; i < kIndexBranches; ++i) {
            Core::Ref<BenchNode> branch(new BenchNode);
            branch->setName(itemName("b", i));
            root->addChild(branch);
            for (uint32_t j = 0; j < kIndexBranches; ++j) {
                Core::Ref<BenchNode> node(new BenchNode);
                node->setName(itemName("n", i * kIndexBranches + j));
                branch->addChild(node);
            }
        }
        leaf = root->getChildren().back()->getChildren().back().get();
        other->setName("other");
    }
};

IndexFixture& indexFixture() {
    static IndexFixture f;
    return f;
}

// The change, then a search that stops at the first branch and one that
// rebuilds the index.
void rebuildRound(Core::Node& root, Core::Node& leaf) {
    leaf.setName(leaf.getName());
    benchmark::DoNotOptimize(root.find("b00000000"));
    benchmark::DoNotOptimize(root.find(leaf.getName()));
}

void BM_IndexRebuild(benchmark::State& state, bool otherRoot) {
    IndexFixture& f = indexFixture();
    for (auto _ : state) {
        rebuildRound(*f.root, *f.leaf);
        if (otherRoot)
            benchmark::DoNotOptimize(f.other->find("other"));
    }
    state.SetItemsProcessed(state.iterations() * (kIndexBranches + 1) * kIndexBranches);
}

void BM_IndexFloor(benchmark::State& state) {
    IndexFixture& f = indexFixture();
    std::vector<const Core::Node*> stack;
    for (auto _ : state) {
        uint64_t sum = 0;
        stack.assign(1, f.root.get());
        while (!stack.empty()) {
            const Core::Node* node = stack.back();
            stack.pop_back();
            sum += Core::NameIndex::hash(node->getName());
            const Core::Node::ChildList& children = node->getChildren();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.push_back(it->get());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (kIndexBranches + 1) * kIndexBranches);
}
BENCHMARK_CAPTURE(BM_IndexRebuild, same_root, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IndexRebuild, other_root, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexFloor)->Unit(benchmark::kMillisecond);

// A scene whose root holds nothing but childless spring systems, each of which
// updates its parent as it links: reading should cost the same per record
// whether the scene holds 1.6 MB of them or 160 KB.
constexpr uint32_t kSpringBytes = 1600 * 1000;

std::string springsRecord(uint32_t systems) {
    Core::Ref<SG::Group> root(new SG::Group);
    for (uint32_t i = 0; i < systems; ++i)
        root->addChild(Core::Ref<SG::Node>(new SG::SpringSystem));
    std::ostringstream out;
    Core::writeString(out, "springs");
    Core::writeObject(out, Core::Ref<SG::Node>(root));
    Core::writeUInt32(out, 0);
    return out.str();
}

struct SpringFixture {
    uint32_t many = 0;
    std::string manyRecord, fewRecord;
    SpringFixture() {
        fixture(); // the classes
        const size_t perSystem = springsRecord(2).size() - springsRecord(1).size();
        many = static_cast<uint32_t>(kSpringBytes / perSystem);
        manyRecord = springsRecord(many);
        fewRecord = springsRecord(many / 10);
    }
};

SpringFixture& springFixture() {
    static SpringFixture f;
    return f;
}

// Reads the scene as often as it takes to read as many systems as the large one holds.
void BM_ReadSprings(benchmark::State& state, std::string SpringFixture::*record, uint32_t part) {
    const SpringFixture& f = springFixture();
    std::istringstream in(f.*record);
    for (auto _ : state)
        for (uint32_t i = 0; i < part; ++i) {
            in.clear();
            in.seekg(0);
            Core::Ref<SG::Scene> scene(new SG::Scene);
            scene->read(in);
            benchmark::DoNotOptimize(scene.get());
        }
    state.SetItemsProcessed(state.iterations() * f.many);
}
BENCHMARK_CAPTURE(BM_ReadSprings, many, &SpringFixture::manyRecord, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSprings, few, &SpringFixture::fewRecord, 10)->Unit(benchmark::kMillisecond);
// ---- end of linking and numbered names --------------------------------------

} // namespace

QM_RATIO("read-many-entries", "BM_ReadPackage/many", "BM_ReadPackage/few");
QM_RATIO("read-many-children", "BM_ReadNode/many", "BM_ReadNode/few");
QM_RATIO("read-many-properties", "BM_ReadProperties/many", "BM_ReadProperties/few");
QM_RATIO("read-many-material-states", "BM_ReadMaterial/many", "BM_ReadMaterial/few");
QM_RATIO("read-many-controllers", "BM_ReadControllers/many", "BM_ReadControllers/few");
QM_RATIO("read-many-scenes", "BM_ReadScenes/many", "BM_ReadScenes/few");
QM_RATIO("read-many-textures", "BM_ReadTextures/many", "BM_ReadTextures/few");
QM_RATIO("read-many-switches", "BM_ReadSwitches/many", "BM_ReadSwitches/few");
QM_RATIO("read-colliding-names", "BM_ReadMap/colliding", "BM_ReadMap/ordinary");

// ---- Mesh files ------------------------------------------------------------
// Many small mesh files, each with a material of its own, read one after the
// other as a package does: the material library grows with every file, so a
// reader that looks at every material for each file grows quadratically. Each
// pair reads the same number of files, once as many files into one library and
// once as a few files into a library emptied between them.

namespace {

constexpr uint32_t kManyMeshFiles = 32000;
constexpr uint32_t kFewMeshFiles = 2000;

// A mesh file of 98 bytes: one vertex and one triangle on it, whose material's
// name ("m" and eight digits) no other file has; no groups.
std::string smallMeshFile(uint32_t i) {
    std::ostringstream out;
    out.write("MESH version 1.0", 16);
    Core::writeUInt32(out, 1);
    const float vertex[8] = {};
    out.write(reinterpret_cast<const char*>(vertex), sizeof vertex);
    Core::writeUInt32(out, 1);
    for (int k = 0; k < 3; ++k)
        Core::writeUInt32(out, 0);
    for (int k = 0; k < 4; ++k)
        Core::writeFloat(out, 0);
    Core::writeString(out, itemName("m", i));
    Core::writeUInt32(out, 0);
    return out.str();
}

// The smallest LightWave object whose triangle has a surface, named as above.
std::string smallLightWaveObject(uint32_t i) {
    using namespace TestLWO;
    const std::string surface = itemName("m", i);
    return form(tags({surface}) + layr(0, "l") + pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + pols({{0, 1, 2}}) +
                ptag("SURF", {{0, 0}}) + surf(surface));
}

struct MeshFiles {
    std::vector<Core::Ref<SG::MeshResource>> meshes, objects;

    MeshFiles() {
        fixture(); // the classes registered, the log dropped
        for (uint32_t i = 0; i < kManyMeshFiles; ++i) {
            meshes.emplace_back(new SG::MeshResource);
            meshes.back()->setName(itemName("mesh", i) + ".msh");
            meshes.back()->setData(smallMeshFile(i));
            objects.emplace_back(new SG::MeshResource);
            objects.back()->setName(itemName("object", i) + ".lwo");
            objects.back()->setData(smallLightWaveObject(i));
        }
    }
};

MeshFiles& meshFiles() {
    static MeshFiles f;
    return f;
}

// Reads the first count files into the mesh library, as often as it takes to
// read kManyMeshFiles; both libraries start empty for each pass.
void readMeshFiles(benchmark::State& state, std::vector<Core::Ref<SG::MeshResource>> MeshFiles::*files,
                   uint32_t count) {
    const std::vector<Core::Ref<SG::MeshResource>>& resources = meshFiles().*files;
    const uint32_t repeats = kManyMeshFiles / count;
    for (auto _ : state) {
        for (uint32_t r = 0; r < repeats; ++r) {
            for (uint32_t i = 0; i < count; ++i)
                SG::MeshLibrary::instance().load(*resources[i]);
            benchmark::DoNotOptimize(SG::MeshLibrary::instance().getMeshes().size());
            SG::MeshLibrary::destroy();
            Rend::ShaderLibrary::destroy();
        }
    }
    state.SetItemsProcessed(state.iterations() * kManyMeshFiles);
}

void BM_ReadMeshFiles(benchmark::State& state, uint32_t count) {
    readMeshFiles(state, &MeshFiles::meshes, count);
}
void BM_ReadLightWaveFiles(benchmark::State& state, uint32_t count) {
    readMeshFiles(state, &MeshFiles::objects, count);
}
BENCHMARK_CAPTURE(BM_ReadMeshFiles, many, kManyMeshFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMeshFiles, few, kFewMeshFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLightWaveFiles, many, kManyMeshFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLightWaveFiles, few, kFewMeshFiles)->Unit(benchmark::kMillisecond);

} // namespace

QM_RATIO("read-many-meshes", "BM_ReadMeshFiles/many", "BM_ReadMeshFiles/few");
QM_RATIO("read-many-lightwave-objects", "BM_ReadLightWaveFiles/many", "BM_ReadLightWaveFiles/few");
// Linking instances and clones, and numbered names.
QM_RATIO("link-many-instances", "BM_LinkScene/many", "BM_LinkScene/few");
QM_RATIO("numbered-names", "BM_FindNames/numbered", "BM_FindNames/random");
QM_RATIO("index-rebuild", "BM_IndexRebuild/same_root", "BM_IndexFloor");
QM_RATIO("index-rebuild-other-root", "BM_IndexRebuild/other_root", "BM_IndexFloor");
QM_RATIO("link-many-springs", "BM_ReadSprings/many", "BM_ReadSprings/few");
