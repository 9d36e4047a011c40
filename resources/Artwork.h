#pragma once
// The editor's bitmaps, drawn by resources/artgen at build time, under their
// double-resolution names ("background@2x.png", ...): what
// IGraphics::LoadBitmap("background.png", ...) reads. Any thread.

#include "framework/graphics/IResources.h"

const SResourceTable& VelmoraArtwork();
