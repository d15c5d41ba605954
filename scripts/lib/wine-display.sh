# Sourced by scripts that run the installer under Wine: a virtual display and a prepared prefix.

# Starts Xvfb on a free display unless one is given in CORVANE_USE_DISPLAY; exports DISPLAY.
start_virtual_display() {
    if [[ -n ${CORVANE_USE_DISPLAY:-} ]]; then export DISPLAY=$CORVANE_USE_DISPLAY; return; fi
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do [[ -s $fd_file ]] && break; sleep 0.05; done
    export DISPLAY=":$(cat "$fd_file")"
    rm -f "$fd_file"
    trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
}

# Prepares (once) a Wine prefix that every run copies; prints its path. wow64 (the default) is
# a 64-bit Windows that runs 32-bit programs too, win32 a 32-bit Windows. Both need the 32-bit
# half of Wine working (scripts/install-deps).
wine_prefix_template() {
    local kind=${1:-wow64} loader=/usr/lib/wine/wine64 arch=win64
    [[ $kind == win32 ]] && loader=/usr/lib/wine/wine arch=win32
    local template=${CORVANE_CACHE:-$HOME/.cache/corvane}/wine-template-$kind
    # A 64-bit prefix made while 32-bit programs could not run has an empty syswow64, and no
    # 32-bit program ever starts in it: make it again.
    if [[ $kind == wow64 && -f $template/.ready && ! -f $template/drive_c/windows/syswow64/kernel32.dll ]]; then
        rm -f "$template/.ready"
    fi
    if [[ ! -f $template/.ready ]]; then
        rm -rf "$template"
        local wine=(env WINEPREFIX="$template" WINEARCH=$arch WINEDEBUG=-all "$loader")
        "${wine[@]}" wineboot -i >/dev/null 2>&1
        # Without a window manager every hidden window would wait two seconds.
        "${wine[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        WINEPREFIX=$template /usr/lib/wine/wineserver -w
        if [[ $kind == wow64 && ! -f $template/drive_c/windows/syswow64/kernel32.dll ]] ||
           [[ $kind == win32 && ! -f $template/drive_c/windows/system32/kernel32.dll ]]; then
            echo "The $kind Wine prefix cannot run 32-bit programs: run scripts/install-deps" >&2
            return 1
        fi
        touch "$template/.ready"
    fi
    echo "$template"
}
