/*
 * Loads a plug-in bundle's shared library and factory, and wraps one created component with its
 * processor and controller interfaces. Load resolves the binary, calls ModuleEntry and takes the
 * factory. The module's destructor releases the factory, calls ModuleExit and unloads the library.
 * Create builds the component, queries the other interfaces from the same object, initialises it
 * with the host application and attaches the recording handler. Callers then call Prepare, Process
 * for each block and Stop; the destructor stops the instance and tears it down in reverse order.
 */
#include "tools/vst3host/VST3TestHost.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "public.sdk/source/common/memorystream.h"

namespace velmora::vst3host {

using namespace Steinberg;

namespace {

using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

// Returns the interface with the reference queryInterface added, which the caller must release, or
// null for a null object or an unsupported interface.
template <typename Interface>
Interface* Query(FUnknown* object)
{
  void* obj = nullptr;
  if (object && object->queryInterface(Interface::iid, &obj) == kResultOk)
    return static_cast<Interface*>(obj);
  return nullptr;
}

} // namespace

std::unique_ptr<CVST3Module> CVST3Module::Load(const std::string& bundlePath, std::string& error)
{
  namespace fs = std::filesystem;
  const fs::path bundle(bundlePath);
  // "/x/Synth.vst3" gives "/x/Synth.vst3/Contents/x86_64-linux/Synth.so": stem drops the ".vst3".
  const fs::path binary = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
  // Created before dlopen, so each early return frees the module through its destructor.
  std::unique_ptr<CVST3Module> module(new CVST3Module);
  module->mLibrary = dlopen(binary.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!module->mLibrary)
  {
    const char* reason = dlerror();
    error = reason ? reason : "dlopen failed";
    return nullptr;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(module->Symbol("ModuleEntry"));
  auto getFactory = reinterpret_cast<GetFactoryProc>(module->Symbol("GetPluginFactory"));
  if (!entry || !getFactory)
  {
    error = "module lacks ModuleEntry or GetPluginFactory";
    return nullptr;
  }
  if (!entry(module->mLibrary))
  {
    error = "ModuleEntry failed";
    return nullptr;
  }
  module->mFactory = getFactory();
  if (!module->mFactory)
  {
    error = "GetPluginFactory returned no factory";
    return nullptr;
  }
  return module;
}

CVST3Module::~CVST3Module()
{
  // The factory is released before ModuleExit and dlclose, since its code lives in the library.
  if (mFactory)
    mFactory->release();
  if (mLibrary)
  {
    if (auto exitProc = reinterpret_cast<ModuleExitProc>(Symbol("ModuleExit")))
      exitProc();
    dlclose(mLibrary);
  }
}

void* CVST3Module::Symbol(const char* name) const
{
  return mLibrary ? dlsym(mLibrary, name) : nullptr;
}

bool CVST3Module::FindClass(const std::string& name, TUID cid) const
{
  // mFactory is non-null for any module Load returned. The first class whose name matches exactly
  // wins.
  for (int32 i = 0; i < mFactory->countClasses(); ++i)
  {
    PClassInfo info;
    if (mFactory->getClassInfo(i, &info) == kResultOk && name == info.name)
    {
      std::memcpy(cid, info.cid, sizeof(TUID));
      return true;
    }
  }
  return false;
}

std::unique_ptr<CVST3Instance> CVST3Instance::Create(CVST3Module& module, const TUID cid,
                                                     const std::string& hostName, std::string& error,
                                                     bool offerRunLoop)
{
  // A failure after this point hands back the partly built instance to its destructor.
  // mInitialized stays false until initialize succeeds, so terminate is not called on a component
  // that was never initialised.
  std::unique_ptr<CVST3Instance> instance(new CVST3Instance(hostName, offerRunLoop));
  void* obj = nullptr;
  if (module.Factory()->createInstance(reinterpret_cast<FIDString>(cid), Vst::IComponent::iid, &obj) != kResultOk ||
      !obj)
  {
    error = "createInstance failed";
    return nullptr;
  }
  instance->mComponent = static_cast<Vst::IComponent*>(obj);
  // Both come from the component object itself, so a component without IEditController fails here.
  instance->mProcessor = Query<Vst::IAudioProcessor>(instance->mComponent);
  instance->mController = Query<Vst::IEditController>(instance->mComponent);
  if (!instance->mProcessor || !instance->mController)
  {
    error = "component lacks IAudioProcessor or IEditController";
    return nullptr;
  }
  if (instance->mComponent->initialize(&instance->mHostApp) != kResultOk)
  {
    error = "initialize failed";
    return nullptr;
  }
  instance->mInitialized = true;
  instance->mHandler.mProcessor = instance->mProcessor;
  instance->mController->setComponentHandler(&instance->mHandler);
  return instance;
}

CVST3Instance::~CVST3Instance()
{
  // Processing stops before teardown. The handler is detached before the controller is released,
  // and each queried interface is released once.
  Stop();
  if (mController)
  {
    mController->setComponentHandler(nullptr);
    mController->release();
  }
  if (mProcessor)
    mProcessor->release();
  if (mComponent)
  {
    if (mInitialized)
      mComponent->terminate();
    mComponent->release();
  }
}

tresult CVST3Instance::SetBusArrangements(std::vector<Vst::SpeakerArrangement> inputs,
                                          std::vector<Vst::SpeakerArrangement> outputs)
{
  // The vectors are taken by value, so their buffers stay valid for this call. An empty vector
  // passes a count of 0.
  return mProcessor->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()), outputs.data(),
                                        static_cast<int32>(outputs.size()));
}

