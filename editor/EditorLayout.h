#pragma once
// The editor's layout: its 28 controls in creation order (the corner grip
// held outside the control list), their bitmaps, bindings, tags, tooltips
// and text styles, and the texts the plug-in puts into them.
//
// Threads: UI thread (the graphics context's).

#include "editor/PluginInfo.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IResources.h"

#include <string>
#include <vector>

class IParam;

// The fonts and the artwork joined into the one table the graphics context
// loads from. Any thread.
const SResourceTable& EditorResources();

struct SEditorLayoutArgs
{
  // Where LoadFont and LoadBitmap read; null: EditorResources().
  const SResourceTable* mResources = nullptr;
  std::string mDataFolder;   // start folder of the file dialogs, the menu's folder
  std::string mChangelogURL; // the menu's "Changelog ..." address
  std::vector<IParam*> mExtraParams;
  int mExtraParamTagBase = -1;
  // Limits of the draw scale (the "GUI scale" parameter's range) and of the
  // size (the configuration's).
  float mMinScale = 0.5f;
  float mMaxScale = 3.0f;
  int mMinWidth = velmora::kEditorMinWidth, mMaxWidth = velmora::kEditorMaxWidth;
  int mMinHeight = velmora::kEditorMinHeight, mMaxHeight = velmora::kEditorMaxHeight;
  // The custom reference's name as the row is created.
  std::string mReferenceName = "(None)";
};

// Control-list indices of the controls the plug-in updates later.
struct SEditorIndices
{
  int mUpdateIndicator = -1;
  int mRefName = -1;
  int mCaptureLED = -1;
  int mClipLED = -1;
  int mPeakText = -1;
  int mTuneBox = -1;
  int mNeedle = -1;
  int mLoadFingerprint = -1;
  int mSaveFingerprint = -1;
  int mLoadReference = -1;
  int mSaveReference = -1;
  // The file buttons' faces (in front of their selectors, mouse-transparent).
  int mLoadFingerprintIcon = -1;
  int mSaveFingerprintIcon = -1;
  int mLoadReferenceIcon = -1;
  int mSaveReferenceIcon = -1;
};

// The control tag of the plug-in menu button (the only tagged control).
inline constexpr int kMenuControlTag = 1;

// Loads the fonts, attaches the text-entry and popup controls, sets mouse
// over on and creates every control. The caller has checked that the context
// can draw and holds no control yet.
void LayoutEditorControls(IGraphics& g, const SEditorLayoutArgs& args, SEditorIndices& indices);

// "Custom Style: " + name, cut to its first 41 characters (code points, not
// bytes) followed by "..." when longer than 45 characters.
std::string ReferenceDisplayText(const std::string& referenceName);

// The reference text's tooltip: "Custom reference file name", followed by
// ": " and the whole name when the field shows the name cut.
std::string ReferenceTooltip(const std::string& referenceName, bool shownWhole);
