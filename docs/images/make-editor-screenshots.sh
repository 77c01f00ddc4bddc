#!/usr/bin/env bash
# Remakes the three pictures of docs/editors.md from the files in the tree:
#   vim-sample.png    editors/sample/channel0.wlk as Vim highlights it, by
#                     Vim's own :TOhtml;
#   vim-quickfix.png  Vim's screen after :make in a channel file of the test
#                     fixture tests/editors/fixtures/realtune (an error in a
#                     channel file, a warning in channels.txt), checked by
#                     the program built in build/default, captured from a
#                     terminal through tmux;
#   nvim-lsp.png      Neovim's screen with the language server of the program
#                     built in build/default, set up by the lua block of
#                     docs/editors.md: a channel file with an error and a
#                     warning, and the hover of a note after K.
# Headless chromium turns each page into a picture, pngquant shrinks it.
# With names (vim-sample, vim-quickfix, nvim-lsp), only those are made.
# Needs the Debian packages vim, neovim, tmux, python3, chromium and pngquant.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
images=$root/docs/images
work=$(mktemp -d)
server=wavelark-screenshots
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# shoot PAGE PICTURE WIDTH HEIGHT
shoot() {
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run \
    --user-data-dir="$work/chromium" --screenshot="$work/shot.png" \
    --window-size="$3,$4" "$1" >/dev/null 2>&1
  pngquant --force --quality=60-90 --speed 1 --output "$2" "$work/shot.png"
}

# Whether the picture named is to be made: all of them without names.
wanted=" $* "
want() { [ "$wanted" = "  " ] || [[ "$wanted" == *" $1 "* ]]; }

# 1. The sample, highlighted.
if want vim-sample; then
cat >"$work/tohtml.vim" <<VIM
set runtimepath^=$root/editors/vim
filetype plugin on
syntax on
set background=light termguicolors
colorscheme default
runtime plugin/tohtml.vim
let g:html_no_progress = 1
let g:html_number_lines = 1
let g:html_font = ['DejaVu Sans Mono', 'monospace']
edit $root/editors/sample/channel0.wlk
TOhtml
write! $work/sample.html
qall!
VIM
vim -N -u NONE -i NONE -Es -S "$work/tohtml.vim" >/dev/null
shoot "$work/sample.html" "$images/vim-sample.png" 760 360
fi

# The program built in build/default, as wavelark on the PATH of the editors.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexec %q "$@"\n' "$root/build/default/wavelark" >"$work/bin/wavelark"
chmod +x "$work/bin/wavelark"

screen() { tmux -L "$server" capture-pane -p -t shot "$@"; }
wait_for() {
  for _ in $(seq 50); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "make-editor-screenshots: the editor never showed '$1'" >&2
  screen >&2
  exit 1
}
keys() { tmux -L "$server" send-keys -t shot "$@"; }

# The terminal's screen as a page, in xterm's colours, with the cursor as a
# reversed cell: terminal2html SCREEN CURSOR_X CURSOR_Y >PAGE
cat >"$work/terminal2html.py" <<'PY'
import html, re, sys

