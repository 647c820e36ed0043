/*
 * Fills the process's class factory with the scene classes, so that objects can be created from a
 * class name. Each entry joins three things: the type, its name as a string, and a newly allocated
 * creator object for that type. Registration happens when registerClasses is called, not during
 * static initialisation, so the call has to come before anything asks the factory for one of these
 * names. Since it names each class directly, this source depends on the headers of all of them.
 */
#include "scene/Classes.h"

#include "core/Factory.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/ScenePPL.h"
#include "scene/Switch.h"
#include "scene/deformers/BendPole.h"
#include "scene/deformers/Faces.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/deformers/Lagging.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/NoiseMelt.h"
#include "scene/deformers/Skin.h"
#include "scene/deformers/TaperTwist.h"
#include "scene/deformers/Waves.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/BevelModel.h"
#include "scene/geometry/Billboard.h"
#include "scene/geometry/Clone.h"
#include "scene/geometry/LightShaft.h"
#include "scene/geometry/ParticleMesh.h"
#include "scene/geometry/Pipe.h"
#include "scene/geometry/Ribbon.h"
#include "scene/geometry/SplineMesh.h"
#include "scene/geometry/SplineOutline.h"
#include "scene/geometry/Terrain.h"
#include "scene/systems/Boids.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/Fractals.h"
#include "scene/systems/IFS.h"
#include "scene/systems/MetaBalls.h"
#include "scene/systems/Octree.h"
#include "scene/systems/PaperSpline.h"
#include "scene/systems/ParticleEmitters.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"
#include "scene/systems/Road.h"
#include "scene/systems/Snake.h"
#include "scene/systems/SoftMesh.h"
#include "scene/systems/SpringSystem.h"

