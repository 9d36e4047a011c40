#pragma once
// The built-in reference curves and the reference modes that select them.
// The tables are constant data: any thread may read them.

// One band density of a reference record: `mCount` centres in Hz and `mCount`
// linear magnitudes (analyser scale).
template <int kCount>
struct SEPCREFROW
{
  int mIndex;
  int mCount;
  double mFreq[kCount];
  double mMag[kCount];
};

// The reference-data record. The C-source export writes records of this type
// as text ("SEPCREFDATA2 name = { 3, 0, 12, {...},{...}, ... };"), which
// compiles against this layout. Rows hold 1, 3, 6, 12 and 24 bands per octave
// from 10 Hz; the plug-in reads only mRow2.
struct SEPCREFDATA2
{
  int mHeader; // 3
  SEPCREFROW<12> mRow0;
  SEPCREFROW<34> mRow1;
  SEPCREFROW<67> mRow2;
  SEPCREFROW<133> mRow3;
  SEPCREFROW<265> mRow4;
};

extern const SEPCREFDATA2 kBuiltinReference0;
extern const SEPCREFDATA2 kBuiltinReference1;
extern const SEPCREFDATA2 kBuiltinReference2;
extern const SEPCREFDATA2 kBuiltinReference3;

// Reference mode 4 uses the custom reference curve of the plug-in.
inline constexpr int kRefModeCustom = 4;
inline constexpr int kNumBuiltinReferences = 4;

// The built-in record a reference mode selects: modes 1, 2, 3 select
// kBuiltinReference1..3; mode 0 and every other value select
// kBuiltinReference0 (also mode 4, whose custom curve the plug-in starts as a
// copy of kBuiltinReference0).
const SEPCREFDATA2& BuiltinReferenceForMode(int mode) noexcept;
