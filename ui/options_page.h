// The options page "选项" (dialog 121): edits the subtitle settings record,
// and on Apply hands it to the running filter, which stores it; without a
// filter, or when the filter refuses it, the page saves it to the store.
#pragma once

#include <windows.h>

#include "render/subtitle_settings.h"
#include "ui/dialog_page.h"

struct ISubtitleControl;

namespace zorvi {

class COptionsPage : public CDialogPage {
 public:
  // The factory table's creation function.
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

  explicit COptionsPage(IUnknown* outer);
  ~COptionsPage() override;

  // The custom colours of the colour dialog, one array for the whole process.
  static COLORREF* CustomColours();

 protected:
  // The object (the control itself or a filter) is asked for its control.
  HRESULT OnConnect(IUnknown* object) override;
  // Drops the control, and lets the page run without any object.
  HRESULT OnDisconnect() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool ProcessPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          INT_PTR& result) override;

 private:
  void OnInitDialog(HWND window);
  void UpdateFontButton();
  // The button's text and the swatch beside it.
  void UpdateColourButton();
  // The swatch's brush in the record's colour, made when first painted.
  HBRUSH SwatchBrush();
  void SetUpDown(HWND upDown, int low, int high);
  void ChooseFaceDialog();
  void ChooseColourDialog();
  // Reads an edit box as an unsigned number; false (and the focus moved
  // there) when it is unreadable or outside low..high.
  bool ReadNumber(int id, UINT low, UINT high, std::int32_t& value);
  void ReleaseControl();

  SubtitleSettings settings_;
  LOGFONTW font_ = {};
  HFONT buttonFont_ = nullptr;
  HBRUSH swatchBrush_ = nullptr;
  ISubtitleControl* control_ = nullptr;
  bool initialised_ = false;
  HWND sizeUpDown_ = nullptr;
  HWND marginUpDown_ = nullptr;
  HWND opacityList_ = nullptr;
};

}  // namespace zorvi