def xterm(n):
    base = ['000000', 'cd0000', '00cd00', 'cdcd00', '0000ee', 'cd00cd', '00cdcd', 'e5e5e5',
            '7f7f7f', 'ff0000', '00ff00', 'ffff00', '5c5cff', 'ff00ff', '00ffff', 'ffffff']
    if n < 16:
        return '#' + base[n]
    if n < 232:
        n -= 16
        level = [0, 95, 135, 175, 215, 255]
        return '#%02x%02x%02x' % (level[n // 36], level[n // 6 % 6], level[n % 6])
    return '#%02x%02x%02x' % ((8 + 10 * (n - 232),) * 3)

path, cx, cy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
out = []
state = {'fg': None, 'bg': None, 'bold': False, 'reverse': False, 'underline': False}
for y, line in enumerate(open(path, encoding='utf-8').read().split('\n')):
    x = 0
    for part in re.split(r'(\x1b\[[0-9;]*m)', line):
        if part.startswith('\x1b'):
            codes = [int(c) if c else 0 for c in part[2:-1].split(';')]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0:
                    state = {'fg': None, 'bg': None, 'bold': False, 'reverse': False, 'underline': False}
                elif c == 1: state['bold'] = True
                elif c == 22: state['bold'] = False
                elif c == 4: state['underline'] = True
                elif c == 24: state['underline'] = False
                elif c == 7: state['reverse'] = True
                elif c == 27: state['reverse'] = False
                elif 30 <= c <= 37: state['fg'] = xterm(c - 30)
                elif 90 <= c <= 97: state['fg'] = xterm(c - 82)
                elif c == 39: state['fg'] = None
                elif 40 <= c <= 47: state['bg'] = xterm(c - 40)
                elif 100 <= c <= 107: state['bg'] = xterm(c - 92)
                elif c == 49: state['bg'] = None
                elif c in (38, 48) and codes[i + 1] == 5:
                    state['fg' if c == 38 else 'bg'] = xterm(codes[i + 2])
                    i += 2
                i += 1
            continue
        for ch in part:
            fg, bg = state['fg'] or '#000000', state['bg'] or '#ffffff'
            if state['reverse'] != (x == cx and y == cy):
                fg, bg = bg, fg
            style = 'color:%s;background:%s' % (fg, bg)
            if state['bold']: style += ';font-weight:bold'
            if state['underline']: style += ';text-decoration:underline'
            out.append('<span style="%s">%s</span>' % (style, html.escape(ch)))
            x += 1
    out.append('\n')
print('<!DOCTYPE html><html><head><meta charset="utf-8"></head>'
      '<body style="margin:0;background:#fff;overflow:hidden"><pre style="margin:0;padding:6px;'
      "font:14px 'DejaVu Sans Mono',monospace;line-height:1.2\">"
      + ''.join(out) + '</pre></body></html>')
PY
terminal2html() { python3 "$work/terminal2html.py" "$@"; }
# 2. The quickfix list after :make, with the cursor where :make put it.
if want vim-quickfix; then
mkdir -p "$work/tune"
cp "$root"/tests/editors/fixtures/realtune/* "$work/tune/"
cat >"$work/vimrc" <<VIM
set nocompatible
set runtimepath^=$root/editors/vim
filetype plugin on
syntax on
set laststatus=2 ruler number
VIM

tmux -L "$server" new-session -d -s shot -x 92 -y 16 -c "$work" \
  "env PATH='$work/bin:$PATH' vim -u '$work/vimrc' -i NONE tune/channel1.wlk"
wait_for 'l100 c1 d1 r1'
keys ':make' Enter
wait_for 'Press ENTER'
keys Enter ':copen 5' Enter
wait_for '[Quickfix List]'
keys ':wincmd p' Enter ':echo' Enter
wait_for 'tune/channel0.wlk  '
sleep 0.3
cursor=$(tmux -L "$server" display -p -t shot '#{cursor_x} #{cursor_y}')
screen -e >"$work/screen.ans"

terminal2html "$work/screen.ans" $cursor >"$work/quickfix.html"
shoot "$work/quickfix.html" "$images/vim-quickfix.png" 800 284
tmux -L "$server" kill-session -t shot
fi

# 3. Neovim with the language server: diagnostics as typed, and a hover.
if want nvim-lsp; then
mkdir -p "$work/lsptune"
printf '2 0 1\n' >"$work/lsptune/channels.txt"
printf '; lead\nl11025 v300 o4\na4 c2 x e2 r4\n' >"$work/lsptune/channel0.wlk"
printf '; bass\nl11025 o2 a4 e4 r4\n' >"$work/lsptune/channel1.wlk"
awk '/^## /{inside = ($0 == "## Neovim")} inside && /^```lua$/{on=1; next} on && /^```$/{exit} on' \
  "$root/docs/editors.md" >"$work/lsp.lua"
cat >"$work/init.lua" <<LUA
vim.opt.runtimepath:prepend('$root/editors/vim')
vim.cmd('filetype plugin on')
vim.cmd('syntax on')
vim.opt.number = true
vim.opt.laststatus = 2
vim.opt.shortmess:append('I')
vim.cmd('highlight NormalFloat ctermbg=254 ctermfg=0')
dofile('$work/lsp.lua')
LUA
tmux -L "$server" new-session -d -s shot -x 92 -y 14 -c "$work" \
  "env PATH='$work/bin:$PATH' nvim -u '$work/init.lua' -i NONE lsptune/channel0.wlk"
wait_for 'a4 c2 x e2 r4'
wait_for "invalid syntax"
keys ':3' Enter '0' ':echo' Enter
sleep 0.3
keys K
wait_for 'note a'
sleep 0.3
screen -e >"$work/nvim.ans"
# The cursor stands in the hover's window, where it shows nothing.
terminal2html "$work/nvim.ans" -1 -1 >"$work/nvim.html"
shoot "$work/nvim.html" "$images/nvim-lsp.png" 800 250
fi
ls -l "$images"/*vim-*.png
