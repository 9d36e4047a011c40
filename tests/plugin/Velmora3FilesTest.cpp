// The editor's file actions on fingerprint, reference and audio files and on
// the default preset, and the audio-file loaders, through the plug-in.
#include "plugin/Velmora3FilesFixture.h"

#include "engine/Bands.h"
#include "support/FolderChecks.h"
#include "support/OrdinaryUserChild.h"

#include <csignal>
#include <limits>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr double kPi = 3.14159265358979323846;

enum class EExpect
{
  kLoads,
  kArmsJob,
  kIgnored,
};

struct SRouteCase
{
  int mTag;
  const char* mName;
  EExpect mExpect;
};

// A dialog hands over names in whatever case the user typed them; the route
// must not depend on it.
TEST(Velmora3Files, LoadActionsRouteByExtensionWhateverTheCase)
{
  const SRouteCase cases[] = {
    {kTagLoadFingerprint, "take.vlx", EExpect::kLoads},
    {kTagLoadFingerprint, "take.VLX", EExpect::kLoads},
    {kTagLoadFingerprint, "Take.Vlx", EExpect::kLoads},
    {kTagLoadFingerprint, "TAKE.WAV", EExpect::kArmsJob},
    {kTagLoadFingerprint, "take.wav", EExpect::kArmsJob},
    {kTagLoadFingerprint, "take.AIFF", EExpect::kArmsJob},
    {kTagLoadFingerprint, "take.ref", EExpect::kIgnored},
    {kTagLoadFingerprint, ".vlx", EExpect::kIgnored},
    {kTagLoadFingerprint, "take.vlx.txt", EExpect::kIgnored},
    {kTagLoadFingerprint, "take", EExpect::kIgnored},
    {kTagLoadReference, "master.REF", EExpect::kLoads},
    {kTagLoadReference, "master.ref", EExpect::kLoads},
    {kTagLoadReference, "mix.Wav", EExpect::kArmsJob},
    {kTagLoadReference, "mix.aiff", EExpect::kArmsJob},
    {kTagLoadReference, "take.VLX", EExpect::kIgnored},
  };
  for (const SRouteCase& c : cases)
  {
    SEditedPlug plug;
    const bool fingerprint = c.mTag == kTagLoadFingerprint;
    const std::string path = plug.Folder() + "/" + c.mName;
    // Always a valid file of the action's own kind, so a wrong route shows.
    WriteBytes(path, CurveFileBytes(fingerprint ? kFingerprintFileMagic : kReferenceFileMagic, LayoutCurve(0.7)));
    const SCurve before = fingerprint ? VA::Capture(*plug) : VA::Reference(*plug);

    plug->RunFileAction(c.mTag, path);

    const SCurve& after = fingerprint ? VA::Capture(*plug) : VA::Reference(*plug);
    const bool valid = fingerprint ? VA::CaptureValid(*plug) : VA::CustomRefValid(*plug);
    EXPECT_FALSE(plug->HasPendingMessage()) << c.mName;
    switch (c.mExpect)
    {
    case EExpect::kLoads:
      EXPECT_TRUE(valid) << c.mName;
      EXPECT_EQ(after.mMag, LayoutCurve(0.7).mMag) << c.mName;
      EXPECT_EQ(FA::JobState(*plug), kJobNone) << c.mName;
      break;
    case EExpect::kArmsJob:
      EXPECT_EQ(FA::JobState(*plug), fingerprint ? kJobFingerprintWaiting : kJobReferenceWaiting) << c.mName;
      EXPECT_EQ(FA::JobPath(*plug), path) << c.mName;
      EXPECT_FALSE(valid) << c.mName;
      EXPECT_EQ(after.mMag, before.mMag) << c.mName;
      break;
    case EExpect::kIgnored:
      EXPECT_FALSE(valid) << c.mName;
      EXPECT_EQ(after.mMag, before.mMag) << c.mName;
      EXPECT_EQ(FA::JobState(*plug), kJobNone) << c.mName;
      break;
    }
  }
}

