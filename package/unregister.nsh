  ; Unregisters both modules while their files are still there, each with its own regsvr32.
  ${If} ${RunningX64}
    ExecWait '"$WINDIR\SysWOW64\regsvr32.exe" /u /s "$INSTDIR\x86\Marrowtine.ax"' $0
    ${DisableX64FSRedirection}
    ExecWait '"$SYSDIR\regsvr32.exe" /u /s "$INSTDIR\x64\Marrowtine.ax"' $1
    ${EnableX64FSRedirection}
  ${Else}
    ExecWait '"$SYSDIR\regsvr32.exe" /u /s "$INSTDIR\x86\Marrowtine.ax"' $0
    StrCpy $1 0
  ${EndIf}
  ; The installer keeps its folder under Software\Marrowtine\Marrowtine; the uninstall that follows
  ; removes only the inner key, so the vendor's key goes here, whole.
  DeleteRegKey SHCTX "Software\Marrowtine"
  ${If} $0 != 0
  ${OrIf} $1 != 0
    SetErrorLevel 2
  ${EndIf}
