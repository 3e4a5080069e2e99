; Velmaro mini for 64-bit Windows: the programs and their read-only files in
; Program Files, a Start-menu entry and an uninstaller. Silent with /S.
; makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DICON=<velmaro.ico> -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe>
; Exit codes besides NSIS's own (1 cancelled, also a declined reinstallation;
; 2 a file that could not be written or removed): 3 the program is running,
; 4 Windows older than 10, 5 a newer version is installed.

; A 64-bit installer: the programs are 64-bit, and Wine without its 32-bit
; part runs it too.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinVer.nsh"
!include "WordFunc.nsh"

!define PRODUCT "Velmaro mini"
!define PUBLISHER "Velmaro Elektronika Sp. z o.o."
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmaro"
!define EXIT_CANCELLED 1
!define EXIT_RUNNING 3
!define EXIT_OLD_WINDOWS 4
!define EXIT_NEWER_INSTALLED 5
; ".ust" files open in the program: a double-click, "Otwórz za pomocą".
!define FILE_TYPE "Velmaro.Ustawienia"
!define CLASSES "Software\Classes"
; SHChangeNotify(SHCNE_ASSOCCHANGED): Explorer shows the new association at once.
!define ASSOCIATIONS_CHANGED "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"

Name "${PRODUCT}"
; The line under every page names the product, not the installer system.
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velmaro"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

; The version installed before, empty on a first installation.
Var previousVersion
; The files that could not be written or removed, one a line.
Var failedFiles

; An upgrade goes where the installed version is: no folder to choose.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
; An upgrade says above the progress which version it replaces.
!define MUI_PAGE_CUSTOMFUNCTION_SHOW NameReplacedVersion
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Polish"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_POLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_POLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_POLISH} "FileDescription" "Instalator programu ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_POLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_POLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_POLISH} "LegalCopyright" "© ${PUBLISHER}"

; A program runs when a process runs from its installed file. A file that
; cannot be opened says nothing: a viewer may hold it, and writing it then
; fails, and the installation says so (exit 2). $R0 becomes the running
; program's file name, or empty. Uses $0-$8.
!define PROCESS_LIST_BYTES 16384
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
!macro FindRunningProgram un
  Function ${un}FindRunningProgram
    StrCpy $R0 ""
    System::Alloc ${PROCESS_LIST_BYTES}
    Pop $1
    System::Call "kernel32::K32EnumProcesses(p r1, i ${PROCESS_LIST_BYTES}, *i .r2) i .r0"
    ${If} $0 = 0
      StrCpy $2 0
    ${EndIf}
    StrCpy $3 0
    ${DoWhile} $3 < $2
      IntPtrOp $4 $1 + $3
      System::Call "*$4(i .r5)"
      System::Call "kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r5) p .r6"
      ${If} $6 P<> 0
        System::Call "kernel32::QueryFullProcessImageNameW(p r6, i 0, w .r7, *i ${NSIS_MAX_STRLEN}) i .r0"
        System::Call "kernel32::CloseHandle(p r6)"
        ; The same file however its path is spelled (short names).
        System::Call "kernel32::GetLongPathNameW(w r7, w .r8, i ${NSIS_MAX_STRLEN}) i .r6"
        ${If} $6 <> 0
          StrCpy $7 $8
        ${EndIf}
        ${If} $0 <> 0
        ${AndIf} $7 == "$INSTDIR\velmaro.exe"
          StrCpy $R0 "velmaro.exe"
        ${ElseIf} $0 <> 0
        ${AndIf} $7 == "$INSTDIR\velmaro-cli.exe"
          StrCpy $R0 "velmaro-cli.exe"
        ${EndIf}
      ${EndIf}
      IntOp $3 $3 + 4
    ${Loop}
    System::Free $1
  FunctionEnd
!macroend
!insertmacro FindRunningProgram ""
!insertmacro FindRunningProgram "un."

; Asks to close a running program (Ponów próbę / Anuluj); silent, or cancelled,
; ends the run with EXIT_RUNNING before anything is changed.
!macro StopWhileRunning un
  Function ${un}StopWhileRunning
    ${Do}
      Call ${un}FindRunningProgram
      ${If} $R0 == ""
        Return
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Program ${PRODUCT} ($R0) jest uruchomiony.$\r$\nZamknij go i naciśnij „Ponów próbę”." /SD IDCANCEL IDRETRY checkAgain
      ${Break}
      checkAgain:
    ${Loop}
    SetErrorLevel ${EXIT_RUNNING}
    Quit
  FunctionEnd
!macroend
!insertmacro StopWhileRunning ""
!insertmacro StopWhileRunning "un."

Function .onInit
  ${IfNot} ${AtLeastWin10}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} wymaga systemu Windows 10 lub nowszego." /SD IDOK
    SetErrorLevel ${EXIT_OLD_WINDOWS}
    Quit
  ${EndIf}
  ReadRegStr $previousVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  Call CheckInstalledVersion
  Call StopWhileRunning
FunctionEnd

; A newer installed version is never replaced by an older one. The same
; version is installed again only when the user agrees; silent, it is, so
; that /S repairs an installation and a repeated deployment succeeds.
Function CheckInstalledVersion
  ${If} $previousVersion == ""
    Return
  ${EndIf}
  ${VersionCompare} "$previousVersion" "${VERSION}" $R0
  ${If} $R0 == 1
    MessageBox MB_OK|MB_ICONSTOP "Zainstalowana jest nowsza wersja programu ${PRODUCT} ($previousVersion).$\r$\n\
Aby zainstalować wersję ${VERSION}, najpierw odinstaluj wersję $previousVersion." /SD IDOK
    SetErrorLevel ${EXIT_NEWER_INSTALLED}
    Quit
  ${ElseIf} $R0 == 0
    MessageBox MB_YESNO|MB_ICONQUESTION "Program ${PRODUCT} ${VERSION} jest już zainstalowany.$\r$\n\
Czy zainstalować go ponownie?" /SD IDYES IDYES reinstall
    SetErrorLevel ${EXIT_CANCELLED}
    Quit
    reinstall:
  ${EndIf}
