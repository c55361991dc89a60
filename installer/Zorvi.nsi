; Zorvi's installer: both DLLs, each registered by the regsvr32 of its own
; bitness, the user's guide, Start-menu entries for the guide, the options
; and the uninstaller, an entry under "Programs and Features", and an
; uninstaller that takes everything away again. Built by `./zorvi dist`,
; which defines DLL64, DLL32, GUIDE_DIR (the guide's page and pictures), ICON
; and OUTFILE. A player may hold a DLL through both: the
; uninstaller then leaves it to the next start of Windows and says so, and the
; installer takes that pending deletion back and moves a held DLL aside.
Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include x64.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include PendingFileOperations.nsh

!ifndef VERSION
  !define VERSION "1.0"
!endif
!define PRODUCT "Zorvi"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvi"
!define SETTINGS_KEY "Software\Brenwick\Zorvi"
; ASCII names: a shortcut to a path outside the ANSI code page can break.
!define GUIDE "guide"
!define MENU_FOLDER "$SMPROGRAMS\Zorvi 字幕插件"

Name "Zorvi 字幕插件"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "Zorvi ${VERSION}"

!define MUI_ABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TITLE "欢迎安装 Zorvi 字幕插件"
!define MUI_WELCOMEPAGE_TEXT "Zorvi 字幕插件让使用 DirectShow 的播放器（例如 Windows Media Player）播放影片时自动显示字幕，播放器里什么都不用设置。$\r$\n$\r$\n\
用法：把字幕文件（.srt、.ssa 或 .ass）放在影片旁边，文件名以影片的名字开头，例如“电影.mkv”旁边的“电影.chs.srt”，然后像平常一样播放影片。$\r$\n$\r$\n\
播放时通知区域会出现 Zorvi 图标：单击它打开菜单，可以打开或关闭字幕、切换字幕和音轨、调整字体大小、位置和字幕延迟。$\r$\n$\r$\n\
安装后，“开始”菜单的“Zorvi 字幕插件”里有“使用说明”和“字幕选项”（字体、颜色和效果）。$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Zorvi 字幕插件已经安装。$\r$\n$\r$\n请重新打开正在运行的播放器，然后播放旁边放有字幕文件的影片。"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${GUIDE}\guide.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "查看使用说明"
!insertmacro MUI_PAGE_FINISH
!define MUI_PAGE_HEADER_SUBTEXT "从本机卸载 $(^NameDA)。"
!define MUI_UNCONFIRMPAGE_TEXT_TOP "此向导将从本机卸载 $(^NameDA)。卸载前请先关闭播放器。$_CLICK"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT_REBOOT "仍有播放器在使用 Zorvi.dll。字幕插件已经注销，新打开的播放器不会再加载它；Zorvi.dll 要到重新启动计算机后才会被删除。是否立即重新启动？"
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "SimpChinese"

; The x86 DLL's folder: beside the x64 one on 32-bit Windows, which has a
; single Program Files.
Var Dir32

; Runs regsvr32 of the current file-system view; aborts on failure so a half
; registered plug-in is never reported as installed.
!macro RunRegsvr32 ARGS DLL
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s ${ARGS} "${DLL}"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    StrCpy $R9 "${DLL}"
    Call RegistrationFailed
  ${EndIf}
!macroend

Function RegistrationFailed
  SetErrorLevel 2
  MessageBox MB_ICONSTOP|MB_OK "无法注册 $R9" /SD IDOK
  Abort
FunctionEnd

Function WriteFailed
  SetErrorLevel 2
  MessageBox MB_ICONSTOP|MB_OK "无法写入 $R9" /SD IDOK
  Abort
FunctionEnd

; Makes room for the DLL $R9. An earlier uninstall may have left it, or its
; folder, to be deleted at the next start: that is taken back. A DLL still
; loaded by a player cannot be overwritten but can be renamed: it moves
; aside, to be deleted at the next start, and the player goes on with it
; while players started from now on load the new one.
Function PrepareDllPlace
  Push $R9
  Call CancelPendingFileOperations
  Push $OUTDIR
  Call CancelPendingFileOperations
  ClearErrors
  Delete $R9
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  StrCpy $R8 1
  ${DoWhile} ${FileExists} "$R9.$R8.old"
    IntOp $R8 $R8 + 1
  ${Loop}
  ClearErrors
  Rename $R9 "$R9.$R8.old"
  ${If} ${Errors}
    Call WriteFailed
  ${EndIf}
  Delete /REBOOTOK "$R9.$R8.old"
  ; The new DLL works at once: nothing waits for the restart.
  SetRebootFlag false
FunctionEnd

; Writes the DLL ${SOURCE} as Zorvi.dll into the output folder; aborts when it
; cannot, so that the old DLL is never registered as the new one.
!macro PlaceDll SOURCE
  StrCpy $R9 "$OUTDIR\Zorvi.dll"
  Call PrepareDllPlace
  ClearErrors
  File "/oname=Zorvi.dll" "${SOURCE}"
  ${If} ${Errors}
    Call WriteFailed
  ${EndIf}
!macroend

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "Zorvi" SecMain
  SectionIn RO
  SetOverwrite on
  ${If} ${RunningX64}
    StrCpy $Dir32 "$PROGRAMFILES32\${PRODUCT}"
    ; The installer is a 32-bit program: without this its System32 would be
    ; SysWOW64 and the x64 DLL would meet the 32-bit regsvr32.
    ${DisableX64FSRedirection}
    SetOutPath "$INSTDIR"
    !insertmacro PlaceDll "${DLL64}"
    !insertmacro RunRegsvr32 "" "$INSTDIR\Zorvi.dll"
    ${EnableX64FSRedirection}
  ${Else}
    StrCpy $Dir32 "$INSTDIR"
  ${EndIf}
  SetOutPath "$Dir32"
  !insertmacro PlaceDll "${DLL32}"
  !insertmacro RunRegsvr32 "" "$Dir32\Zorvi.dll"

  SetOutPath "$INSTDIR\${GUIDE}"
  File /r "${GUIDE_DIR}/*.*"
  SetOutPath "$INSTDIR"
  ; Earlier versions shipped the developers' README instead of the guide.
  Delete "$INSTDIR\README.md"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  Call CreateMenuEntries
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zorvi 字幕插件"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Brenwick"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Dir32" "$Dir32"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Zorvi.dll,0"
  Call WriteEstimatedSize
SectionEnd

; For everyone, as the registration is: the guide, the options of the DLL
; of Windows' own bitness run by the rundll32 of that bitness ($SYSDIR is
; System32 even to this 32-bit program, and the shell that starts the entry
; is native), and the uninstaller.
Function CreateMenuEntries
  SetShellVarContext all
  CreateDirectory "${MENU_FOLDER}"
  CreateShortCut "${MENU_FOLDER}\使用说明.lnk" "$INSTDIR\${GUIDE}\guide.html"
  CreateShortCut "${MENU_FOLDER}\字幕选项.lnk" "$SYSDIR\rundll32.exe" \
    '"$INSTDIR\Zorvi.dll",ShowSubtitleOption' "$INSTDIR\Zorvi.dll" 0
  CreateShortCut "${MENU_FOLDER}\卸载 Zorvi 字幕插件.lnk" "$INSTDIR\Uninstall.exe"
  SetShellVarContext current
