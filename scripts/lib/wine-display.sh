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

# Prepares (once) a 64-bit Wine prefix that every run copies; prints its path.
wine_prefix_template() {
    local template=${CORVANE_CACHE:-$HOME/.cache/corvane}/wine-template
    if [[ ! -f $template/.ready ]]; then
        rm -rf "$template"
        WINEPREFIX=$template WINEDEBUG=-all /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
        # Without a window manager every hidden window would wait two seconds.
        WINEPREFIX=$template WINEDEBUG=-all /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' \
            /v Managed /d N /f >/dev/null 2>&1
        WINEPREFIX=$template /usr/lib/wine/wineserver -w
        touch "$template/.ready"
    fi
    echo "$template"
}