TEST(Velmora3Files, LoadedFilesBecomeTheCaptureAndTheCustomReference)
{
  SEditedPlug plug;
  const std::string vlx = plug.Folder() + "/take.vlx";
  const std::string ref = plug.Folder() + "/master.ref";
  WriteBytes(vlx, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(0.5)));
  SCurve reference = LayoutCurve(0.2);
  reference.mFreq[0] = 9.5; // a reference file brings its own centres
  WriteBytes(ref, CurveFileBytes(kReferenceFileMagic, reference));

  plug->RunFileAction(kTagLoadFingerprint, vlx);
  EXPECT_TRUE(VA::CaptureValid(*plug));
  EXPECT_EQ(VA::Capture(*plug).mMag, LayoutCurve(0.5).mMag);
  EXPECT_EQ(VA::Capture(*plug).mFreq, LayoutCurve(0.5).mFreq);
  // The filter was redesigned for the new fingerprint.
  const auto& correction = VA::Correction(*plug).mMag;
  EXPECT_TRUE(std::any_of(correction.begin(), correction.end(), [](double d) { return d != 0.0; }));

  plug->RunFileAction(kTagLoadReference, ref);
  EXPECT_TRUE(VA::CustomRefValid(*plug));
  EXPECT_EQ(VA::Reference(*plug).mMag, reference.mMag);
  EXPECT_EQ(VA::Reference(*plug).mFreq, reference.mFreq);
  EXPECT_EQ(VA::ReferenceName(*plug), "master.ref");
  EXPECT_FALSE(plug->HasPendingMessage());
}

struct SBadFileCase
{
  const char* mWhat;
  Bytes mBytes;
  const char* mText;
};

