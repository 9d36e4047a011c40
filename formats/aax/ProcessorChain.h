#pragma once
// A chain of engine processors run one after another, over a doubly linked
// list that owns its payloads. Carried by the AAX deliverable only; nothing
// in the system builds a chain.
//
// Threads: one thread at a time per chain. ProcessBlock allocates its scratch
// channels, so it is not for the audio thread.

#include "engine/PluginProcessor.h"

class CProcessorList
{
public:
  enum EDeleteMode
  {
    kDeleteFree = 1,     // std::free the payload (malloc memory) without a destructor
    kDeleteCallback = 2, // hand the payload to the delete callback
  };
  using DeleteFunc = void (*)(void* payload);

  struct SNode
  {
    int mTag = 0;
    void* mPayload = nullptr;
    SNode* mNext = nullptr;
    SNode* mPrev = nullptr;
  };

  CProcessorList(int deleteMode, DeleteFunc deleteFunc);
  ~CProcessorList();
  CProcessorList(const CProcessorList&) = delete;
  CProcessorList& operator=(const CProcessorList&) = delete;

  // A new node at the tail; the cursor moves to it.
  void Append(void* payload);
  // The payload at position i, walking from the cursor; the walk stops at
  // either end. Null for an empty list.
  void* At(int i);
  int Count() const { return mCount; }
  SNode* Head() const { return mHead; }
  // Disposes of every payload by the delete mode and frees every node.
  void Clear();

private:
  SNode* mHead = nullptr;
  SNode* mTail = nullptr;
  SNode* mCursor = nullptr;
  int mCursorPos = -1;
  int mCount = 0;
  int mDeleteMode;
  DeleteFunc mDeleteFunc;
};

class CPluginProcessorChain
{
public:
  CPluginProcessorChain();
  // Deletes every processor of the chain.
  ~CPluginProcessorChain();
  CPluginProcessorChain(const CPluginProcessorChain&) = delete;
  CPluginProcessorChain& operator=(const CPluginProcessorChain&) = delete;

  // Takes ownership of `processor` (allocated with new) and appends it.
  void AddProcessor(CPluginProcessor* processor);
  // Stores the counts and rate and passes them to every processor in order.
  void SetIO(int inputs, int outputs, double sampleRate);
  // The processor at i; an index past either end yields the last (first)
  // one, an empty chain none.
  CPluginProcessor* GetProcessor(int i);
  int NumProcessors() const { return mList.Count(); }
  // `inputs` holds the chain's input channels, `outputs` its output channels.
  // The outputs hold the last active processor's result; an empty chain
  // copies the inputs; a chain whose processors are all inactive leaves the
  // outputs as they were. Only as many channels as both sides have are
  // copied into the outputs.
  void ProcessBlock(double** inputs, double** outputs, int nFrames);

  static void DeleteProcessor(void* processor);

private:
  int mNumInputs = 0;
  int mNumOutputs = 0;
  double mSampleRate = 0.0;
  CProcessorList mList;
};
