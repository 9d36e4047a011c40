#pragma once
// FFTW wisdom for the convolution's single-precision transforms, built into
// the library.
//
// Estimate-mode plans cost nothing to make but run up to twice as slow as
// measured ones from 8192 points up, and measuring takes seconds, far too long
// for a plug-in's set-up. So the measured choices are made once, offline, by
// tools/fftw_wisdom, and compiled in (FFTWisdomData.cpp). The plan cache
// imports them once per process, when the module loads (FFTPlans.h); an FFTW
// that refuses them (another version or build) or a size they do not cover
// gets an estimate-mode plan instead, which is just as exact.

#include <fftw3.h>

#include <string>

// The planner rigour the wisdom was made with and is looked up at.
inline constexpr unsigned kWisdomRigour = FFTW_PATIENT;

// Transform sizes the wisdom covers: twice the engine's smallest and largest
// partition.
inline constexpr int kWisdomMinSize = 64;
inline constexpr int kWisdomMaxSize = 32768;

// The built-in wisdom text (FFTW's export format).
extern const char kConvolutionWisdom[];

// Whether this process's FFTW accepted the built-in wisdom.
bool BuiltInWisdomAccepted();

// Whether the single-precision plan of n points (complex or real, forward or
// inverse) comes from the built-in wisdom rather than from an estimate.
bool FloatPlanFromWisdom(int n, bool inverse, bool real);

// Plans every single-precision transform the convolution uses, from minSize to
// maxSize points, at kWisdomRigour and returns FFTW's wisdom text. Does not
// import the built-in wisdom. Takes about a minute; for tools/fftw_wisdom only.
std::string MeasureConvolutionWisdom(int minSize, int maxSize);
