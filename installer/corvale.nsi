; The Windows release installer: per user, no administrator rights, into
; %LOCALAPPDATA%\Programs\Corvale. Built by scripts/package-win32 (makensis -DSTAGE=... -DVERSION=...
; -DOUTFILE=...). The program's self-update starts it with
;   /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /FORCECLOSEAPPLICATIONS
; /VERYSILENT installs without any window, /SUPPRESSMSGBOXES answers every message box with its
; default, /NORESTART never restarts Windows (nothing here needs it), /FORCECLOSEAPPLICATIONS ends a
; running Corvale that does not close by itself. Either way the program is started again at the end.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef STAGE
  !error "STAGE (the folder holding corvale.exe and what ships beside it) is required"
!endif
!ifndef VERSION
  !define VERSION "0.0.0"
!endif
!ifndef UNINSTALL_LIST
  !error "UNINSTALL_LIST (the Delete/RMDir lines for the staged files) is required"
!endif
!ifndef OUTFILE
  !define OUTFILE "CorvaleSetup.exe"
!endif

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define PRODUCT "Corvale"
!define EXE "corvale.exe"
!define UNINSTALLER "Uninstall Corvale.exe"
; The program's single-instance mutex (src/platform/win32/single_instance_win32.cpp).
!define INSTANCE_MUTEX "Local\Mossgrove.Corvale.Companion"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvale"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Corvale"
; An update goes where the first install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Corvale"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var ForceClose

; True (1) while a Corvale of this user holds its single-instance mutex.
!macro _InstanceRunning out
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r9'
  ${If} $9 P<> 0
    System::Call 'kernel32::CloseHandle(p r9)'
    StrCpy ${out} 1
  ${Else}
    StrCpy ${out} 0
  ${EndIf}
!macroend

; Waits up to `tenths` tenths of a second for the mutex to go; $R1 is 1 when it is still there.
!macro _WaitForExit tenths
  StrCpy $R2 0
  ${Do}
    !insertmacro _InstanceRunning $R1
    ${If} $R1 == 0
    ${OrIf} $R2 >= ${tenths}
      ${ExitDo}
    ${EndIf}
    Sleep 100
    IntOp $R2 $R2 + 1
  ${Loop}
!macroend

; A running Corvale is asked to close (its windows get WM_CLOSE); one that stays is ended when
; /FORCECLOSEAPPLICATIONS was given, else the player is asked.
!macro _CloseRunningCorvale
  ; The program that started an update ends by itself a moment later.
  !insertmacro _WaitForExit 50
  ${If} $R1 == 1
    StrCpy $R3 0
    ${Do}
      FindWindow $R4 "" "${PRODUCT}" "" $R3
      ${If} $R4 == 0
        ${ExitDo}
      ${EndIf}
      SendMessage $R4 ${WM_CLOSE} 0 0 /TIMEOUT=2000
      StrCpy $R3 $R4
    ${Loop}
    !insertmacro _WaitForExit 30
  ${EndIf}
  ${If} $R1 == 1
    ${If} $ForceClose != 1
      MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "Corvale is running. Close it and continue?" /SD IDOK IDOK +2
      Abort
    ${EndIf}
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ${EXE}'
    Pop $R5
    !insertmacro _WaitForExit 50
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R9
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R9
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  StrCpy $ForceClose 0
  ClearErrors
  ${GetOptions} $R0 "/FORCECLOSEAPPLICATIONS" $R9
  ${IfNot} ${Errors}
    StrCpy $ForceClose 1
  ${EndIf}
  ; /SUPPRESSMSGBOXES needs nothing more: a silent installer answers every box with its /SD
  ; default. /NORESTART likewise: nothing here asks for a restart.
FunctionEnd

Section "Corvale" main
  SetShellVarContext current
  !insertmacro _CloseRunningCorvale
  SetOutPath "$INSTDIR"
  SetOverwrite on
  ; The whole staged folder: the program, the installed-build marker, licence texts.
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Corvale"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
SectionEnd

Function .onInstSuccess
  ; What the update dialog promises: Corvale opens again once it is in place.
  Exec '"$INSTDIR\${EXE}"'
FunctionEnd

Function un.onInit
  SetShellVarContext current
  StrCpy $ForceClose 0
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro _CloseRunningCorvale
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  ; Only what the installer put there, so a folder the player chose keeps everything else; the
  ; player's data lives in %APPDATA%\Corvale and stays.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
