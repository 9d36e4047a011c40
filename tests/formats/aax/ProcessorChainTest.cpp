/*
 * Tests CPluginProcessorChain using GainProcessor, whose output is an affine function of its
 * input, so the values reaching the outputs show which processors ran and in what order. SetIO is
 * called before ProcessBlock and passes channel counts and sample rate to each processor, which
 * logs them into a shared vector. The chain owns the processors added to it and deletes them on
 * destruction, which mDestroyed counts. CProcessorList is checked separately for how it disposes
 * of its elements.
 */
#include "formats/aax/ProcessorChain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes input * gain + offset to each of its output channels and records
// what it was configured with.
class GainProcessor : public CPluginProcessor
{
public:
  GainProcessor(double gain, double offset, std::vector<std::string>* log, int* destroyed = nullptr)
    : mGain(gain)
    , mOffset(offset)
    , mLog(log)
    , mDestroyed(destroyed)
  {
  }
  ~GainProcessor() override
  {
    if (mDestroyed)
      ++*mDestroyed;
  }
  void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept override
  {
    for (int ch = 0; ch < mNumOutputChannels; ++ch)
      for (int i = 0; i < nFrames; ++i)
        outputs[ch][i] = inputs[ch < mNumInputChannels ? ch : 0][i] * mGain + mOffset;
  }
  void SetNumInputChannels(int n) override
  {
    mNumInputChannels = n;
    mLog->push_back("in " + std::to_string(n));
  }
  void SetNumOutputChannels(int n) override
  {
    mNumOutputChannels = n;
    mLog->push_back("out " + std::to_string(n));
  }
  void SetSampleRate(double rate) override
  {
    mSampleRate = rate;
    mLog->push_back("rate " + std::to_string(static_cast<int>(rate)));
  }
  int GetNumParams() const override { return 0; }
  void SetParam(int, double) override {}
  double GetParam(int) const override { return 0.0; }
  bool GetName(char* dst) const override
  {
    dst[0] = 0;
    return true;
  }

  double mGain;
  double mOffset;
  std::vector<std::string>* mLog;
  // Optional; when set, the destructor increments it so tests can count deletions.
  int* mDestroyed;
};

struct Buffers
{
  Buffers(int channels, int frames, double fill)
    : mData(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames), fill))
  {
    // mPtrs points into the inner vectors, which are never resized afterwards, so the pointer
    // table stays valid.
    for (auto& c : mData)
      mPtrs.push_back(c.data());
  }
  std::vector<std::vector<double>> mData;
  std::vector<double*> mPtrs;
};
} // namespace

TEST(CPluginProcessorChain, ProcessesThroughNoOneInactiveOrTwoActiveProcessors)
{
  std::vector<std::string> log;
  const struct
  {
    const char* name;
    std::vector<std::pair<double, double>> processors; // gain, offset
    std::vector<bool> active;
    double expected;
  } cases[] = {
    {"empty chain copies the inputs", {}, {}, 3.0},
    {"one inactive leaves the outputs", {{2.0, 0.0}}, {false}, -1.0},
    {"two active run in order", {{2.0, 0.0}, {1.0, 1.0}}, {true, true}, 7.0},
    {"inactive ones are skipped", {{2.0, 0.0}, {10.0, 0.0}, {1.0, 1.0}}, {true, false, true}, 7.0},
  };
  // With inputs of 3, two active processors give 3*2+0=6 and then 6*1+1=7. An inactive gain-10
  // processor in the middle would turn that into 61 if it ran. An empty chain copies the inputs,
  // while a lone inactive processor leaves the outputs at -1.
  for (const auto& c : cases)
  {
    CPluginProcessorChain chain;
    for (size_t i = 0; i < c.processors.size(); ++i)
    {
      // Passed to the chain, which deletes it when the chain goes out of scope.
      auto* p = new GainProcessor(c.processors[i].first, c.processors[i].second, &log);
      p->SetActive(c.active[i]);
      chain.AddProcessor(p);
    }
    chain.SetIO(2, 2, 48000.0);
    Buffers in(2, 8, 3.0);
    Buffers out(2, 8, -1.0);
    chain.ProcessBlock(in.mPtrs.data(), out.mPtrs.data(), 8);
    for (const auto& channel : out.mData)
      for (double v : channel)
        ASSERT_EQ(v, c.expected) << c.name;
    // The input buffers must be left unchanged even when several processors run.
    EXPECT_EQ(in.mData[0][0], 3.0) << c.name;
  }
}

