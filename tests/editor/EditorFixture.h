#pragma once
// A Velmora3 instance with its real editor opened headless: the recording
// host, URL opener and file dialog, synthetic mouse events, and an artwork
// variant whose frames are flat colours that name the bitmap and the frame.

#include "editor/EditorLayout.h"
#include "framework/graphics/IGraphics.h"
#include "framework/testing/RecordingFileDialog.h"
#include "framework/testing/RecordingUrlOpener.h"
#include "plugin/Velmora3Fixture.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

// Logs every index OnParamChange receives on the UI thread (parameters and
// action tags), then handles it as the plug-in does.
class LoggingVelmora3 : public Velmora3
{
public:
  using Velmora3::Velmora3;
  void OnParamChange(int paramIdx, EParamSource source, int sampleOffset) override
  {
    if (IsUIThread())
      mLog.push_back(paramIdx);
    Velmora3::OnParamChange(paramIdx, source, sampleOffset);
  }
  // The action tags logged so far (indices from 11 up).
  std::vector<int> Tags() const
  {
    std::vector<int> tags;
    for (int i : mLog)
      if (i >= 11)
        tags.push_back(i);
    return tags;
  }
  std::vector<int> mLog;
};

// The editor's bitmaps with their frame counts and frame sizes (editor units).
struct SArtworkItem
{
  const char* mName;
  int mFrames;
  int mW, mH;
};

inline const std::vector<SArtworkItem>& ArtworkItems()
{
  static const std::vector<SArtworkItem> items = {
    {"background.png", 1, 650, 470}, {"button_resize.png", 2, 16, 16},      {"pluginmenu.png", 2, 23, 23},
    {"iconupdateavailable.png", 2, 12, 24}, {"act_but1.png", 2, 64, 64},    {"act_but2.png", 2, 64, 64},
    {"act_but3.png", 2, 64, 64},     {"tune_but_a.png", 5, 80, 80},         {"ad_but.png", 2, 44, 44},
    {"tune_but_small.png", 101, 64, 64}, {"led_3.png", 3, 36, 36},          {"led_clip.png", 2, 36, 36},
    {"match.png", 2, 56, 33},        {"tune_box.png", 3, 412, 123},         {"tune_needle.png", 5, 412, 123},
    {"file_load.png", 2, 32, 42},    {"file_save.png", 2, 32, 42},
  };
  return items;
}

inline int ArtworkId(const std::string& name)
{
  const auto& items = ArtworkItems();
  for (size_t i = 0; i < items.size(); ++i)
    if (name == items[i].mName)
      return static_cast<int>(i);
  return -1;
}

// Frame k (1-based) of bitmap id is the colour (255, 10 + 15 id, 2 k, 99).
// The needle fills only the upper half of its frames, so the tune box beneath
// shows in the lower half.
inline const SResourceTable& FrameCodeArtwork()
{
  struct SStore
  {
    std::vector<std::string> mNames;
    std::vector<std::vector<unsigned char>> mPngs;
    std::vector<SResource> mItems;
  };
  static SStore store = [] {
    SStore s;
    for (size_t id = 0; id < ArtworkItems().size(); ++id)
    {
      const SArtworkItem& item = ArtworkItems()[id];
      const int fw = item.mW * 2, fh = item.mH * 2;
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fw, fh * item.mFrames);
      cairo_t* cr = cairo_create(surface);
      const bool needle = std::string(item.mName) == "tune_needle.png";
      for (int k = 1; k <= item.mFrames; ++k)
      {
        cairo_set_source_rgb(cr, (10 + 15 * static_cast<int>(id)) / 255.0, 2 * k / 255.0, 99 / 255.0);
        cairo_rectangle(cr, 0, (k - 1) * fh, fw, needle ? fh / 2 : fh);
        cairo_fill(cr);
      }
      cairo_destroy(cr);
      std::vector<unsigned char> png;
      cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
          auto* out = static_cast<std::vector<unsigned char>*>(closure);
          out->insert(out->end(), data, data + length);
          return CAIRO_STATUS_SUCCESS;
        },
        &png);
      cairo_surface_destroy(surface);
      std::string name = item.mName;
      s.mNames.push_back(name.substr(0, name.size() - 4) + "@2x.png");
      s.mPngs.push_back(std::move(png));
    }
    for (size_t i = 0; i < s.mNames.size(); ++i)
      s.mItems.push_back({s.mNames[i].c_str(), s.mPngs[i].data(), s.mPngs[i].size()});
    const SResourceTable& fonts = EditorResources();
    for (int i = 0; i < fonts.mCount; ++i)
      if (std::string(fonts.mItems[i].mName).find(".ttf") != std::string::npos)
        s.mItems.push_back(fonts.mItems[i]);
    return s;
  }();
  static const SResourceTable table{store.mItems.data(), static_cast<int>(store.mItems.size())};
  return table;
}

