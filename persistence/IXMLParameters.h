#pragma once
// The parameter XML: the whole parameter set as a PresetXMLTree document,
// stored in a byte chunk as an int32 byte count followed by the text
// (ParamXMLString), and the PresetChunk that carries it in preset records.
//
// Threads: the caller's. The state writer and reader run on the threads on
// which the host saves and restores state, the preset builders on the
// constructing thread; none of them locks or keeps state between calls.

#include <cstdarg>
#include <span>
#include <string>
#include <vector>

class IByteChunk;
class IPluginBase;
struct IPreset;

// One entry of a parameter filter or reset list; a list ends with an entry
// whose index is kParamListEnd. A list whose first index is
// kParamListPresetParams stands for every parameter with IParam's preset flag.
struct SParamListEntry
{
  int mIdx;
};
constexpr int kParamListEnd = -1;
constexpr int kParamListPresetParams = -2;

// The list that holds only its end entry.
extern const SParamListEntry kEmptyParamList[1];

// True when parameter `paramIdx` belongs to `list` (see above); false for a
// null list.
bool ParamListContains(const IPluginBase& plug, const SParamListEntry* list, int paramIdx);

// The value-array entry of a parameter that nothing has set; replaced by the
// parameter's default when a preset record is built.
constexpr double kUnsetParamValue = 9.999e-8;

// A value for one parameter, as the preset builders take them.
struct SNamedParamValue
{
  int mIdx;
  double mValue;
};

// Reads `count` (index, value) pairs from a variable argument list: an int
// index, then the value as an int for bool, int and enum parameters and as a
// double for the others. Reading stops at the first index outside the
// parameter list: the type of its value, and so where the next pair starts,
// is unknown.
std::vector<SNamedParamValue> ReadNamedParamValues(const IPluginBase& plug, int count, va_list args);

class IXMLParameters
{
public:
  // Appends the current parameter values (IPluginBase::GetStateValue), with
  // framework preset 0's name, as a ParamXMLString. True; false (nothing appended) only if no text came out.
  static bool SerializeParams2XMLString(const IPluginBase& plug, IByteChunk& chunk);

  // The same with parameter i's value taken from values[i] (a missing or
  // non-finite entry gives the default) and the given preset name.
  static bool SerializePresetParams2XMLString(const IPluginBase& plug, std::span<const double> values,
                                              IByteChunk& chunk, const char* presetName = "");

  // Reads the ParamXMLString at `startPos`, checks the whole document and only
  // then copies its preset name into framework preset 0, sets the values and
  // signals a parameter reset with kPresetRecall. With `filter`, only the
  // parameters of `list` take a value. Returns the position after the string,
  // or 0 with nothing changed when anything fails.
  static int UnSerializeXMLString2Params(IPluginBase& plug, const IByteChunk& chunk, int startPos, bool filter,
                                         const SParamListEntry* list);

  // Index of the first parameter named `name` (byte for byte), or -1.
  static int FindParamIdx(const IPluginBase& plug, const char* name);
};

// Appends a PresetChunk ("RIFF" container with the "NPCS" parameter section
// only) built from `values`: entries still equal to kUnsetParamValue become
// the parameters' defaults first.
void AssemblePresetChunk(const IPluginBase& plug, std::vector<double>& values, IByteChunk& chunk,
                         const char* presetName);

// Marks `preset` initialised, names it and gives it a PresetChunk with the
// given values and every other parameter at its default.
void FillPresetRecord(const IPluginBase& plug, IPreset& preset, const char* name,
                      std::span<const SNamedParamValue> values);
