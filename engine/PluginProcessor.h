#pragma once
// The engine's abstract audio processor. Configuration and reads run on the
// set-up or UI thread; ProcessBlock on the audio thread. Calls must not
// overlap: the owner serialises them.

#include <cstdio>

class CPluginProcessor
{
public:
  virtual ~CPluginProcessor()
  {
    if (mFileOpen && mFile)
      std::fclose(mFile);
  }

  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept = 0;
  virtual void SetNumInputChannels(int n) = 0;
  virtual void SetNumOutputChannels(int n) = 0;
  virtual void SetSampleRate(double sampleRate) = 0;
  virtual int GetNumParams() const = 0;
  virtual void SetParam(int index, double value) = 0;
  virtual void OnHookA() {}
  virtual void OnHookB() {}
  virtual double GetParam(int index) const = 0;
  virtual double GetValue(int /*index*/) const { return 0.0; }
  // Pointer into the processor's own storage, valid until it is reconfigured
  // or destroyed; nullptr for unknown indices.
  virtual double* GetBuffer(int /*index*/) { return nullptr; }
  virtual void* GetAuxData(int /*index*/) { return nullptr; }
  // dst must hold the name and its terminating zero.
  virtual bool GetName(char* dst) const = 0;
  virtual void SetActive(bool active) { mActive = active; }
  virtual bool IsActive() const { return mActive; }
  virtual void SetAuxFlag(bool flag) { mAuxFlag = flag; }
  virtual bool GetAuxFlag() const { return mAuxFlag; }
  virtual void OnHookC() {}

protected:
  CPluginProcessor() = default;
  CPluginProcessor(const CPluginProcessor&) = delete;
  CPluginProcessor& operator=(const CPluginProcessor&) = delete;

  int mNumInputChannels = 2;
  int mNumOutputChannels = 2;
  double mSampleRate = 44100.0;
  bool mFileOpen = false;
  std::FILE* mFile = nullptr; // closed by the destructor when mFileOpen
  bool mActive = true;
  bool mAuxFlag = false;
};
