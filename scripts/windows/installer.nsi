; Velmaro mini for 64-bit Windows: the programs and their read-only files in
; Program Files, a Start-menu entry and an uninstaller. Silent with /S.
; makensis -DVERSION=1.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe>

; A 64-bit installer: the programs are 64-bit, and Wine without its 32-bit
; part runs it too.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define PRODUCT "Velmaro mini"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmaro"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velmaro"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Polish"

; The files the installer owns; the uninstaller removes these and no others.
!macro ProgramFiles action
  !insertmacro ${action} "velmaro.exe"
  !insertmacro ${action} "velmaro-cli.exe"
  !insertmacro ${action} "setup.txt"
  !insertmacro ${action} "pomoc_mini.txt"
  !insertmacro ${action} "instrukcja_mini.pdf"
!macroend
!macro InstallFile name
  File "${STAGE}\${name}"
!macroend
!macro RemoveFile name
  SetFileAttributes "$INSTDIR\${name}" NORMAL
  Delete "$INSTDIR\${name}"
!macroend

Section
  SetShellVarContext all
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
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Settings files, saved .ust files and a downloaded manual belong to the
; user and stay; the folder goes only when nothing else is left in it.
Section "Uninstall"
  SetShellVarContext all
  !insertmacro ProgramFiles RemoveFile
  Delete "$INSTDIR\odinstaluj.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Odinstaluj ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
