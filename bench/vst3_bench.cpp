// What the VST3 wrapper adds to a block: parameter delivery, channel
// connection, sample conversion and copying around the plug-in's own
// ProcessBlock.
//
// BM_VST3Process/path:<p>/block:<n>: Velmora3 in "Idle" (both engines
// running, neutral filters, so the wrapper's share shows) at 48 kHz, stereo;
// items = frames. Path 0 calls ProcessBlock on the plug-in itself and is the
// baseline; paths 1 and 2 go through IPlugVST3::process with 64- and 32-bit
// host buffers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/vst3/IPlugVST3.h"
#include "plugin/Velmora3.h"

namespace
{
using namespace Steinberg;
using velmora::vst3::IPlugVST3;

// Sample rate given to setupProcessing in every run.
constexpr double kRate = 48000.0;

enum EPath
{
  kDirect,
  kWrapper64,
  kWrapper32
};

// Builds a fresh plug-in and wrapper per run; plug receives a raw pointer to the plug-in, which
// the wrapper owns, so it stays valid only while the returned pointer lives.
IPtr<IPlugVST3> MakeWrapper(int block, Velmora3*& plug)
{
  static const std::string folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-vst3-bench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  // Set before the plug-in is constructed, so anything it resolves through XDG_DATA_HOME lands in
  // the one temporary folder made on the first call.
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  auto owned = std::make_unique<Velmora3>(kAPIVST3);
  plug = owned.get();
  IPtr<IPlugVST3> wrapper = Steinberg::owned(new IPlugVST3(std::move(owned), nullptr));
  // initialize, setupProcessing and setActive follow the order a VST3 host uses; block becomes the
  // maximum block size.
  wrapper->initialize(nullptr);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, block, kRate};
  wrapper->setupProcessing(setup);
  wrapper->setActive(true);
  return wrapper;
}

template <typename Sample>
void ProcessThroughWrapper(benchmark::State& state, IPlugVST3& wrapper, int block)
{
  std::vector<std::vector<Sample>> in(2, std::vector<Sample>(static_cast<size_t>(block)));
  std::vector<std::vector<Sample>> out(2, std::vector<Sample>(static_cast<size_t>(block)));
  for (auto& channel : in)
    for (size_t i = 0; i < channel.size(); ++i)
      channel[i] = static_cast<Sample>((i % 97) / 200.0 - 0.25);
  Sample* inPtrs[2] = {in[0].data(), in[1].data()};
  Sample* outPtrs[2] = {out[0].data(), out[1].data()};
  Vst::AudioBusBuffers inBus, outBus;
  inBus.numChannels = outBus.numChannels = 2;
  // The buffer member used must agree with symbolicSampleSize: double uses channelBuffers64 with
  // kSample64, float the 32-bit pair.
  if constexpr (sizeof(Sample) == sizeof(double))
  {
    inBus.channelBuffers64 = inPtrs;
    outBus.channelBuffers64 = outPtrs;
  }
  else
  {
    inBus.channelBuffers32 = inPtrs;
    outBus.channelBuffers32 = outPtrs;
  }
  Vst::ProcessData data;
  data.symbolicSampleSize = sizeof(Sample) == sizeof(double) ? Vst::kSample64 : Vst::kSample32;
  data.numSamples = block;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  // The same ProcessData and buffers go to process on every iteration.
  for (auto _ : state)
  {
    wrapper.process(data);
    benchmark::DoNotOptimize(out[0].data());
  }
}

void BM_VST3Process(benchmark::State& state)
{
  const auto path = static_cast<EPath>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  Velmora3* plug = nullptr;
  IPtr<IPlugVST3> wrapper = MakeWrapper(block, plug);
  // The direct path still builds the wrapper so setup is identical, then calls ProcessBlock on the
  // plug-in with constant 0.1 input.
  if (path == kDirect)
  {
    std::vector<std::vector<double>> in(2, std::vector<double>(static_cast<size_t>(block), 0.1));
    std::vector<std::vector<double>> out(2, std::vector<double>(static_cast<size_t>(block)));
    double* ins[2] = {in[0].data(), in[1].data()};
    double* outs[2] = {out[0].data(), out[1].data()};
    for (auto _ : state)
    {
      plug->ProcessBlock(ins, outs, block);
      benchmark::DoNotOptimize(out[0].data());
    }
  }
  else if (path == kWrapper64)
    ProcessThroughWrapper<double>(state, *wrapper, block);
  else
    ProcessThroughWrapper<float>(state, *wrapper, block);
  state.SetItemsProcessed(state.iterations() * block);
  wrapper->terminate();
}

// Nine runs, three paths times blocks of 64, 256 and 1024, named e.g.
// BM_VST3Process/path:1/block:256.
void PathsAndBlocks(benchmark::internal::Benchmark* bench)
{
  bench->ArgNames({"path", "block"});
  for (int path : {kDirect, kWrapper64, kWrapper32})
    for (int block : {64, 256, 1024})
      bench->Args({path, block});
}

BENCHMARK(BM_VST3Process)->Apply(PathsAndBlocks);

} // namespace
