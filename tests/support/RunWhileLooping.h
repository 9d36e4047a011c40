#pragma once
// Runs a program to its end while a VST3 test host's run loop keeps turning.

#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "tools/vst3host/HostWindow.h"

inline int RunWhileLooping(velmora::vst3host::CX11HostWindow& host, std::vector<std::string> args)
{
  return RunProgramWith(std::move(args), [&](const std::function<bool()>& ended) {
    host.RunLoop().RunUntil(ended, 20000);
    // Events the program caused may still be on their way.
    host.RunLoop().RunFor(150);
  });
}
