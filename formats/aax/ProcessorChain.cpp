/*
 * Provides a doubly linked list of opaque payloads that disposes of them by a chosen mode, and a
 * chain that keeps CPluginProcessor objects in that list and runs them in the order they were
 * added. The list remembers a cursor node and its position, so At walks from the last access
 * rather than from the head. ProcessBlock copies the inputs into scratch channels. Each active
 * processor reads the scratch and writes the outputs, and the outputs are then copied back into
 * the scratch to feed the next processor.
 */
#include "formats/aax/ProcessorChain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

CProcessorList::CProcessorList(int deleteMode, DeleteFunc deleteFunc)
  : mDeleteMode(deleteMode)
  , mDeleteFunc(deleteFunc)
{
}

CProcessorList::~CProcessorList()
{
  Clear();
}

void CProcessorList::Append(void* payload)
{
  auto* node = new SNode;
  node->mPayload = payload;
  node->mPrev = mTail;
  if (mTail)
    mTail->mNext = node;
  else
    mHead = node;
  mTail = node;
  mCursor = node;
  // The new node's position is the old count, so the cursor and its position stay in step.
  mCursorPos = mCount;
  ++mCount;
}

void* CProcessorList::At(int i)
{
  if (!mCursor)
    return nullptr;
  // An out-of-range i leaves the cursor at the end it reached. With three nodes, At(5) returns the
  // third payload and At(-1) returns the first.
  while (mCursorPos < i && mCursor->mNext)
  {
    mCursor = mCursor->mNext;
    ++mCursorPos;
  }
  while (mCursorPos > i && mCursor->mPrev)
  {
    mCursor = mCursor->mPrev;
    --mCursorPos;
  }
  return mCursor->mPayload;
}

void CProcessorList::Clear()
{
  SNode* node = mHead;
  while (node)
  {
    SNode* next = node->mNext;
    // Null payloads are skipped. In any mode other than the two named ones, nodes are freed but
    // payloads are not disposed of.
    if (node->mPayload)
    {
      if (mDeleteMode == kDeleteFree)
        std::free(node->mPayload);
      else if (mDeleteMode == kDeleteCallback && mDeleteFunc)
        mDeleteFunc(node->mPayload);
    }
    delete node;
    node = next;
  }
  mHead = mTail = mCursor = nullptr;
  // Resetting the position to -1 with a null cursor lets the next Append start a fresh list.
  mCursorPos = -1;
  mCount = 0;
}

CPluginProcessorChain::CPluginProcessorChain()
  : mList(CProcessorList::kDeleteCallback, &CPluginProcessorChain::DeleteProcessor)
{
}

CPluginProcessorChain::~CPluginProcessorChain() = default;

void CPluginProcessorChain::DeleteProcessor(void* processor)
{
  delete static_cast<CPluginProcessor*>(processor);
}

void CPluginProcessorChain::AddProcessor(CPluginProcessor* processor)
{
  mList.Append(processor);
}

void CPluginProcessorChain::SetIO(int inputs, int outputs, double sampleRate)
{
  mNumInputs = inputs;
  mNumOutputs = outputs;
  mSampleRate = sampleRate;
  // Walks the nodes directly instead of calling At, so the cursor does not move.
  for (auto* node = mList.Head(); node; node = node->mNext)
  {
    auto* p = static_cast<CPluginProcessor*>(node->mPayload);
    p->SetNumInputChannels(inputs);
    p->SetNumOutputChannels(outputs);
    p->SetSampleRate(sampleRate);
  }
}

CPluginProcessor* CPluginProcessorChain::GetProcessor(int i)
{
  return static_cast<CPluginProcessor*>(mList.At(i));
}

void CPluginProcessorChain::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
  // Negative channel counts count as zero.
  const int c = std::max(mNumInputs, 0);
  // Outputs receive no more channels than they have.
  const int copied = std::min(c, std::max(mNumOutputs, 0));
  if (nFrames <= 0)
    return;
  const size_t bytes = static_cast<size_t>(nFrames) * sizeof(double);
  if (mList.Count() == 0)
  {
    for (int ch = 0; ch < copied; ++ch)
      std::memcpy(outputs[ch], inputs[ch], bytes);
    return;
  }
  // The scratch is allocated on every call: c channels of nFrames doubles each.
  std::vector<std::vector<double>> scratch(static_cast<size_t>(c), std::vector<double>(static_cast<size_t>(nFrames)));
  std::vector<double*> scratchPtrs(static_cast<size_t>(c));
  for (int ch = 0; ch < c; ++ch)
  {
    scratchPtrs[static_cast<size_t>(ch)] = scratch[static_cast<size_t>(ch)].data();
    std::memcpy(scratchPtrs[static_cast<size_t>(ch)], inputs[ch], bytes);
  }
  for (auto* node = mList.Head(); node; node = node->mNext)
  {
    auto* p = static_cast<CPluginProcessor*>(node->mPayload);
    if (!p->IsActive())
      continue;
    // An inactive processor is skipped, so the next active one reads the same scratch.
    p->ProcessBlock(scratchPtrs.data(), outputs, nFrames);
    // Only `copied` channels are refreshed. With 2 inputs and 1 output, scratch channel 1 keeps
    // input channel 1 for every processor.
    for (int ch = 0; ch < copied; ++ch)
      std::memcpy(scratchPtrs[static_cast<size_t>(ch)], outputs[ch], bytes);
  }
}
