; Installer of the program, made by scripts/package.sh:
;   makensis -DVERSION=8.84.0.0 -DSTAGE=<folder with the files> -DDSC_LIST=<Delete lines of the
;   description files> -DOUTFILE=<setup.exe> package.nsi
; Installs into Program Files, writes the product's "Uninstall" key (with "InstallDate" and
; "ProductVersion", which the program reads), adds Start-menu entries for both editions and an
; uninstaller that removes exactly what was installed; the users' settings folders stay.
Unicode true
!include "FileFunc.nsh"

!define PRODUCT "Skyrameter"
!define WLAN_PRODUCT "Skyrawave"
!define PUBLISHER "Movaru"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Program"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}/skyra.exe"
  File "${STAGE}/skyra.dll"
  File "${STAGE}/Version.ini"
  File "${STAGE}/*.dsc"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\skyra.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${WLAN_PRODUCT}.lnk" "$INSTDIR\skyra.exe" "/wlan"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  ; the install date as the system writes it: YYYYMMDD
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "ProductVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallDate" "$2$1$0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\skyra.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\skyra.exe"
  Delete "$INSTDIR\skyra.dll"
  Delete "$INSTDIR\Version.ini"
  !include "${DSC_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  ; only when empty: whatever else lies there is not ours to remove
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\${WLAN_PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
