  ; Each module with the regsvr32 of its own bitness: on a 64-bit system the 32-bit one lives in
  ; SysWOW64, the 64-bit one in System32 (seen with the redirection off).
  ${If} ${RunningX64}
    ExecWait '"$WINDIR\SysWOW64\regsvr32.exe" /s "$INSTDIR\x86\Marrowtine.ax"' $0
    ${DisableX64FSRedirection}
    ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\x64\Marrowtine.ax"' $1
    ${EnableX64FSRedirection}
  ${Else}
    ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\x86\Marrowtine.ax"' $0
    StrCpy $1 0
  ${EndIf}
  ${If} $0 != 0
  ${OrIf} $1 != 0
    MessageBox MB_OK|MB_ICONSTOP "Marrowtine.ax could not be registered (regsvr32 exit codes $0 and $1)." /SD IDOK
    SetErrorLevel 2
  ${EndIf}