TEST(CPluginProcessorChain, FewerOutputsThanInputsGetOnlyTheirOwnChannels)
{
  std::vector<std::string> log;
  for (const bool withProcessor : {false, true})
  {
    CPluginProcessorChain chain;
    if (withProcessor)
      chain.AddProcessor(new GainProcessor(2.0, 0.0, &log));
    chain.SetIO(2, 1, 44100.0);
    Buffers in(2, 4, 1.0);
    // The output table has one channel; the pointer after it is a guard that
    // must not be written.
    Buffers out(2, 4, -1.0);
    chain.ProcessBlock(in.mPtrs.data(), out.mPtrs.data(), 4);
    // Only channel 0 is written: doubled to 2 with the processor, copied as 1 without it.
    EXPECT_EQ(out.mData[0][0], withProcessor ? 2.0 : 1.0);
    for (double v : out.mData[1])
      EXPECT_EQ(v, -1.0) << withProcessor;
  }
}

TEST(CPluginProcessorChain, SetIOReachesEveryProcessorInOrder)
{
  std::vector<std::string> log;
  CPluginProcessorChain chain;
  chain.AddProcessor(new GainProcessor(1.0, 0.0, &log));
  chain.AddProcessor(new GainProcessor(1.0, 0.0, &log));
  chain.SetIO(1, 2, 96000.0);
  EXPECT_EQ(log, (std::vector<std::string>{"in 1", "out 2", "rate 96000", "in 1", "out 2", "rate 96000"}));
}

TEST(CPluginProcessorChain, GetProcessorStopsAtEitherEndAndTheChainDeletesItsProcessors)
{
  std::vector<std::string> log;
  int destroyed = 0;
  {
    CPluginProcessorChain chain;
    EXPECT_EQ(chain.GetProcessor(0), nullptr);
    EXPECT_EQ(chain.NumProcessors(), 0);
    CPluginProcessor* p[3];
    for (auto*& q : p)
    {
      q = new GainProcessor(1.0, 0.0, &log, &destroyed);
      chain.AddProcessor(q);
    }
    EXPECT_EQ(chain.NumProcessors(), 3);
    const struct
    {
      int index;
      int expected;
    } walks[] = {{0, 0}, {2, 2}, {1, 1}, {7, 2}, {-4, 0}, {2, 2}, {1, 1}};
    for (const auto& w : walks)
      EXPECT_EQ(chain.GetProcessor(w.index), p[w.expected]) << w.index;
  }
  // Checked after the chain's scope ends: each of the three processors was deleted once.
  EXPECT_EQ(destroyed, 3);
}

TEST(CProcessorList, DeleteModes)
{
  // Static so the capture-free lambda can still count, since it must convert to a plain function
  // pointer.
  static int callbacks = 0;
  {
    CProcessorList list(CProcessorList::kDeleteCallback, [](void*) { ++callbacks; });
    int a = 0, b = 0;
    list.Append(&a);
    list.Append(&b);
  }
  // The callback ran once per element when the list was destroyed.
  EXPECT_EQ(callbacks, 2);
  {
    CProcessorList list(CProcessorList::kDeleteFree, nullptr);
    // With kDeleteFree the list releases the block itself, so the test does not call free.
    list.Append(std::malloc(16)); // freed by the list
  }
  {
    int kept = 5;
    CProcessorList list(0, [](void*) { ++callbacks; });
    list.Append(&kept);
    EXPECT_EQ(list.At(0), &kept);
  }
  // Mode 0 never calls the callback, so the count is unchanged, and elements stay reachable
  // through At until then.
  EXPECT_EQ(callbacks, 2);
}