// A file that fails any check changes nothing (curve, flags, name) and tells
// the user why.
TEST(Velmora3Files, RejectedFilesLeaveTheCurveAndReport)
{
  for (const bool fingerprint : {true, false})
  {
    const uint32_t own = fingerprint ? kFingerprintFileMagic : kReferenceFileMagic;
    const uint32_t other = fingerprint ? kReferenceFileMagic : kFingerprintFileMagic;
    const Bytes good = CurveFileBytes(own, LayoutCurve(0.9));
    SCurve nanMag = LayoutCurve(0.9);
    nanMag.mMag[40] = std::numeric_limits<double>::quiet_NaN();
    SCurve falling = LayoutCurve(0.9);
    std::swap(falling.mFreq[10], falling.mFreq[11]);
    SCurve bands34;
    SCurve::Resize(&bands34, 34);
    for (int j = 0; j < 34; ++j)
      bands34.mFreq[size_t(j)] = 10.0 * std::exp2(j / 3.0);

    const SBadFileCase cases[] = {
      {"cut inside the magnitudes", Bytes(good.begin(), good.end() - 100), "Wrong File"},
      {"cut inside the frequencies", Bytes(good.begin(), good.begin() + 300), "Wrong File"},
      {"header only", Bytes(good.begin(), good.begin() + 12), "Wrong File"},
      {"other kind", CurveFileBytes(other, LayoutCurve(0.9)), "Wrong File Type"},
      {"foreign bytes", Bytes{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, "Wrong File Type"},
      {"empty", Bytes{}, "Wrong File Type"},
      {"version 2", CurveFileBytes(own, LayoutCurve(0.9), 2), "Wrong File Version"},
      {"34 bands", CurveFileBytes(own, bands34), "Wrong File"},
      {"NaN magnitude", CurveFileBytes(own, nanMag), "Wrong File"},
      {"frequencies not rising", CurveFileBytes(own, falling), "Wrong File"},
    };
    for (const SBadFileCase& c : cases)
    {
      SEditedPlug plug;
      const int tag = fingerprint ? kTagLoadFingerprint : kTagLoadReference;
      const std::string ext = fingerprint ? ".vlx" : ".ref";
      const std::string first = plug.Folder() + "/first" + ext;
      const std::string bad = plug.Folder() + "/bad" + ext;
      WriteBytes(first, CurveFileBytes(own, LayoutCurve(0.3)));
      WriteBytes(bad, c.mBytes);
      plug->RunFileAction(tag, first);
      const SCurve before = fingerprint ? VA::Capture(*plug) : VA::Reference(*plug);
      const std::vector<double> correction = VA::Correction(*plug).mMag;

      plug->RunFileAction(tag, bad);

      const SCurve& after = fingerprint ? VA::Capture(*plug) : VA::Reference(*plug);
      EXPECT_EQ(after.mMag, before.mMag) << c.mWhat;
      EXPECT_EQ(after.mFreq, before.mFreq) << c.mWhat;
      EXPECT_EQ(VA::Correction(*plug).mMag, correction) << c.mWhat;
      EXPECT_TRUE(fingerprint ? VA::CaptureValid(*plug) : VA::CustomRefValid(*plug)) << c.mWhat;
      if (!fingerprint)
      {
        EXPECT_EQ(VA::ReferenceName(*plug), "first.ref") << c.mWhat;
      }
      std::string title, text;
      ASSERT_TRUE(plug->TakePendingMessage(title, text)) << c.mWhat;
      EXPECT_EQ(title, "Error") << c.mWhat;
      EXPECT_EQ(text, c.mText) << c.mWhat;
    }
  }
}

TEST(Velmora3Files, AFileThatCannotBeOpenedIsReportedWithItsPath)
{
  SEditedPlug plug;
  const std::string missing = plug.Folder() + "/missing.vlx";
  plug->RunFileAction(kTagLoadFingerprint, missing);
  std::string title, text;
  ASSERT_TRUE(plug->TakePendingMessage(title, text));
  EXPECT_EQ(title, "Error Load");
  EXPECT_EQ(text, missing);
  EXPECT_FALSE(VA::CaptureValid(*plug));
}

// Both saves write the capture: tag 26 hands the fingerprint on as a
// reference.
TEST(Velmora3Files, SavesWriteTheCaptureInTheActionsLayout)
{
  SEditedPlug plug;
  const std::string source = plug.Folder() + "/source.vlx";
  WriteBytes(source, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(0.4)));
  plug->RunFileAction(kTagLoadFingerprint, source);
  ASSERT_TRUE(VA::CaptureValid(*plug));

  const std::string vlx = plug.Folder() + "/out.vlx";
  const std::string ref = plug.Folder() + "/out.ref";
  plug->RunFileAction(kTagSaveFingerprint, vlx);
  plug->RunFileAction(kTagSaveReference, ref);
  EXPECT_EQ(ReadBytes(vlx), CurveFileBytes(kFingerprintFileMagic, LayoutCurve(0.4)));
  EXPECT_EQ(ReadBytes(ref), CurveFileBytes(kReferenceFileMagic, LayoutCurve(0.4)));
  EXPECT_EQ(ReadBytes(vlx).size(), 1084u);
  EXPECT_FALSE(plug->HasPendingMessage());
}

TEST(Velmora3Files, SavesWithoutACaptureOrAPathWriteNothing)
{
  SEditedPlug plug;
  const std::string target = plug.Folder() + "/none.vlx";
  plug->RunFileAction(kTagSaveFingerprint, target); // no capture yet
  plug->RunFileAction(kTagSaveReference, "");       // dialog cancelled
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(plug->HasPendingMessage());
}

// A save that fails part way (the file-size limit stands in for a full disk)
// keeps the old file whole and says so.
TEST(Velmora3Files, AFailedSaveKeepsTheOldFileAndReports)
{
  for (const int tag : {kTagSaveFingerprint, kTagSaveReference})
  {
    SEditedPlug plug;
    const std::string source = plug.Folder() + "/source.vlx";
    WriteBytes(source, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(0.4)));
    plug->RunFileAction(kTagLoadFingerprint, source);
    const std::string target = plug.Folder() + "/keep.file";
    const Bytes old = CurveFileBytes(kFingerprintFileMagic, LayoutCurve(0.1));
    WriteBytes(target, old);

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    plug->RunFileAction(tag, target);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadBytes(target), old) << tag;
    std::string title, text;
    ASSERT_TRUE(plug->TakePendingMessage(title, text)) << tag;
    EXPECT_EQ(title, "Error Save");
    EXPECT_EQ(text, target);
    // Nothing but the two files remains in the folder's top level.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(plug.Folder()))
      files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2) << tag;
  }
}