FunctionEnd

; What "Programs and Features" shows as the size: both folders, in KiB.
Function WriteEstimatedSize
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${If} $Dir32 != $INSTDIR
    ${GetSize} "$Dir32" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
FunctionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ReadRegStr $Dir32 HKLM "${UNINSTALL_KEY}" "Dir32"
  ${If} $Dir32 == ""
    StrCpy $Dir32 "$INSTDIR"
  ${EndIf}
FunctionEnd

; Unregistering goes on past a failure: whatever can be removed is.
Section "Uninstall"
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\Zorvi.dll"'
    ${EnableX64FSRedirection}
  ${EndIf}
  ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$Dir32\Zorvi.dll"'
  ; A player still holding a DLL keeps it until the next start of Windows;
  ; so do DLLs an install moved aside while players held them.
  Delete /REBOOTOK "$Dir32\Zorvi.dll"
  Delete /REBOOTOK "$Dir32\Zorvi.dll.*.old"
  RMDir /REBOOTOK "$Dir32"
  ${If} ${RunningX64}
    Delete /REBOOTOK "$INSTDIR\Zorvi.dll"
    Delete /REBOOTOK "$INSTDIR\Zorvi.dll.*.old"
  ${EndIf}
  Delete "$INSTDIR\README.md"
  RMDir /r "$INSTDIR\${GUIDE}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  SetShellVarContext all
  Delete "${MENU_FOLDER}\使用说明.lnk"
  Delete "${MENU_FOLDER}\字幕选项.lnk"
  Delete "${MENU_FOLDER}\卸载 Zorvi 字幕插件.lnk"
  RMDir "${MENU_FOLDER}"
  SetShellVarContext current
  ; The installing user's options; the Brenwick key goes when it is empty.
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Brenwick"
  ; The finish page offers the restart; a silent uninstall says it with its
  ; exit code, as Windows Installer does.
  ${If} ${RebootFlag}
    DetailPrint "仍有播放器在使用 Zorvi.dll：重新启动计算机后才会删除它。"
    SetErrorLevel 3010
  ${EndIf}
SectionEnd
