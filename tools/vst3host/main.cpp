// velmora_vst3_host <bundle.vst3> [host name]
// Loads the bundle like a DAW, lists its classes and buses, runs one second
// of stereo noise through the first class at 48 kHz and prints the output's
// peak and the reported latency.
//
// velmora_vst3_host --window <bundle.vst3> [seconds]
// Shows the first class's editor in a window of its own on $DISPLAY, driven
// by the host's run loop, until the window is closed or the seconds (if
// given) have passed, then lists the parameters whose values the host now
// sees away from their defaults ("changed: <title> = <normalized>"). Exit
// status 3 when the plug-in offers no editor.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "pluginterfaces/gui/iplugview.h"
#include "tools/vst3host/HostWindow.h"
#include "tools/vst3host/VST3TestHost.h"

using namespace velmora::vst3host;
using namespace Steinberg;

namespace {

void PrintChangedParameters(Vst::IEditController& controller)
{
  for (int32 i = 0; i < controller.getParameterCount(); ++i)
  {
    Vst::ParameterInfo info{};
    if (controller.getParameterInfo(i, info) != kResultOk)
      continue;
    const double value = controller.getParamNormalized(info.id);
    if (std::fabs(value - info.defaultNormalizedValue) < 1e-9)
      continue;
    std::string title;
    for (const Vst::TChar* c = info.title; *c; ++c)
      title += *c < 0x80 ? static_cast<char>(*c) : '?';
    std::printf("changed: %s = %.6f\n", title.c_str(), value);
  }
}

int RunWindow(const char* bundle, double seconds)
{
  std::string error;
  auto module = CVST3Module::Load(bundle, error);
  if (!module)
  {
    std::fprintf(stderr, "cannot load %s: %s\n", bundle, error.c_str());
    return 1;
  }
  PClassInfo info;
  if (module->Factory()->countClasses() < 1 || module->Factory()->getClassInfo(0, &info) != kResultOk)
    return 1;
  auto instance = CVST3Instance::Create(*module, info.cid, "Velmora3 Test Host", error);
  if (!instance)
  {
    std::fprintf(stderr, "cannot create %s: %s\n", info.name, error.c_str());
    return 1;
  }
  IPlugView* view = instance->Controller()->createView(Vst::ViewType::kEditor);
  if (!view)
  {
    std::printf("no editor\n");
    return 3;
  }
  auto window = CX11HostWindow::Create(650, 470, error);
  if (!window)
  {
    view->release();
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (window->Attach(view) != kResultOk)
  {
    view->release();
    std::fprintf(stderr, "the editor refused the window\n");
    return 1;
  }
  std::printf("editor: window 0x%lx, %d x %d\n", window->ChildWindow(), window->Width(), window->Height());
  std::fflush(stdout);
  window->RunLoop().RunUntil([&] { return window->CloseRequested(); },
                             seconds > 0.0 ? static_cast<int>(seconds * 1000.0) : 1 << 30);
  window->Remove();
  view->release();
  PrintChangedParameters(*instance->Controller());
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc >= 3 && std::strcmp(argv[1], "--window") == 0)
    return RunWindow(argv[2], argc > 3 ? std::atof(argv[3]) : 0.0);
  if (argc < 2)
  {
    std::fprintf(stderr, "usage: %s <bundle.vst3> [host name]\n       %s --window <bundle.vst3> [seconds]\n", argv[0], argv[0]);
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