FunctionEnd

Function NameReplacedVersion
  ${If} $previousVersion != ""
    !insertmacro MUI_HEADER_TEXT "Aktualizacja programu ${PRODUCT} do wersji ${VERSION}" \
      "Zastępuje wersję $previousVersion."
  ${EndIf}
FunctionEnd

Function SkipFolderOnUpgrade
  ${If} $previousVersion != ""
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  Call un.StopWhileRunning
FunctionEnd

; The files the installer owns; the uninstaller removes these and no others.
!macro ProgramFiles action
  !insertmacro ${action} "velmaro.exe"
  !insertmacro ${action} "velmaro-cli.exe"
  !insertmacro ${action} "setup.txt"
  !insertmacro ${action} "pomoc_mini.txt"
  !insertmacro ${action} "instrukcja_mini.pdf"
!macroend
; A file that cannot be written asks "Przerwij / Ponów próbę / Ignoruj";
; silent, it is ignored. Either way the installation ends as failed.
!macro InstallFile name
  ClearErrors
  File "${STAGE}\${name}"
  ${If} ${Errors}
    StrCpy $failedFiles "$failedFiles$\r$\n$INSTDIR\${name}"
  ${EndIf}
!macroend
!macro RemoveFile name
  SetFileAttributes "$INSTDIR\${name}" NORMAL
  Delete "$INSTDIR\${name}"
!macroend
!macro NoteIfLeft name
  ${If} ${FileExists} "$INSTDIR\${name}"
    StrCpy $failedFiles "$failedFiles$\r$\n$INSTDIR\${name}"
  ${EndIf}
!macroend

Section
  SetShellVarContext all
  ; The program may have been started while the pages waited.
  Call StopWhileRunning
  ${If} $previousVersion != ""
    DetailPrint "Zastępuje wersję $previousVersion."
  ${EndIf}
  SetOutPath "$INSTDIR"
  !insertmacro ProgramFiles InstallFile
  ; Read-only, so the program takes it as the shipped default and keeps the
  ; user's own setup.txt in the user's folder (a writable one here would
  ; make this folder the settings folder of every user).
  SetFileAttributes "$INSTDIR\setup.txt" READONLY
  WriteUninstaller "$INSTDIR\odinstaluj.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\velmaro.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Odinstaluj ${PRODUCT}.lnk" "$INSTDIR\odinstaluj.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmaro.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\odinstaluj.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\odinstaluj.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  WriteRegStr HKLM "${CLASSES}\${FILE_TYPE}" "" "Plik ustawień ${PRODUCT}"
  WriteRegStr HKLM "${CLASSES}\${FILE_TYPE}\DefaultIcon" "" "$INSTDIR\velmaro.exe,0"
  WriteRegStr HKLM "${CLASSES}\${FILE_TYPE}\shell\open\command" "" '"$INSTDIR\velmaro.exe" "%1"'
  WriteRegStr HKLM "${CLASSES}\.ust" "" "${FILE_TYPE}"
  WriteRegStr HKLM "${CLASSES}\.ust\OpenWithProgids" "${FILE_TYPE}" ""
  System::Call "${ASSOCIATIONS_CHANGED}"

  ; Installed and registered as far as it went, but not whole: exit 2.
  ${If} $failedFiles != ""
    MessageBox MB_OK|MB_ICONSTOP "Nie udało się zapisać plików:$failedFiles$\r$\n$\r$\n\
Zamknij programy, które ich używają, i uruchom instalator ponownie." /SD IDOK
    Abort "Nie udało się zapisać wszystkich plików."
  ${EndIf}
SectionEnd

; Settings files, saved .ust files and a downloaded manual belong to the
; user and stay; the folder goes only when nothing else is left in it.
Section "Uninstall"
  SetShellVarContext all
  ; The program may have been started while the confirm page waited.
  Call un.StopWhileRunning
  !insertmacro ProgramFiles RemoveFile
  ; A program file still there (held open, or started after the check):
  ; the uninstaller, its entry and the Start-menu entry stay, so that it
  ; can be run again.
  !insertmacro ProgramFiles NoteIfLeft
  ${If} $failedFiles != ""
    MessageBox MB_OK|MB_ICONSTOP "Nie udało się usunąć plików:$failedFiles$\r$\n$\r$\n\
Zamknij programy, które ich używają, i odinstaluj program ponownie." /SD IDOK
    Abort "Nie udało się usunąć wszystkich plików."
  ${EndIf}
  Delete "$INSTDIR\odinstaluj.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Odinstaluj ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; ".ust" stays with another program that has taken it over since.
  ReadRegStr $0 HKLM "${CLASSES}\.ust" ""
  StrCmp $0 "${FILE_TYPE}" 0 +2
    DeleteRegValue HKLM "${CLASSES}\.ust" ""
  DeleteRegValue HKLM "${CLASSES}\.ust\OpenWithProgids" "${FILE_TYPE}"
  DeleteRegKey /ifempty HKLM "${CLASSES}\.ust\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "${CLASSES}\.ust"
  DeleteRegKey HKLM "${CLASSES}\${FILE_TYPE}"
  System::Call "${ASSOCIATIONS_CHANGED}"
SectionEnd
