; Zorvi's installer: both DLLs, each registered by the regsvr32 of its own
; bitness, an entry under "Programs and Features", and an uninstaller that
; takes everything away again. Built by `./zorvi dist`, which defines
; DLL64, DLL32, README and OUTFILE.
Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include x64.nsh
!include MUI2.nsh

!ifndef VERSION
  !define VERSION "1.0"
!endif
!define PRODUCT "Zorvi"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvi"
!define SETTINGS_KEY "Software\Brenwick\Zorvi"

Name "Zorvi 字幕插件"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "Zorvi ${VERSION}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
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
    File "/oname=Zorvi.dll" "${DLL64}"
    !insertmacro RunRegsvr32 "" "$INSTDIR\Zorvi.dll"
    ${EnableX64FSRedirection}
  ${Else}
    StrCpy $Dir32 "$INSTDIR"
  ${EndIf}
  SetOutPath "$Dir32"
  File "/oname=Zorvi.dll" "${DLL32}"
  !insertmacro RunRegsvr32 "" "$Dir32\Zorvi.dll"

  SetOutPath "$INSTDIR"
  File "/oname=README.md" "${README}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zorvi 字幕插件"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Brenwick"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Dir32" "$Dir32"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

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
  ; A player still holding a DLL keeps it until the next start of Windows.
  Delete /REBOOTOK "$Dir32\Zorvi.dll"
  RMDir /REBOOTOK "$Dir32"
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    Delete /REBOOTOK "$INSTDIR\Zorvi.dll"
    ${EnableX64FSRedirection}
  ${EndIf}
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The installing user's options; the Brenwick key goes when it is empty.
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Brenwick"
SectionEnd
