// velmora_vst3_host <bundle.vst3> [host name]
// Loads the bundle like a DAW, lists its classes and buses, runs one second
// of stereo noise through the first class at 48 kHz and prints the output's
// peak and the reported latency.
#include <cmath>
#include <cstdio>
#include <random>

#include "tools/vst3host/VST3TestHost.h"

using namespace velmora::vst3host;
using namespace Steinberg;

int main(int argc, char** argv)
{
  if (argc < 2)
  {
    std::fprintf(stderr, "usage: %s <bundle.vst3> [host name]\n", argv[0]);
    return 2;
  }
  std::string error;
  auto module = CVST3Module::Load(argv[1], error);
  if (!module)
  {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  PFactoryInfo factoryInfo;
  module->Factory()->getFactoryInfo(&factoryInfo);
  std::printf("vendor: %s\n", factoryInfo.vendor);
  const int32 classes = module->Factory()->countClasses();
  if (classes < 1)
    return 1;
  PClassInfo info;
  module->Factory()->getClassInfo(0, &info);
  std::printf("class: %s (%s)\n", info.name, info.category);

  auto instance = CVST3Instance::Create(*module, info.cid, argc > 2 ? argv[2] : "Velmora3 Test Host", error);
  if (!instance)
  {
    std::fprintf(stderr, "cannot create %s: %s\n", info.name, error.c_str());
    return 1;
  }
  for (auto dir : {Vst::kInput, Vst::kOutput})
  {
    for (int32 b = 0; b < instance->Component()->getBusCount(Vst::kAudio, dir); ++b)
    {
      Vst::BusInfo bus;
      instance->Component()->getBusInfo(Vst::kAudio, dir, b, bus);
      std::printf("%s bus %d: %d channels\n", dir == Vst::kInput ? "input" : "output", b, bus.channelCount);
    }
  }
  constexpr int kBlock = 512;
  if (instance->Prepare(48000.0, kBlock) != kResultOk)
    return 1;
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  double peak = 0.0;
  for (int pos = 0; pos < 48000; pos += kBlock)
  {
    SBlock block;
    block.mNumSamples = kBlock;
    block.mInputs.assign(2, std::vector<double>(kBlock));
    for (auto& channel : block.mInputs)
      for (double& x : channel)
        x = noise(rng);
    std::vector<std::vector<double>> out;
    if (instance->Process(block, out) != kResultOk)
      return 1;
    for (const auto& channel : out)
      for (double x : channel)
        peak = std::fmax(peak, std::fabs(x));
  }
  std::printf("output peak: %.6f\nlatency: %u\n", peak, instance->Latency());
  return 0;
}
