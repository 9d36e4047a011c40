#pragma once
// Where the parts of a saved state lie inside a byte chunk. The state is a
// small tagged container: "RIFF" size version, "NPCM", then the sections
// "NPCS" (parameter XML), "NPE0" (capture curve) and "NPE1" (custom reference
// with its name). All integers are int32 and all reals binary64,
// little-endian; a section of odd size is followed by one pad byte.
//
// Locating is separate from applying so that a chunk is checked completely
// before anything of it is applied. Pure; any thread.

#include "framework/core/IByteChunk.h" // ReadInt32LE, ReadDoubleLE for the fields

#include <cstddef>
#include <cstdint>
#include <span>

constexpr int32_t kStateContainerVersion = 1;
constexpr int32_t kStateParamsVersion = 1;
constexpr int32_t kStateCurveVersion = 3;

struct SStateChunkLayout
{
  // The position to hand back to the framework: just after the container and
  // its pad, or where reading stopped at a tag or version that did not match;
  // -1 when the container is not wholly inside the chunk (then nothing of the
  // chunk may be applied).
  int64_t mNext = -1;

  // Position of the parameter XML string (int32 length + text); -1: absent.
  int64_t mParamsPos = -1;

  // Position of the capture magnitudes (bands doubles); -1: absent.
  int64_t mCaptureMagPos = -1;

  // Custom reference: position and byte length of the name, position of the
  // magnitudes; mReferenceMagPos -1: absent.
  int64_t mReferenceNamePos = -1;
  int32_t mReferenceNameLen = 0;
  int64_t mReferenceMagPos = -1;
};

// Locates the sections of a state chunk starting at `start`. A curve section
// counts as present only when its band count equals `bands`, it lies whole
// inside its section and the container, its name length (reference) fits, and
// every magnitude is finite. A section cut short by the container's end ends
// the reading; the result then points just after the container.
SStateChunkLayout LocateStateChunk(std::span<const uint8_t> chunk, int64_t start, int bands) noexcept;