// What stands at default.nps in the format folder when "Save to default" runs.
enum class EDefaultAt
{
  kReadOnlyFile,  // the user's own file, mode 0444
  kLinkToFile,    // a link to default.nps in a settings folder kept elsewhere
  kLinkToMissing, // the same link before the settings folder holds the file
};

struct SSaveDefaultCase
{
  const char* mName;
  EDefaultAt mAt;
  bool mSaved;
};

enum ESaveDefaultResult
{
  kDefaultSaved = 0,
  kDefaultReported = 1,
  kDefaultOtherMessage = 2,
  kDefaultCannotBuild = 3,
};

// Makes the case's default.nps from `oldDocument` and sends tag 16 to the
// plug-in, in a child as an ordinary user: CI may run the tests as root, which
// writes read-only files regardless, so the read-only case would pass
// unchecked there; it is never skipped. The parent has threads: the child
// changes no parameter and starts none.
int SaveDefaultAsOrdinaryUser(SEditedPlug& plug, const SSaveDefaultCase& c, const fs::path& oldDocument,
                              const fs::path& settings)
{
  const fs::path file = fs::path(plug->mFormatFolder) / "default.nps";
  return RunAsOrdinaryUser([&] {
    umask(022);
    std::error_code ec;
    if (c.mAt == EDefaultAt::kReadOnlyFile)
    {
      fs::copy_file(oldDocument, file, ec);
      if (!ec)
        fs::permissions(file, fs::perms(0444), ec);
    }
    else
    {
      fs::create_directory(settings, ec);
      if (!ec && c.mAt == EDefaultAt::kLinkToFile)
        fs::copy_file(oldDocument, settings / "default.nps", ec);
      if (!ec)
        fs::create_symlink(settings / "default.nps", file, ec);
    }
    if (ec)
      return kDefaultCannotBuild;
    plug.Tag(kTagSaveDefaultPreset);
    std::string title, text;
    if (!plug->TakePendingMessage(title, text))
      return kDefaultSaved;
    return title == "Error Save" && text == file.string() ? kDefaultReported : kDefaultOtherMessage;
  });
}

// "Save to default" replaces the contents of default.nps, not what the user
// set on it: a read-only file is refused and the failure reported as for any
// failed save; a link stays and its target gets the preset.
TEST(Velmora3Files, SaveToDefaultKeepsWhatTheUserSetOnTheFile)
{
  const SSaveDefaultCase cases[] = {
    {"read-only default.nps", EDefaultAt::kReadOnlyFile, false},
    {"default.nps linked to a settings folder", EDefaultAt::kLinkToFile, true},
    {"default.nps linked to a settings folder without it", EDefaultAt::kLinkToMissing, true},
  };
  for (const SSaveDefaultCase& c : cases)
  {
    SCOPED_TRACE(c.mName);
    SEditedPlug plug;
    plug.OpenEditor();
    const fs::path format = plug->mFormatFolder;
    const fs::path file = format / "default.nps";
    const fs::path settings = fs::path(plug.Folder()) / "settings";
    // The preset saved before has Mix at 25; the plug-in now stands at 35.
    const fs::path oldDocument = fs::path(plug.Folder()) / "old.nps";
    plug.FromUI(kParamMix, 25.0);
    ASSERT_TRUE(plug->SavePresetXML(*plug, oldDocument.string(), "Init"));
    plug.FromUI(kParamMix, 35.0);
    plug.WaitIdle();
    // The child's user makes the settings folder and default.nps (mkdtemp
    // made the data folder 0700); the folders above it, /tmp or $TMPDIR, must
    // let that user through.
    fs::permissions(plug.Folder(), fs::perms(0777));
    fs::permissions(format, fs::perms(0777));

    const int result = SaveDefaultAsOrdinaryUser(plug, c, oldDocument, settings);
    ASSERT_NE(result, kChildCannotDropPrivileges) << "could not become uid 65534";
    ASSERT_NE(result, kDefaultCannotBuild) << "uid 65534 cannot work in " << plug.Folder();
    EXPECT_EQ(result, c.mSaved ? kDefaultSaved : kDefaultReported);

    // What the next instance starts with.
    Velmora3 next(kAPITest);
    EXPECT_EQ(next.GetParam(kParamMix)->Value(), c.mSaved ? 35.0 : 25.0);
    if (c.mAt == EDefaultAt::kReadOnlyFile)
    {
      EXPECT_EQ(ReadBytes(file), ReadBytes(oldDocument));
      EXPECT_EQ(ModeOf(file), "0444");
    }
    else
    {
      EXPECT_TRUE(fs::is_symlink(file));
      if (fs::is_symlink(file))
      {
        EXPECT_EQ(fs::read_symlink(file), settings / "default.nps");
      }
      EXPECT_EQ(NamesIn(settings), std::set<std::string>{"default.nps"});
    }
    // No temporary file is left beside it.
    EXPECT_EQ(NamesIn(format), std::set<std::string>{"default.nps"});
  }
}

