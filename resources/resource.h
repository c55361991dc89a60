// Resource ids of the module, shared by the resource script and the code.
#pragma once

// Icon.
#define IDI_TRAY_ICON 130

// Menu.
#define IDR_TRAY_MENU 101

// Dialogs.
#define IDD_PROPERTY_SHEET 120
#define IDD_OPTIONS_PAGE 121
#define IDD_PIN_INFO_PAGE 122

// Controls of the property sheet.
#define IDC_SHEET_APPLY 1000
#define IDC_SHEET_TABS 1001

// Controls of the options page.
#define IDC_FONT_BUTTON 1005
#define IDC_FONT_HEIGHT 1006
#define IDC_FONT_HEIGHT_SPIN 1007
#define IDC_COLOUR_BUTTON 1009
#define IDC_STYLE_PLAIN 1010
#define IDC_STYLE_OUTLINE 1011
#define IDC_STYLE_SHADOW 1012
#define IDC_OPACITY 1015
#define IDC_FADE_IN 1016
#define IDC_FADE_OUT 1017
#define IDC_POSITION_TOP 1020
#define IDC_POSITION_BOTTOM 1021
#define IDC_MARGIN 1025
#define IDC_MARGIN_SPIN 1026
// The chosen colour itself, beside the colour button.
#define IDC_COLOUR_SWATCH 1030

// Controls of the pin information page.
#define IDC_PIN_LIST 1027
#define IDC_PIN_TEXT 1028

// Strings.
#define IDS_TRAY_TITLE 101
#define IDS_PROPERTIES 120
#define IDS_OPTIONS_PAGE_TITLE 121
#define IDS_PIN_INFO_PAGE_TITLE 122
#define IDS_ABOUT_TEXT 50000
#define IDS_SUBTITLE_FILE_FILTER 50001
#define IDS_LOAD_SUBTITLE_FAILED 50002
#define IDS_RENDERER_INIT_FAILED 50003
#define IDS_RENDERER_CONNECT_FAILED 50004
#define IDS_CHECK_RENDERER 50005
#define IDS_PIN_LABEL 50010
#define IDS_INPUT_PIN_PREFIX 50011
#define IDS_OUTPUT_PIN_PREFIX 50012
#define IDS_FILTER_LABEL 50013
#define IDS_CONNECTED_TO 50014
#define IDS_CONNECTION_MEDIA_TYPE 50015
#define IDS_OTHER_MEDIA_TYPES 50016
// "字幕延迟: %1 秒", the balloon after a delay command.
#define IDS_SUBTITLE_DELAY 50030
// "重置字幕延迟 (%1 秒)", the reset item with the delay it takes back.
#define IDS_RESET_DELAY_SHOWN 50031
// The information that the subtitle is drawn into the video frames, where the
// renderer cannot mix it.
#define IDS_BURN_IN_SUBTITLES 50040

// Commands of the tray menu.
#define ID_FILTER_NONE 36000
#define ID_FILTER_FIRST 36001
#define ID_STREAM_NONE 38000
#define ID_STREAM_FIRST 38001
#define ID_STREAM_LAST 39000
#define ID_OPEN_SUBTITLE 40001
#define ID_CLOSE_SUBTITLE 40002
#define ID_OPTIONS 40003
#define ID_FONT_BIGGER 40010
#define ID_FONT_SMALLER 40011
#define ID_MARGIN_BIGGER 40012
#define ID_MARGIN_SMALLER 40013
#define ID_POSITION_TOP 40014
#define ID_POSITION_BOTTOM 40015
// The subtitle delay, after the adjust commands: ids of our own.
#define ID_DELAY_EARLIER 40020
#define ID_DELAY_LATER 40021
#define ID_DELAY_RESET 40022
#define ID_APP_ABOUT 57664