namespace SG {

// One line per class.
void registerClasses() {
    // The entries go into the shared factory instance and outlast this function. Nothing here
    // remembers an earlier call: a second one would allocate a new set of creators and register
    // the names again.
    Core::Factory& factory = Core::Factory::instance();
    // The creator types of the cameras come from the CORE_CREATOR lines in scene/Camera.h. A new
    // class therefore needs three things: that line in its header, the header included above, and
    // an entry here. The compiler does not compare the string with the type, so a misspelt name
    // still builds and the class is then registered under the wrong one.
    factory.registerClass<PerspectiveCamera>("PerspectiveCamera", new PerspectiveCameraCreator);
    factory.registerClass<PolarCamera>("PolarCamera", new PolarCameraCreator);
    // Controllers get entries of their own, like nodes. This one can be created without a camera:
    // its constructor only declares variables, and the owner is looked up when it is applied.
    factory.registerClass<PolarCameraController>("PolarCameraController", new PolarCameraControllerCreator);
    factory.registerClass<CabinetCamera>("CabinetCamera", new CabinetCameraCreator);
    // Camera itself has no entry because computeFrustum is pure virtual there, so no object of
    // that type can exist. PerspectiveLens has none either: it is a base that lends its fields to
    // the perspective and polar cameras.
    factory.registerClass<OrthographicCamera>("OrthographicCamera", new OrthographicCameraCreator);
    factory.registerClass<Switch>("Switch", new SwitchCreator);
    factory.registerClass<SwitchController>("SwitchController", new SwitchControllerCreator);
    factory.registerClass<Group>("Group", new GroupCreator);
    // Declared in scene/Camera.h with the cameras, though its entry stands apart from theirs. It
    // acts on a PerspectiveCamera owner; the field of view of a PolarCamera is driven by
    // PolarCameraController.
    factory.registerClass<FieldOfViewController>("FieldOfViewController", new FieldOfViewControllerCreator);
    factory.registerClass<TransformController>("TransformController", new TransformControllerCreator);
    factory.registerClass<DrawableController>("DrawableController", new DrawableControllerCreator);
    factory.registerClass<Mesh>("Mesh", new MeshCreator);
    factory.registerClass<Model>("Model", new ModelCreator);
    factory.registerClass<MeshResource>("MeshResource", new MeshResourceCreator);
    factory.registerClass<DirectionalLight>("DirectionalLight", new DirectionalLightCreator);
    factory.registerClass<SpotLight>("SpotLight", new SpotLightCreator);
    factory.registerClass<PointLight>("PointLight", new PointLightCreator);
    factory.registerClass<ProjectiveLight>("ProjectiveLight", new ProjectiveLightCreator);
    factory.registerClass<CubeLight>("CubeLight", new CubeLightCreator);
    factory.registerClass<LightController>("LightController", new LightControllerCreator);
    factory.registerClass<PointLightController>("PointLightController", new PointLightControllerCreator);
    factory.registerClass<Scene>("Scene", new SceneCreator);
    factory.registerClass<SceneResource>("SceneResource", new SceneResourceCreator);
    factory.registerClass<ScenePPL>("ScenePPL", new ScenePPLCreator);
    factory.registerClass<BendController>("BendController", new BendControllerCreator);
    factory.registerClass<Pole1DController>("Pole1DController", new Pole1DControllerCreator);
    factory.registerClass<Pole2DController>("Pole2DController", new Pole2DControllerCreator);
    // This entry and the next differ by a single character in three places. When a line is copied
    // for a new class, the template argument, the string and the creator have to change together.
    factory.registerClass<Taper1DController>("Taper1DController", new Taper1DControllerCreator);
    factory.registerClass<Taper2DController>("Taper2DController", new Taper2DControllerCreator);
    factory.registerClass<TwistController>("TwistController", new TwistControllerCreator);
    factory.registerClass<SinWaveController>("SinWaveController", new SinWaveControllerCreator);
    factory.registerClass<VortexController>("VortexController", new VortexControllerCreator);
    factory.registerClass<SinNormalController>("SinNormalController", new SinNormalControllerCreator);
    factory.registerClass<WaveController>("WaveController", new WaveControllerCreator);
    factory.registerClass<PerlinController>("PerlinController", new PerlinControllerCreator);
    factory.registerClass<MeltController>("MeltController", new MeltControllerCreator);
    factory.registerClass<VectorSlimeController>("VectorSlimeController", new VectorSlimeControllerCreator);
    factory.registerClass<LazyPointsController>("LazyPointsController", new LazyPointsControllerCreator);
    factory.registerClass<BevelController>("BevelController", new BevelControllerCreator);
    factory.registerClass<ExtrudeController>("ExtrudeController", new ExtrudeControllerCreator);
    factory.registerClass<MorphController>("MorphController", new MorphControllerCreator);
    // Entries are neither alphabetical nor split strictly by kind, so search for the name before
    // adding one. No call uses the result of an earlier one, and nothing in this function relies
    // on their order.
    factory.registerClass<Bone>("Bone", new BoneCreator);
    factory.registerClass<SkinController>("SkinController", new SkinControllerCreator);
    factory.registerClass<IKJoint>("IKJoint", new IKJointCreator);
    factory.registerClass<IKGoal>("IKGoal", new IKGoalCreator);
    factory.registerClass<IKController>("IKController", new IKControllerCreator);
    factory.registerClass<Billboard>("Billboard", new BillboardCreator);
    factory.registerClass<ParticleMesh>("ParticleMesh", new ParticleMeshCreator);
    factory.registerClass<BevelModel>("BevelModel", new BevelModelCreator);
    factory.registerClass<BevelModelController>("BevelModelController", new BevelModelControllerCreator);
    // The strings carry no namespace. A class called Array in another namespace would need a
    // different string to stay distinct from this one in the same factory.
    factory.registerClass<Array>("Array", new ArrayCreator);
    factory.registerClass<RadialArray>("RadialArray", new RadialArrayCreator);
    factory.registerClass<RadialArrayController>("RadialArrayController", new RadialArrayControllerCreator);
    factory.registerClass<Clone>("Clone", new CloneCreator);
    factory.registerClass<Instance>("Instance", new InstanceCreator);
    factory.registerClass<InstanceController>("InstanceController", new InstanceControllerCreator);
    factory.registerClass<SplineMesh>("SplineMesh", new SplineMeshCreator);
    factory.registerClass<SplineMeshController>("SplineMeshController", new SplineMeshControllerCreator);
    factory.registerClass<Ribbon>("Ribbon", new RibbonCreator);
    factory.registerClass<Particles>("Particles", new ParticlesCreator);
    factory.registerClass<RadialForce>("RadialForce", new RadialForceCreator);
    factory.registerClass<ReflectionPlane>("ReflectionPlane", new ReflectionPlaneCreator);
    factory.registerClass<ReflectionSphere>("ReflectionSphere", new ReflectionSphereCreator);
    factory.registerClass<ReflectionMesh>("ReflectionMesh", new ReflectionMeshCreator);
    factory.registerClass<Force>("Force", new ForceCreator);
    factory.registerClass<ForceToVelocity>("ForceToVelocity", new ForceToVelocityCreator);
    factory.registerClass<VortexForce>("VortexForce", new VortexForceCreator);
    factory.registerClass<SplineOutline>("SplineOutline", new SplineOutlineCreator);
    // One entry on two lines; the creator is still the second argument of the same call.
    factory.registerClass<SplineOutlineController>("SplineOutlineController",
                                                   new SplineOutlineControllerCreator);
    factory.registerClass<LightShaft>("LightShaft", new LightShaftCreator);
    factory.registerClass<LightShaftController>("LightShaftController", new LightShaftControllerCreator);
    factory.registerClass<Terrain>("Terrain", new TerrainCreator);
    factory.registerClass<TerrainController>("TerrainController", new TerrainControllerCreator);
    factory.registerClass<Pipe>("Pipe", new PipeCreator);
    factory.registerClass<Road>("Road", new RoadCreator);
    factory.registerClass<PaperSpline>("PaperSpline", new PaperSplineCreator);
    factory.registerClass<Snake>("Snake", new SnakeCreator);
    factory.registerClass<SnakeController>("SnakeController", new SnakeControllerCreator);
    factory.registerClass<Boids>("Boids", new BoidsCreator);
    factory.registerClass<BoidsController>("BoidsController", new BoidsControllerCreator);
    // Related classes are listed one by one, since a creator belongs to a single type. An entry
    // for one emitter does not make another available by name.
    factory.registerClass<BubbleEmitter>("BubbleEmitter", new BubbleEmitterCreator);
    factory.registerClass<FireEmitter>("FireEmitter", new FireEmitterCreator);
    factory.registerClass<NewtonEmitter>("NewtonEmitter", new NewtonEmitterCreator);
    factory.registerClass<RainEmitter>("RainEmitter", new RainEmitterCreator);
    factory.registerClass<SmokeEmitter>("SmokeEmitter", new SmokeEmitterCreator);
    factory.registerClass<SphereEmitter>("SphereEmitter", new SphereEmitterCreator);
    factory.registerClass<BrownianEmitter>("BrownianEmitter", new BrownianEmitterCreator);
    factory.registerClass<SplineEmitter>("SplineEmitter", new SplineEmitterCreator);
    factory.registerClass<ParticleEmitterController>("ParticleEmitterController",
                                                     new ParticleEmitterControllerCreator);
    factory.registerClass<SpringSystem>("SpringSystem", new SpringSystemCreator);
    factory.registerClass<SpringSystemController>("SpringSystemController",
                                                  new SpringSystemControllerCreator);
    factory.registerClass<SoftMesh>("SoftMesh", new SoftMeshCreator);
    // The tree and its two node types are three separate names, so each can be asked for by
    // itself. Renaming one of these strings changes what a caller must ask for, even if the C++
    // class keeps its name.
    factory.registerClass<Octree>("Octree", new OctreeCreator);
    factory.registerClass<OctreeInternalNode>("OctreeInternalNode", new OctreeInternalNodeCreator);
    factory.registerClass<OctreeLeafNode>("OctreeLeafNode", new OctreeLeafNodeCreator);
    factory.registerClass<CubeGrid>("CubeGrid", new CubeGridCreator);
    factory.registerClass<MetaBall>("MetaBall", new MetaBallCreator);
    factory.registerClass<MetaBallMesh>("MetaBallMesh", new MetaBallMeshCreator);
    factory.registerClass<MetaBallMeshController>("MetaBallMeshController",
                                                  new MetaBallMeshControllerCreator);
    factory.registerClass<FractalSystem>("FractalSystem", new FractalSystemCreator);
    // Each iterator has its own entry beside the system's, so adding an iterator class means
    // adding a line here and leaves the FractalSystem entry as it is.
    factory.registerClass<GingerbreadFractalIterator>("GingerbreadFractalIterator",
                                                      new GingerbreadFractalIteratorCreator);
    factory.registerClass<BarnsleyFernFractalIterator>("BarnsleyFernFractalIterator",
                                                       new BarnsleyFernFractalIteratorCreator);
    factory.registerClass<JuliaFractalIterator>("JuliaFractalIterator", new JuliaFractalIteratorCreator);
    factory.registerClass<MandelbrotFractalIterator>("MandelbrotFractalIterator",
                                                     new MandelbrotFractalIteratorCreator);
    factory.registerClass<SierpinskiFractalIterator>("SierpinskiFractalIterator",
                                                     new SierpinskiFractalIteratorCreator);
    factory.registerClass<PopcornFractalIterator>("PopcornFractalIterator",
                                                  new PopcornFractalIteratorCreator);
    factory.registerClass<IFSSystem>("IFSSystem", new IFSSystemCreator);
    // The function returns nothing and keeps no pointer to the creators it allocated; from here on
    // they are reached through the factory.
    factory.registerClass<IFSSystemController>("IFSSystemController", new IFSSystemControllerCreator);
}

} // namespace SG
