; Windows' list of what it renames and deletes at its next start, the value
; MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT (NSIS's /REBOOTOK) appends to:
; a REG_MULTI_SZ of pairs of NT paths ("\??\C:\..."), a source and a target,
; the target "" for a deletion and prefixed with "!" to replace an existing
; file. An uninstall that met a DLL held by a player leaves such a deletion;
; a reinstall must take it back, or the next start takes the new DLL away.
!include LogicLib.nsh

!define SESSION_MANAGER_KEY "SYSTEM\CurrentControlSet\Control\Session Manager"
!define PENDING_VALUE "PendingFileRenameOperations"

; Removes every pending operation on the path pushed before the call: its
; deletion, a rename away from it and a rename onto it. Other programs'
; operations stay as they are; the value goes when none is left.
Function CancelPendingFileOperations
  Exch $R0
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R0 "\??\$R0"
  ; KEY_QUERY_VALUE | KEY_SET_VALUE on HKLM; the key is the same in both
  ; registry views.
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${SESSION_MANAGER_KEY}", i 0, i 3, *p .r1) i .r0'
  ${If} $0 = 0
    System::Call 'advapi32::RegQueryValueExW(p r1, w "${PENDING_VALUE}", p 0, p 0, p 0, *i 0 r3) i .r0'
    ${If} $0 = 0
    ${AndIf} $3 > 0
      ; Zeroed buffers with room for the closing NULs a value may lack.
      IntOp $2 $3 + 4
      System::Alloc $2
      Pop $4
      System::Alloc $2
      Pop $5
      System::Call 'advapi32::RegQueryValueExW(p r1, w "${PENDING_VALUE}", p 0, p 0, p r4, *i r3 r3) i .r0'
      StrCpy $6 $4 ; the pair read
      StrCpy $7 $5 ; where the next kept pair goes
      IntOp $8 $4 + $3
      StrCpy $9 0 ; whether a pair was dropped
      ${DoWhile} $6 U< $8
        System::Call 'kernel32::lstrlenW(p r6) i .R1'
        ${If} $R1 = 0
          ${Break} ; the closing empty source
        ${EndIf}
        IntOp $R2 $R1 + 1
        IntOp $R2 $R2 * 2
        IntOp $R2 $6 + $R2 ; the target
        System::Call 'kernel32::lstrlenW(p R2) i .R3'
        IntOp $R3 $R1 + $R3
        IntOp $R3 $R3 + 2
        IntOp $R3 $R3 * 2 ; bytes of the pair
        System::Call 'kernel32::lstrcpynW(w .R4, p r6, i ${NSIS_MAX_STRLEN})'
        System::Call 'kernel32::lstrcpynW(w .R5, p R2, i ${NSIS_MAX_STRLEN})'
        StrCpy $R1 $R5 1
        ${If} $R1 == "!"
          StrCpy $R5 $R5 "" 1
        ${EndIf}
        ; StrCmp compares without regard to case, as the file system does.
        ${If} $R4 == $R0
        ${OrIf} $R5 == $R0
          StrCpy $9 1
        ${Else}
          System::Call 'kernel32::RtlMoveMemory(p r7, p r6, i R3)'
          IntOp $7 $7 + $R3
        ${EndIf}
        IntOp $6 $6 + $R3
      ${Loop}
      ${If} $9 = 1
        IntOp $2 $7 - $5
        ${If} $2 = 0
          System::Call 'advapi32::RegDeleteValueW(p r1, w "${PENDING_VALUE}")'
        ${Else}
          IntOp $2 $2 + 2 ; the closing empty string, already zero
          System::Call 'advapi32::RegSetValueExW(p r1, w "${PENDING_VALUE}", i 0, i 7, p r5, i r2)'
        ${EndIf}
      ${EndIf}
      System::Free $4
      System::Free $5
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p r1)'
  ${EndIf}
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R0
FunctionEnd