// (bitmap id, frame) of a pixel of the frame-code artwork; (-1, -1) for
// anything else.
inline std::pair<int, int> DecodeFrame(const IColor& c)
{
  if (c.A != 255 || c.B < 96 || c.B > 102 || c.R < 8)
    return {-1, -1};
  const int id = (c.R - 10 + 7) / 15;
  const int frame = (c.G + 1) / 2;
  return {id, frame};
}

// A dialog that answers later, as the desktop's chooser does from the host's
// run loop.
class CDeferredFileDialog : public IFileDialog
{
public:
  void PromptForFile(std::string& fileName, std::string&, int, const std::string&) override { fileName.clear(); }
  void PromptForFileAsync(const std::string& path, int, const std::string&, Completion done) override
  {
    mPath = path;
    mDone = std::move(done);
  }
  // Answers the open prompt as cancelled.
  void Cancel()
  {
    Completion done = std::move(mDone);
    mDone = nullptr;
    if (done)
      done(std::string(), mPath);
  }

  std::string mPath;
  Completion mDone;
};

struct SEditorPlug
{
  CTempDataFolder mFolder;
  std::unique_ptr<LoggingVelmora3> mPlug;
  TestHost mHost;
  RecordingUrlOpener mUrls;
  RecordingFileDialog mDialog;
  IGraphics* mG = nullptr;

  explicit SEditorPlug(const SResourceTable* resources = nullptr, EAPI api = kAPITest)
  {
    mPlug = std::make_unique<LoggingVelmora3>(api);
    mPlug->SetHostAdapter(&mHost);
    if (resources)
      VA::SetEditorResources(*mPlug, resources);
    mPlug->SetSampleRate(48000.0);
    mPlug->SetBlockSize(512);
    mPlug->SetChannelConnections(kInput, 0, 2, true);
    mPlug->SetChannelConnections(kOutput, 0, 2, true);
    mPlug->OnReset();
  }
  ~SEditorPlug()
  {
    mPlug->CloseUI();
    mPlug->SetHostAdapter(nullptr);
  }
  LoggingVelmora3* operator->() { return mPlug.get(); }

  bool Open()
  {
    if (!mPlug->OpenUI())
      return false;
    mG = IGraphics::From(mPlug->GetUI());
    if (!mG)
      return false;
    mG->SetUrlOpener(&mUrls);
    mG->SetFileDialog(&mDialog);
    return true;
  }
  void Close()
  {
    mPlug->CloseUI();
    mG = nullptr;
  }
  void Click(float x, float y, const IMouseMod& mod = IMouseMod(true))
  {
    mG->OnMouseDown(x, y, mod);
    mG->OnMouseUp(x, y, mod);
  }
  // An edit in the host's own view of the parameters: the plug-in and the
  // editor's bound controls both learn it.
  void FromEditorHost(int idx, double plain)
  {
    const double norm = mPlug->GetParam(idx)->ToNormalized(plain);
    mPlug->SetParameterValueFromUI(idx, norm);
    mPlug->SendParameterValueFromDelegate(idx, norm, true);
  }
  // 50 ms of silence: the audio path raises the display push.
  void ProcessSilence(int samples = 2400)
  {
    std::vector<double> l(static_cast<size_t>(samples)), r(static_cast<size_t>(samples));
    std::vector<double> ol(l.size()), orr(r.size());
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {ol.data(), orr.data()};
    for (int pos = 0; pos < samples; pos += 512)
    {
      const int n = std::min(512, samples - pos);
      double* i2[2] = {ins[0] + pos, ins[1] + pos};
      double* o2[2] = {outs[0] + pos, outs[1] + pos};
      mPlug->ProcessBlock(i2, o2, n);
    }
  }
  void Tick(int n = 1) { PumpIdle(*mPlug, n); }
  // The frame shown at editor point (x, y).
  std::pair<int, int> FrameAt(float x, float y) const
  {
    const float s = mG->GetDrawScale();
    return DecodeFrame(mG->GetPixel(static_cast<int>(x * s), static_cast<int>(y * s)));
  }
};