tresult CVST3Instance::Prepare(double sampleRate, int maxBlock, bool use64Bit, int32 processMode)
{
  mProcessMode = processMode;
  // Fields in order: process mode, symbolic sample size, max samples per block, sample rate.
  Vst::ProcessSetup setup{processMode, use64Bit ? Vst::kSample64 : Vst::kSample32, maxBlock, sampleRate};
  tresult result = mProcessor->setupProcessing(setup);
  if (result != kResultOk)
    return result;
  result = mComponent->setActive(true);
  if (result != kResultOk)
    return result;
  // Set once activation succeeds, so Stop deactivates even when setProcessing fails.
  mActive = true;
  // Only kResultFalse from setProcessing is reported; any other result counts as success.
  return mProcessor->setProcessing(true) == kResultFalse ? kResultFalse : kResultOk;
}

tresult CVST3Instance::Stop()
{
  // Returns kResultOk without any call when not active, so a second Stop does nothing. The
  // setProcessing result is ignored; the setActive(false) result is returned.
  if (!mActive)
    return kResultOk;
  mActive = false;
  mProcessor->setProcessing(false);
  return mComponent->setActive(false);
}

tresult CVST3Instance::Process(const SBlock& block, std::vector<std::vector<double>>& outputs)
{
  const int n = block.mNumSamples;
  // A negative sample count copies no frames, but n still goes unchanged into data.numSamples.
  const size_t frames = static_cast<size_t>(n > 0 ? n : 0);
  const size_t numIn = block.mInputs.size();
  const size_t numOut = static_cast<size_t>(block.mOutputChannels);

  std::vector<std::vector<float>> in32(numIn), out32(numOut);
  std::vector<std::vector<double>> in64(numIn), out64(numOut);
  std::vector<void*> inPtrs(numIn), outPtrs(numOut);
  for (size_t c = 0; c < numIn; ++c)
  {
    // Each input channel must hold at least `frames` samples; only the first `frames` are used.
    in64[c].assign(block.mInputs[c].begin(), block.mInputs[c].begin() + static_cast<std::ptrdiff_t>(frames));
    in32[c].assign(in64[c].begin(), in64[c].end());
    inPtrs[c] = block.m64Bit ? static_cast<void*>(in64[c].data()) : static_cast<void*>(in32[c].data());
  }
  for (size_t c = 0; c < numOut; ++c)
  {
    out64[c].assign(frames, -7.0); // garbage the plug-in must overwrite
    out32[c].assign(frames, -7.0f);
    outPtrs[c] = block.m64Bit ? static_cast<void*>(out64[c].data()) : static_cast<void*>(out32[c].data());
  }

  Vst::AudioBusBuffers inBus, outBus;
  inBus.numChannels = static_cast<int32>(numIn);
  // channelBuffers32 and channelBuffers64 share a union in AudioBusBuffers, so this one pointer
  // serves both widths, and symbolicSampleSize tells the plug-in which is meant.
  inBus.channelBuffers64 = reinterpret_cast<Vst::Sample64**>(inPtrs.data());
  outBus.numChannels = static_cast<int32>(numOut);
  outBus.channelBuffers64 = reinterpret_cast<Vst::Sample64**>(outPtrs.data());

  CParameterChanges inChanges, outChanges;
  for (const SParamPoint& point : block.mParams)
    inChanges.Add(point);

  Vst::ProcessData data;
  data.processMode = mProcessMode;
  data.symbolicSampleSize = block.m64Bit ? Vst::kSample64 : Vst::kSample32;
  data.numSamples = n;
  // At most one bus each way: all channels go to a single input bus and a single output bus.
  data.numInputs = numIn > 0 ? 1 : 0;
  data.numOutputs = numOut > 0 ? 1 : 0;
  data.inputs = numIn > 0 ? &inBus : nullptr;
  data.outputs = numOut > 0 ? &outBus : nullptr;
  data.inputParameterChanges = &inChanges;
  data.outputParameterChanges = &outChanges;

  const tresult result = mProcessor->process(data);
  // Output changes are kept even when process fails.
  mOutputChanges = outChanges.Points();
  // Always numOut channels, converted back to double when 32-bit.
  outputs.assign(numOut, {});
  for (size_t c = 0; c < numOut; ++c)
  {
    if (block.m64Bit)
      outputs[c] = out64[c];
    else
      outputs[c].assign(out32[c].begin(), out32[c].end());
  }
  return result;
}

std::vector<uint8_t> CVST3Instance::GetState(tresult* result)
{
  MemoryStream stream;
  const tresult r = mComponent->getState(&stream);
  if (result)
    *result = r;
  const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
  // When getState wrote nothing, the stream has no buffer and the result is empty. Any bytes
  // written are returned even when getState failed.
  return data ? std::vector<uint8_t>(data, data + stream.getSize()) : std::vector<uint8_t>{};
}

tresult CVST3Instance::SetState(const std::vector<uint8_t>& bytes)
{
  // MemoryStream takes a non-const buffer. It reads from this copy, which lives through the call.
  std::vector<uint8_t> copy(bytes);
  MemoryStream stream(copy.data(), static_cast<TSize>(copy.size()));
  return mComponent->setState(&stream);
}

} // namespace velmora::vst3host