// The tag's adapter takes the path from the editor's file selector; without
// an editor there is no choice.
TEST(Velmora3Files, TagsTakeThePathFromTheEditorsFileSelector)
{
  SEditedPlug plug;
  const std::string vlx = plug.Folder() + "/chosen.vlx";
  WriteBytes(vlx, CurveFileBytes(kFingerprintFileMagic, LayoutCurve(0.6)));

  plug.mUI.mChosenFiles[FA::Ctrl(*plug, kTagLoadFingerprint)] = vlx;
  plug.Tag(kTagLoadFingerprint); // no editor attached yet
  EXPECT_FALSE(VA::CaptureValid(*plug));

  plug.OpenEditor();
  plug.Tag(kTagLoadFingerprint);
  EXPECT_TRUE(VA::CaptureValid(*plug));
  EXPECT_EQ(VA::Capture(*plug).mMag, LayoutCurve(0.6).mMag);

  const std::string out = plug.Folder() + "/saved.ref";
  plug.mUI.mChosenFiles[FA::Ctrl(*plug, kTagSaveReference)] = out;
  plug.Tag(kTagSaveReference);
  EXPECT_EQ(ReadBytes(out), CurveFileBytes(kReferenceFileMagic, LayoutCurve(0.6)));
}

struct SAudioCase
{
  const char* mWhat;
  Bytes mBytes;
  const char* mMessage;
};

TEST(Velmora3Files, AudioLoadersReportTheirResultAndChangeNothingOnFailure)
{
  fixtures::SWavLayout threeChannels;
  threeChannels.channels = 3;
  fixtures::SWavLayout empty;
  const SAudioCase cases[] = {
    {"mono noise", SmallWav(), "Success!"},
    {"three channels", fixtures::Wav(threeChannels, Bytes(3 * 2 * 100, 0)), "Error: channel count > 2!"},
    {"no frames", fixtures::Wav(empty, Bytes{}), "Error: no frames detected!"},
    {"not audio", Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0}, "Error: file corrupt or unsupported!"},
    {"cut header", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}, "Error: file corrupt or unsupported!"},
  };
  for (const bool fingerprint : {true, false})
    for (const SAudioCase& c : cases)
    {
      SEditedPlug plug;
      const std::string path = plug.Folder() + "/mix.wav";
      WriteBytes(path, c.mBytes);
      SCurve& curve = fingerprint ? VA::Capture(*plug) : VA::Reference(*plug);
      const std::vector<double> before = curve.mMag;
      const std::vector<double> freqs = curve.mFreq;

      const bool loaded = fingerprint ? plug->LoadFingerprintFromAudio(path, curve)
                                      : plug->LoadReferenceFromAudio(path, curve);

      const bool success = std::string(c.mMessage) == "Success!";
      EXPECT_EQ(loaded, success) << c.mWhat;
      EXPECT_EQ(FA::JobMessage(*plug), c.mMessage) << c.mWhat;
      EXPECT_EQ(fingerprint ? VA::CaptureValid(*plug) : VA::CustomRefValid(*plug), success) << c.mWhat;
      EXPECT_EQ(curve.mMag != before, success) << c.mWhat;
      EXPECT_EQ(curve.mFreq, freqs) << c.mWhat; // band centres stay
      if (!fingerprint)
      {
        EXPECT_EQ(VA::ReferenceName(*plug), success ? "mix.wav" : "(None)") << c.mWhat;
      }
    }

  SEditedPlug plug;
  EXPECT_FALSE(plug->LoadFingerprintFromAudio(plug.Folder() + "/missing.wav", VA::Capture(*plug)));
  EXPECT_EQ(FA::JobMessage(*plug), "Error: file corrupt or unsupported!");
  EXPECT_FALSE(plug->LoadFingerprintFromAudio("", VA::Capture(*plug)));
  EXPECT_EQ(FA::JobMessage(*plug), "Error: file corrupt or unsupported!");
}

