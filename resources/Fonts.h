#pragma once
// The fonts linked into every binary that draws text: "Roboto-Regular.ttf",
// "DejaVuSans.ttf" and "DejaVuSans-Bold.ttf". Any thread.

#include "framework/graphics/IResources.h"

const SResourceTable& VelmoraFonts();