// The level a bin-centred sine must give its band, from the analyser's window
// alone: a full frame puts 3.5 A x (a0, a1/2, a2/2, a3/2) of the 4-term
// Blackman-Harris window into bins k, k +- 1, k +- 2, k +- 3, and nothing
// elsewhere; the bands are the means of those bins.
std::vector<double> ExpectedSineBands(int bin, double amplitude, int fftSize, double fs)
{
  const double a[4] = {0.35875, 0.48829 / 2, 0.14128 / 2, 0.01168 / 2};
  std::vector<double> spectrum(size_t(fftSize), 0.0);
  for (int d = -3; d <= 3; ++d)
    spectrum[size_t(bin + d)] = 3.5 * amplitude * a[std::abs(d)];
  std::vector<double> centres(67), bands(67);
  GetBandFrequencies(centres.data(), 6, 10.0, 22050.0);
  EXPECT_TRUE(SpectrumToDefinedBands(spectrum.data(), fftSize, centres.data(), 67, bands.data(), fs));
  return bands;
}

TEST(Velmora3Files, ABinCentredSineFromAWavFileGivesItsBandLevel)
{
  constexpr int kN = 16384;
  constexpr int kBin = 743; // about 1000 Hz at 44.1 kHz
  constexpr double kAmplitude = 0.5;
  constexpr int kFrames = 40; // the first frame, half silence, costs about 1 %
  const double freq = kBin * 44100.0 / (2.0 * kN);
  SEditedPlug plug;
  const std::string path = plug.Folder() + "/sine.wav";
  WriteBytes(path, MonoFloatWav(44100, kFrames * kN,
                                [&](uint32_t i) { return kAmplitude * std::sin(2.0 * kPi * freq * i / 44100.0); }));

  ASSERT_TRUE(plug->LoadFingerprintFromAudio(path, VA::Capture(*plug)));
  EXPECT_EQ(FA::JobMessage(*plug), "Success!");

  const std::vector<double> expected = ExpectedSineBands(kBin, kAmplitude, kN, 44100.0);
  const std::vector<double>& bands = VA::Capture(*plug).mMag;
  ASSERT_EQ(bands.size(), 67u);
  // The start of the file (a step out of silence) spreads a little energy
  // over every band, well below the sine's.
  const double peak = *std::max_element(expected.begin(), expected.end());
  int checked = 0;
  for (size_t j = 0; j < 67; ++j)
  {
    if (expected[j] > 0.0)
    {
      EXPECT_NEAR(bands[j], expected[j], 0.03 * expected[j]) << "band " << j;
      ++checked;
    }
    else
    {
      EXPECT_LT(bands[j], 0.01 * peak) << "band " << j;
    }
  }
  EXPECT_GE(checked, 1);
}
} // namespace
